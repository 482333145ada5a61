#pragma once
// "О программе...": the version, credit lines, the licence with its links and the history button.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class RichTextView;

class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* owner = nullptr);

    // The version it names and the folder of license.rtf; before, "Shelfora" and the program's
    // own folder.
    void SetProgram(const QString& version, const QString& dir);

    // Fills the version; license.rtf is loaded when the box is shown (a missing or unreadable
    // file leaves it empty).
    void FormCreate();
    void m_cxRichEdit_LicensePropertiesURLClick(const QString& link, Qt::MouseButton button);
    void ь_cxButton_HistoryClick();

    RichTextView* m_cxRichEdit_License = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void LoadLicence();
    void FillLicenceContacts();
    bool m_bLicenceLoaded = false;
    QString m_strVersion;
    QString m_strDir;
    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLabel* cxLabel1 = nullptr;
    QPlainTextEdit* cxMemo1 = nullptr;
    QLabel* cxImage1 = nullptr;
    QPushButton* ь_cxButton_History = nullptr;
    QPushButton* cxButton2 = nullptr;
};


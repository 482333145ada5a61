#pragma once
// Shows one of the RTF help pages of the info folder.
#include <QDialog>
#include <QString>

class RichTextView;
class QPushButton;

class TfrmInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget* owner = nullptr);
    // The program folder the pages are read from; before, the program's own folder.
    void SetProgramDir(const QString& dir) { m_strDir = dir; }
    // Loads program folder + "info/" + fileName and shows the window modal.
    // A missing page raises EFileError and the window is not shown.
    void ShowInfo(const QString& fileName);

    RichTextView* m_cxRichEdit_Info = nullptr;

private:
    // Widgets: other windows ask through the methods above, tests find them by object name.
    QPushButton* cxButton1 = nullptr;
    QString m_strDir;
};


#pragma once
// "Окно информации об обновлении": the update history readme.rtf with the version above it.
#include <QDialog>

class QLabel;
class QPushButton;
class RichTextView;

class TfrmUpdateReadme : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUpdateReadme(QWidget* owner = nullptr);

    // Shows program folder + "readme.rtf" modal; without the file nothing is shown. A file that
    // cannot be read shows an empty text.
    void ShowReadme();

    RichTextView* m_cxRichEdit_Info = nullptr;

private:
    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLabel* m_cxLabel_AppName = nullptr;
    QPushButton* cxButton_Ok = nullptr;
};

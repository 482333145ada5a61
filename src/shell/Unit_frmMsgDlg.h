#pragma once
// The program's own message box: a yes/no question or a notice, each with an optional check box.
#include <QDialog>

class QLabel;
class QCheckBox;
class QPushButton;

class TfrmMsgDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMsgDlg(QWidget* owner = nullptr);

    // 1 for "Да", 2 for "Нет" or any other way of closing.
    int ShowQuestion(const QString& caption, const QString& text, bool tick, bool checkVisible);
    void ShowInformation(const QString& caption, const QString& text, bool tick, bool checkVisible);
    // The check box's caption, and whether it was ticked when the box closed.
    void SetCheckCaption(const QString& text);
    bool Checked() const;
    // The message's lines as the box paints them at its width.
    QStringList ShownLines() const;

private:
    void Prepare(const QString& caption, const QString& text, bool tick, bool checkVisible);

    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLabel* m_cxLabel_Text = nullptr;
    QCheckBox* m_cxCheckBox = nullptr;
    QPushButton* m_cxButton_1 = nullptr;
    QPushButton* m_cxButton_2 = nullptr;
    QPushButton* m_cxButton_3 = nullptr;
};


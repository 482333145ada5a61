#pragma once
// The search source settings: the order of the sources, which are searched, and how many results
// a lookup shows. Edits the data module's search setup and writes it back to its settings file.
// One instance for the whole run; every opening reloads it, so a cancel loses the moves.
#include <QDialog>

class LookupHost;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

class TfrmSetupBookWebSearch : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetupBookWebSearch(QWidget* owner = nullptr);
    // The host whose search sources it shows and writes.
    void SetHost(LookupHost* host) { m_host = host; }

    // Fills the list and the limit from the data module's search setup.
    void LoadSettings();
    void cxButton_UpClick();
    void cxButton_DownClick();
    void cxButton_OkClick();

private:
    LookupHost* m_host = nullptr;
    // Takes item `from` out and puts it back at `to` (text and check mark).
    void MoveItem(int from, int to);
    // Widens the window so that its title and every address can be read (within the screen).
    void FitToContents();

    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLabel* cxLabel1 = nullptr;
    QListWidget* m_cxCheckListBox_SorceUrls = nullptr;
    QPushButton* cxButton_Up = nullptr;
    QPushButton* cxButton_Down = nullptr;
    QLabel* cxLabel2 = nullptr;
    QSpinBox* m_cxSpinEdit_MaxResultCount = nullptr;
    QPushButton* cxButton_Ok = nullptr;
    QPushButton* cxButton4 = nullptr;
};


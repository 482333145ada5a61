#pragma once
// The add-book wizard: books are added one after the other by title, by ISBN (both looked up on
// the web) or by hand; every saved card is confirmed and listed. One instance for the whole run.
#include <QDialog>
#include <QPointer>
#include <functional>

class GridDataSource;
class LookupHost;
class GridTableView;
class GridColumn;
class LayoutStore;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class TfrmAddBookMaster : public QDialog
{
    Q_OBJECT
public:
    // programDir: the folder of its layout file (empty: the program's own folder).
    explicit TfrmAddBookMaster(QWidget* owner = nullptr, const QString& programDir = QString());
    ~TfrmAddBookMaster() override;
    // Given at creation: the window whose views, commands and card editor the wizard uses.
    void SetHost(LookupHost* host);

    // Show the confirmation after each added book (until the user unticks it in the box).
    bool m_bShowAddedMessage = true;

    LayoutStore* cxPropertiesStore1 = nullptr;

    // The tab the wizard shows (0 by title, 1 by ISBN, 2 by hand), and what was typed on the first two.
    void ShowPage(int page);
    QString NameText() const;
    QString IsbnText() const;

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy() {}
    void cxTabSheet1Show();
    void cxTabSheet2Show();
    void cxTabSheet3Show();
    void m_cxButton_Next_NameClick();
    void m_cxButton_Next_ISBNClick();
    void m_cxButton_Next_ManualClick();
    void m_cxCheckBox_SpeedUpClick();
    void ShowBookAddedMessage();
    void AddToLastAddedBooks();

    // The lookups and the manual card the three buttons run (the host's commands by default;
    // tests may put their own in).
    std::function<void()> m_pRunByName;
    std::function<void()> m_pRunByISBN;
    std::function<void()> m_pRunByManual;

    void done(int r) override;


protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void NextSteps(const std::function<void()>& run);
    LookupHost* m_host = nullptr;
    QString m_strProgramDir;
    void DetachMainGrids();
    void AttachMainGrids();
    QPointer<GridDataSource> m_savedBookSource;
    QPointer<GridDataSource> m_savedHistorySource;
    bool m_bDetached = false;

    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLabel* cxLabel1 = nullptr;
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* cxTabSheet1 = nullptr;
    QWidget* cxTabSheet2 = nullptr;
    QWidget* cxTabSheet3 = nullptr;
    QLineEdit* m_cxTextEdit_Name = nullptr;
    QLineEdit* m_cxTextEdit_ISBN = nullptr;
    QPushButton* cxButton1 = nullptr;
    QPushButton* cxButton2 = nullptr;
    QPushButton* m_cxButton_Next_Name = nullptr;
    QPushButton* m_cxButton_Next_ISBN = nullptr;
    QPushButton* m_cxButton_Next_Manual = nullptr;
    QWidget* m_cxGrid_LastAddBooks = nullptr;
    GridTableView* m_cxGrid_LastAddBooksTableView = nullptr;
    GridColumn* m_cxGrid_LastAddBooksTableViewColumn_ID = nullptr;
    GridColumn* m_cxGrid_LastAddBooksTableViewColumn_Name = nullptr;
    GridColumn* m_cxGrid_LastAddBooksTableViewColumn_PlaceStorage = nullptr;
    QCheckBox* m_cxCheckBox_SpeedUp = nullptr;
    QPushButton* Button_Close = nullptr;
};


#pragma once
// Batch completion of book cards from the stores: the chooser of the two ways, the automatic
// batch by ISBN (one lookup per card, the first record written straight into the card), the
// semi-automatic batch by title and its per-card step window, which the main window's
// single-card lookup uses too.
#include "platform/core/MContainers.h"

#include <QDialog>
#include <QString>

class CatalogueOperations;
class GridColumn;
class GridMemorySource;
class GridStyle;
class GridTableView;
class LookupHost;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QWidget;
class TThreadBookWebSearch;

// The modal result of "Пропустить" in the step window.
constexpr int kModalResultIgnore = 5;

// A card's status in one batch run (the hidden column of the work grid).
enum EBatchCardStatus {
    kBatchNotProcessed = 0,
    kBatchFound = 1,
    kBatchInWork = 2,
    kBatchNotFound = -1,
    kBatchTitleMismatch = -2,
};

class TfrmAutoSearchBooksInWeb : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAutoSearchBooksInWeb(QWidget* owner = nullptr);
    // Given at creation: the catalogue's writes, and the window whose book view shows the cards.
    void SetCatalogueOperations(CatalogueOperations* ops) { m_ops = ops; }
    void SetHost(LookupHost* host) { m_host = host; }

    // "Проверять название книги": a found title must match the card's.
    bool TestBookName() const;

    void m_cxButton_Next_ISBNClick();
    void m_cxButton_Next_NameClick();

private:
    template <class TBatch>
    void RunBatch();

    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLabel* cxLabel1 = nullptr;
    QTabWidget* m_cxPageControl_1 = nullptr;
    QWidget* cxTabSheet1 = nullptr;
    QWidget* cxTabSheet2 = nullptr;
    QTextEdit* cxRichEdit1 = nullptr;
    QTextEdit* cxRichEdit2 = nullptr;
    QCheckBox* m_cxCheckBox_TestBookName = nullptr;
    QPushButton* m_cxButton_Next_ISBN = nullptr;
    QPushButton* m_cxButton_Next_Name = nullptr;
    QPushButton* cxButton_Close = nullptr;
    CatalogueOperations* m_ops = nullptr;
    LookupHost* m_host = nullptr;
};

class TfrmAutoSearchBooksInWeb_ByISBN : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAutoSearchBooksInWeb_ByISBN(QWidget* owner = nullptr);
    ~TfrmAutoSearchBooksInWeb_ByISBN() override;
    // Given at creation: the catalogue's writes, and the window whose book view shows the cards.
    void SetCatalogueOperations(CatalogueOperations* ops) { m_ops = ops; }
    void SetHost(LookupHost* host) { m_host = host; }
    CatalogueOperations* m_ops = nullptr;
    LookupHost* m_host = nullptr;
    // Given at creation by the chooser: its "Проверять название книги" (on without a chooser).
    void SetTestBookName(bool on) { m_bTestBookName = on; }

    // The worker of the card in work (null between cards).
    TThreadBookWebSearch* m_pSearchThread = nullptr;

    // Fills the candidate list, puts the count into the label and shows the window modally.
    virtual void LoadBooks();
    virtual void m_cxButton_StartClick();
    void m_cxCheckBox_SellectAllClick();
    // Writes the first record into card `id` with its history row (one transaction). Returns
    // false on success (then name = the record's title), true when a step failed.
    bool UpdateBookFromResult(MVector<MRecord*>& results, int id, QString& name);
    GridStyle* m_cxGrid_BooksInWorkTableView1StylesGetContentStyle(int recordIndex, GridColumn* column);

    // The work grid's rows.
    int RowCount() const;
    bool RowChecked(int row) const;
    void SetRowChecked(int row, bool on);
    int RowStatus(int row) const;
    int RowId(int row) const;
    QString RowText(int row, const char* field) const;
    // True while a batch runs.
    bool Running() const { return m_bRunning; }
    // The program is being closed: the batch by ISBN ends after the card in hand.
    bool QuitRequested() const { return m_bQuitRequested; }

    void done(int r) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    // Clicks on the work grid's check cells; while a batch runs also the main window's close and
    // the application's quit request.
    bool eventFilter(QObject* o, QEvent* e) override;
    // Candidates: cards without a store page address that have an ISBN (or, by title, an ISBN
    // or a title).
    void FillCandidates(bool byTitle);
    void SetRowStatus(int row, int status);
    // The row whose check cell lies at a point of the work grid's viewport; -1 when none.
    int CheckCellAt(const QPoint& viewportPos) const;
    void AppendLog(const QString& text);
    void BeginRun();
    void EndRun(const QString& summary);
    static QString LogLine(int id, const QString& isbn, const QString& name, const QString& tail);

    GridMemorySource* m_pSource = nullptr;
    QString m_sLabelFormat;
    bool m_bTestBookName = true;
    bool m_bRunning = false;
    bool m_bQuitRequested = false;
    int m_iProcessed = 0;
    int m_iFound = 0;
    int m_iWarnings = 0;
    int m_iNotFound = 0;

protected:
    // Widgets (the by-title batch shares them): tests find them by object name.
    QLabel* m_cxLabel_KolBooks = nullptr;
    QWidget* m_cxGrid_BooksInWork = nullptr;
    GridTableView* m_cxGrid_BooksInWorkTableView1 = nullptr;
    GridColumn* m_cxGrid_BooksInWorkTableView1Column_Check = nullptr;
    GridColumn* m_cxGrid_BooksInWorkTableView1Column_ID = nullptr;
    GridColumn* m_cxGrid_BooksInWorkTableView1Column_ISBN = nullptr;
    GridColumn* m_cxGrid_BooksInWorkTableView1Column_Name = nullptr;
    GridColumn* m_cxGrid_BooksInWorkTableView1Column_Authors = nullptr;
    GridColumn* m_cxGrid_BooksInWorkTableView1Column_SearchResult = nullptr;
    QCheckBox* m_cxCheckBox_SellectAll = nullptr;
    QLabel* cxLabel2 = nullptr;
    QProgressBar* m_cxProgressBar_Work = nullptr;
    QPlainTextEdit* m_cxMemo_Dbg = nullptr;
    QPushButton* m_cxButton_Back = nullptr;
    QPushButton* m_cxButton_Start = nullptr;
    GridStyle* cxStyle_InWork = nullptr;
    GridStyle* cxStyle_Ok = nullptr;
    GridStyle* cxStyle_Err = nullptr;
    GridStyle* cxStyle_Warn = nullptr;
};

class TfrmAutoSearchBooksInWeb_ByName : public TfrmAutoSearchBooksInWeb_ByISBN
{
    Q_OBJECT
public:
    explicit TfrmAutoSearchBooksInWeb_ByName(QWidget* owner = nullptr);

    void LoadBooks() override;
    void m_cxButton_StartClick() override;
};

class TfrmAutoSearchBooksInWeb_ByName2 : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAutoSearchBooksInWeb_ByName2(QWidget* owner = nullptr);
    // Given at creation: the window whose book view shows the card and whose settings command
    // the settings button runs.
    void SetHost(LookupHost* host) { m_host = host; }

    // Puts the card into the value list; the find text is the ISBN when there is one, else the title.
    void FillCard(qint64 id, const QString& name, const QString& authors, const QString& isbn);
    // The value of a row ("ID", "Название", "Авторы", "ISBN").
    QString Value(const QString& key) const;
    // The text the next title lookup searches for.
    void SetFindText(const QString& text);
    void m_cxButton_StartSearchClick();
    // True while the title lookup's result window is open.
    bool Searching() const { return m_bSearching; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void SetValue(const QString& key, const QString& value);
    bool m_bSearching = false;
    LookupHost* m_host = nullptr;

    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLabel* cxLabel1 = nullptr;
    QTableWidget* m_ValueListEditor_1 = nullptr;
    QLabel* cxLabel2 = nullptr;
    QLineEdit* m_cxTextEdit_Find = nullptr;
    QPushButton* cxButton_Close = nullptr;
    QPushButton* cxButton_Skip = nullptr;
    QPushButton* m_cxButton_StartSearch = nullptr;
    QPushButton* cxButton_SetupSearch = nullptr;
};


// The batch by ISBN over every candidate, started at once (no chooser, no title check unless the
// chooser exists and asks for it).
void RunBatchByIsbnUnattended(CatalogueOperations& ops, LookupHost* host);

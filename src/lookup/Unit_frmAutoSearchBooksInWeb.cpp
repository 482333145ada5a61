/*
 * The batch web completion of book cards. A chooser dialog offers two ways and runs the matching
 * batch window modally, creating and freeing it for that run. The ISBN batch lists the cards that
 * have no url_description, ticks them all, and on Start looks up each ticked card by ISBN, writes
 * the first result into the card and colours the row by outcome. The lookup of the next ticked
 * card is started early, while the current card is written. The title batch uses the same window
 * but opens the per-card step window for each card. That step window opens the refill result
 * window, so the user picks a result or skips the card. While a batch runs, the window cannot be
 * closed, and a main-window close or a quit only stops the batch between cards.
 */
#include "lookup/Unit_frmAutoSearchBooksInWeb.h"

#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/Guarded.h"
#include "platform/core/HttpClient.h"
#include "lookup/LookupHost.h"
#include "shell/MainWindowLink.h"
#include "platform/core/Thread.h"
#include "lookup/Unit_frmAddBookSearchResult.h"
#include "engine/Unit_thThreadBookWebSearch.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/WrapCheckBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>


namespace {

// Used for every literal with Cyrillic text, so the text is read as UTF-8.
QString U(const char* s) { return QString::fromUtf8(s); }

// Field names of the work grid's source, in column order.
const char* const kCheck = "Check";
const char* const kId = "ID";
const char* const kIsbn = "ISBN";
const char* const kName = "Name";
const char* const kAuthors = "Authors";
const char* const kResult = "SearchResult";

// Shown with the HTTP library's error added by HttpClient::WithLibraryError.
const char* const kNotConnected = "Неудалось выполнить поиск книги в интернете! Проверьте наличие подключения!";

// A field of the current row of a data set as text; "" when it cannot be read.
QString CellText(ClientDataSet* ds, int row, int col)
{
    // A negative column, which is FieldIndex's result for a missing field, gives "" just as an
    // out-of-range row, a null value or a value with no text form does.
    if (col < 0 || row < 0 || row >= ds->RecordCount())
        return QString();
    const QVariant& v = ds->Value(row, col);
    if (v.isNull() || !v.canConvert<QString>())
        return QString();
    return v.toString();
}

// The host's book view, to bracket the loading and to show the written card.
GridTableView* MainBookView(const LookupHost* host) { return host ? host->BookView() : nullptr; }

// After a card is written, this brings the main grid's current book into view. Nothing happens
// when there is no host or book view.
void ScrollMainGridToCurrent(const LookupHost* host)
{
    if (GridTableView* v = MainBookView(host))
        v->ScrollFocusedToTop();
}

// Text form of a record value as a card column takes it; false when it has none.
bool ValueText(const QVariant& v, QString& out)
{
    // Bools become "True" or "False" (for example, QVariant(true) gives "True"). Null becomes an
    // empty text that is still written. Only a value with no string conversion returns false, and
    // the caller then skips that key.
    if (v.typeId() == QMetaType::Bool) {
        out = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return true;
    }
    if (v.isNull()) {
        out.clear();
        return true;
    }
    if (!v.canConvert<QString>())
        return false;
    out = v.toString();
    return true;
}

} // namespace

// ------------------------------------------------------------------ the chooser

TfrmAutoSearchBooksInWeb::TfrmAutoSearchBooksInWeb(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAutoSearchBooksInWeb"));
    setWindowTitle(U("Автопоиск описания книг в интернете"));
    auto* root = new QVBoxLayout(this);
    cxLabel1 = new QLabel(U("Выберите способ поиска описания книг в интернете:"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    root->addWidget(cxLabel1);

    m_cxPageControl_1 = new QTabWidget(this);
    m_cxPageControl_1->setObjectName(QStringLiteral("m_cxPageControl_1"));
    // The tabs stand on the left side, so the long captions run across and are not squeezed.
    m_cxPageControl_1->setTabPosition(QTabWidget::West);
    // Both tabs whole: the bar asks for the room of all its tabs instead of scrolling them.
    m_cxPageControl_1->tabBar()->setUsesScrollButtons(false);
    m_cxPageControl_1->tabBar()->setElideMode(Qt::ElideNone);

    cxTabSheet1 = new QWidget;
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    auto* l1 = new QVBoxLayout(cxTabSheet1);
    cxRichEdit1 = new QTextEdit(cxTabSheet1);
    cxRichEdit1->setObjectName(QStringLiteral("cxRichEdit1"));
    cxRichEdit1->setReadOnly(true);
    cxRichEdit1->setPlainText(
        U("Автоматический поиск полезен в следующем случае:\n"
          "у вас много карточек книг, в которых заполнен номер ISBN, но нет описания. Программа по очереди "
          "найдёт каждую книгу по её ISBN в интернет-магазинах и сразу запишет первое найденное описание в "
          "карточку."));
    l1->addWidget(cxRichEdit1, 1);
    // The long caption wraps: on one line it would make the window wider than the screen.
    m_cxCheckBox_TestBookName = new WrapCheckBox(
        U("Проверять совпадение названия книги найденной по ISBN в интернете с названием книги в существующей "
          "карточке (если оно в карточке не пустое и не символ '-')"),
        cxTabSheet1);
    m_cxCheckBox_TestBookName->setObjectName(QStringLiteral("m_cxCheckBox_TestBookName"));
    // The title check is on by default. RunBatch passes its state to the batch window.
    m_cxCheckBox_TestBookName->setChecked(true);
    m_cxCheckBox_TestBookName->setToolTip(
        U("Если вы ошиблись при написании номера ISBN, то карточка книги может быть заполнена не правильной "
          "информацией (от другой книги). Поэтому рекомендуется проверять существующее в карточке название книги "
          "(если оно заполнено) с названием найденным по ISBN в интернете."));
    l1->addWidget(m_cxCheckBox_TestBookName);
    m_cxButton_Next_ISBN = NamedButton(QStringLiteral("m_cxButton_Next_ISBN"), U("Далее >>"), cxTabSheet1);
    l1->addWidget(m_cxButton_Next_ISBN, 0, Qt::AlignRight);
    m_cxPageControl_1->addTab(cxTabSheet1, U("Автоматический поиск"));

    cxTabSheet2 = new QWidget;
    cxTabSheet2->setObjectName(QStringLiteral("cxTabSheet2"));
    auto* l2 = new QVBoxLayout(cxTabSheet2);
    cxRichEdit2 = new QTextEdit(cxTabSheet2);
    cxRichEdit2->setObjectName(QStringLiteral("cxRichEdit2"));
    cxRichEdit2->setReadOnly(true);
    cxRichEdit2->setPlainText(
        U("Полуавтоматический поиск полезен в следующем случае:\n"
          "у карточек нет ISBN или вы хотите сами выбрать описание. Для каждой карточки программа покажет "
          "название книги; вы запускаете поиск, выбираете подходящий результат и сохраняете его в карточку, "
          "или пропускаете карточку."));
    l2->addWidget(cxRichEdit2, 1);
    m_cxButton_Next_Name = NamedButton(QStringLiteral("m_cxButton_Next_Name"), U("Далее >>"), cxTabSheet2);
    l2->addWidget(m_cxButton_Next_Name, 0, Qt::AlignRight);
    m_cxPageControl_1->addTab(cxTabSheet2, U("Полуавтоматический поиск"));
    root->addWidget(m_cxPageControl_1, 1);

    cxButton_Close = NamedButton(QStringLiteral("cxButton_Close"), U("Закрыть"), this);
    root->addWidget(cxButton_Close, 0, Qt::AlignRight);

    connect(m_cxButton_Next_ISBN, &QPushButton::clicked, this, [this] { m_cxButton_Next_ISBNClick(); });
    connect(m_cxButton_Next_Name, &QPushButton::clicked, this, [this] { m_cxButton_Next_NameClick(); });
    connect(cxButton_Close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    m_cxPageControl_1->setCurrentIndex(0);
    // As large as its content asks for; the layout keeps it from getting smaller.
    adjustSize();
}

bool TfrmAutoSearchBooksInWeb::TestBookName() const
{
    return m_cxCheckBox_TestBookName->isChecked();
}

// Runs the batch window of one way (by ISBN or by title), made for this run and freed after it.
template <class TBatch>
void TfrmAutoSearchBooksInWeb::RunBatch()
{
    // The batch window lives only for this call. LoadBooks fills it and runs it modally, and the
    // unique_ptr deletes it when LoadBooks returns.
    Guarded([this] {
        std::unique_ptr<TBatch> w(new TBatch);
        w->SetCatalogueOperations(m_ops);
        w->SetHost(m_host);
        w->SetTestBookName(TestBookName());
        w->LoadBooks();
    });
}

void TfrmAutoSearchBooksInWeb::m_cxButton_Next_ISBNClick()
{
    RunBatch<TfrmAutoSearchBooksInWeb_ByISBN>();
}

void TfrmAutoSearchBooksInWeb::m_cxButton_Next_NameClick()
{
    RunBatch<TfrmAutoSearchBooksInWeb_ByName>();
}

// ------------------------------------------------------------------ the batch by ISBN

TfrmAutoSearchBooksInWeb_ByISBN::TfrmAutoSearchBooksInWeb_ByISBN(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAutoSearchBooksInWeb_ByISBN"));
    setWindowTitle(U("Автопоиск описания по ISBN"));
    // No close box: the window closes only by its two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(760, 560);
    // The "%d" is not a printf format: FillCandidates replaces it with the number of rows. The
    // title batch replaces the whole text in its own constructor.
    m_sLabelFormat = U("В Базе Данных найдено %d карточек книг, для которых возможен автопоиск. Выберите галочкой "
                       "те, которые будут участвовать в поиске.");

    auto* root = new QVBoxLayout(this);
    m_cxLabel_KolBooks = new QLabel(m_sLabelFormat, this);
    m_cxLabel_KolBooks->setObjectName(QStringLiteral("m_cxLabel_KolBooks"));
    m_cxLabel_KolBooks->setWordWrap(true);
    root->addWidget(m_cxLabel_KolBooks);

    m_cxCheckBox_SellectAll = new QCheckBox(this);
    m_cxCheckBox_SellectAll->setObjectName(QStringLiteral("m_cxCheckBox_SellectAll"));
    m_cxCheckBox_SellectAll->setChecked(true);
    root->addWidget(m_cxCheckBox_SellectAll);

    m_cxGrid_BooksInWork = new QWidget(this);
    m_cxGrid_BooksInWork->setObjectName(QStringLiteral("m_cxGrid_BooksInWork"));
    auto* gl = new QVBoxLayout(m_cxGrid_BooksInWork);
    gl->setContentsMargins(0, 0, 0, 0);
    const QString view = QStringLiteral("m_cxGrid_BooksInWorkTableView1");
    m_cxGrid_BooksInWorkTableView1 = new GridTableView(view, m_cxGrid_BooksInWork);
    gl->addWidget(m_cxGrid_BooksInWorkTableView1);
    m_pSource = new GridMemorySource({}, m_cxGrid_BooksInWorkTableView1);
    // The field order must match the order of the values in FillCandidates' AppendRow: check, id,
    // ISBN, title, authors, status.
    m_pSource->AddField(QString::fromLatin1(kCheck), GridDataSource::ValueKind::Boolean);
    m_pSource->AddField(QString::fromLatin1(kId), GridDataSource::ValueKind::Integer);
    m_pSource->AddField(QString::fromLatin1(kIsbn));
    m_pSource->AddField(QString::fromLatin1(kName));
    m_pSource->AddField(QString::fromLatin1(kAuthors));
    m_pSource->AddField(QString::fromLatin1(kResult), GridDataSource::ValueKind::Integer);
    m_cxGrid_BooksInWorkTableView1->SetDataSource(m_pSource);
    m_cxGrid_BooksInWorkTableView1->SetFilterBoxVisible(false);
    m_cxGrid_BooksInWorkTableView1->SetGroupBoxVisible(false);
    m_cxGrid_BooksInWorkTableView1->SetColumnAutoWidth(true);
    auto column = [&](const char* suffix, const char* field, const QString& caption) {
        GridColumn* c = m_cxGrid_BooksInWorkTableView1->CreateColumn(view + QStringLiteral("Column_") + QString::fromLatin1(suffix));
        c->SetDataField(QString::fromLatin1(field));
        c->SetCaption(caption);
        // The rows stay in the order the batch takes them.
        c->Filtering = false;
        c->Sorting = false;
        c->Grouping = false;
        c->Moving = false;
        return c;
    };
    m_cxGrid_BooksInWorkTableView1Column_Check = column("Check", kCheck, U("Выбор"));
    // A check box the user ticks in the grid; the view only draws it, the window writes the row.
    m_cxGrid_BooksInWorkTableView1Column_Check->SetEditItem(
        new EditRepositoryItem(EditRepositoryItem::Kind::CheckBox, QStringLiteral("cxEditRepositoryBatchCheck"), this));
    m_cxGrid_BooksInWorkTableView1Column_ID = column("ID", kId, QStringLiteral("id"));
    m_cxGrid_BooksInWorkTableView1Column_ISBN = column("ISBN", kIsbn, QStringLiteral("ISBN"));
    m_cxGrid_BooksInWorkTableView1Column_Name = column("Name", kName, U("Название книги"));
    m_cxGrid_BooksInWorkTableView1Column_Authors = column("Authors", kAuthors, U("Авторы"));
    // The hidden status column holds the outcome of each card. The content-style handler colours
    // the rows by it.
    m_cxGrid_BooksInWorkTableView1Column_SearchResult = column("SearchResult", kResult, QString());
    m_cxGrid_BooksInWorkTableView1Column_SearchResult->SetVisible(false);
    m_cxGrid_BooksInWorkTableView1Column_Check->SetWidth(50);
    m_cxGrid_BooksInWorkTableView1Column_ID->SetWidth(50);
    root->addWidget(m_cxGrid_BooksInWork, 1);

    cxLabel2 = new QLabel(U("Процесс поиска:"), this);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    root->addWidget(cxLabel2);
    m_cxProgressBar_Work = new QProgressBar(this);
    m_cxProgressBar_Work->setObjectName(QStringLiteral("m_cxProgressBar_Work"));
    // The range is set to 0..0 and then to 0..1, which leaves an empty bar and not a busy marquee.
    // BeginRun sets the real range to the row count.
    m_cxProgressBar_Work->setRange(0, 0);
    m_cxProgressBar_Work->setValue(0);
    m_cxProgressBar_Work->setRange(0, 1);
    root->addWidget(m_cxProgressBar_Work);
    m_cxMemo_Dbg = new QPlainTextEdit(this);
    m_cxMemo_Dbg->setObjectName(QStringLiteral("m_cxMemo_Dbg"));
    m_cxMemo_Dbg->setReadOnly(true);
    m_cxMemo_Dbg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    root->addWidget(m_cxMemo_Dbg, 1);

    auto* bottom = new QHBoxLayout;
    m_cxButton_Back = NamedButton(QStringLiteral("m_cxButton_Back"), U("<< Назад"), this);
    m_cxButton_Start = NamedButton(QStringLiteral("m_cxButton_Start"), U("Старт"), this);
    bottom->addStretch();
    bottom->addWidget(m_cxButton_Back);
    bottom->addWidget(m_cxButton_Start);
    root->addLayout(bottom);

    auto style = [this](const char* name, const QColor& c) {
        auto* s = new GridStyle(QString::fromLatin1(name), this);
        s->SetColor(c);
        s->SetTextColor(Qt::black);
        return s;
    };
    // Blue marks the card in work, green a written card, red a card not found or not written, and
    // yellow a title mismatch.
    cxStyle_InWork = style("cxStyle_InWork", QColor(175, 215, 250));
    cxStyle_Ok = style("cxStyle_Ok", QColor(192, 220, 192));
    cxStyle_Err = style("cxStyle_Err", QColor(255, 185, 185));
    cxStyle_Warn = style("cxStyle_Warn", QColor(255, 255, 170));
    m_cxGrid_BooksInWorkTableView1->SetContentStyleHandler(
        [this](int rec, GridColumn* c) { return m_cxGrid_BooksInWorkTableView1StylesGetContentStyle(rec, c); });

    connect(m_cxButton_Back, &QPushButton::clicked, this, [this] {
        // Back is ignored while a batch runs, so the window cannot close while its loop is
        // running.
        if (!m_bRunning)
            done(QDialog::Rejected);
    });
    // Virtual: the batch by title puts its own start in place of this one.
    connect(m_cxButton_Start, &QPushButton::clicked, this, [this] {
        // An exception from Start is shown in a dialog instead of leaving the slot.
        try {
            m_cxButton_StartClick();
        } catch (const std::exception& e) {
            Dialogs::ShowException(e);
        }
    });
    connect(m_cxCheckBox_SellectAll, &QCheckBox::clicked, this, [this] { m_cxCheckBox_SellectAllClick(); });
    // The check of a row is switched by a click on its check cell or the space bar (not while a
    // batch runs).
    m_cxGrid_BooksInWorkTableView1->Tree()->viewport()->installEventFilter(this);
    connect(m_cxGrid_BooksInWorkTableView1, &GridTableView::keyPressed, this, [this](QKeyEvent* e) {
        const int rec = m_cxGrid_BooksInWorkTableView1->FocusedRecordIndex();
        // Space toggles the focused row only when no batch is running and a row is focused.
        if (e->key() == Qt::Key_Space && !m_bRunning && rec >= 0)
            SetRowChecked(rec, !RowChecked(rec));
    });
}

TfrmAutoSearchBooksInWeb_ByISBN::~TfrmAutoSearchBooksInWeb_ByISBN()
{
    // This frees a worker left over from a batch that ended by an exception.
    if (m_pSearchThread) {
        m_pSearchThread->Stop();
        delete m_pSearchThread;
        m_pSearchThread = nullptr;
    }
}

int TfrmAutoSearchBooksInWeb_ByISBN::RowCount() const { return m_pSource->RowCount(); }

bool TfrmAutoSearchBooksInWeb_ByISBN::RowChecked(int row) const
{
    const QVariant& v = m_pSource->Value(row, m_pSource->FieldIndex(QString::fromLatin1(kCheck)));
    // Only a real bool true counts as checked. A null or other value reads as unchecked.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

void TfrmAutoSearchBooksInWeb_ByISBN::SetRowChecked(int row, bool on)
{
    m_pSource->SetValue(row, QString::fromLatin1(kCheck), on);
}

int TfrmAutoSearchBooksInWeb_ByISBN::RowStatus(int row) const
{
    // A null status reads as 0 through toInt.
    return m_pSource->Value(row, m_pSource->FieldIndex(QString::fromLatin1(kResult))).toInt();
}

void TfrmAutoSearchBooksInWeb_ByISBN::SetRowStatus(int row, int status)
{
    m_pSource->SetValue(row, QString::fromLatin1(kResult), status);
}

int TfrmAutoSearchBooksInWeb_ByISBN::RowId(int row) const
{
    return m_pSource->Value(row, m_pSource->FieldIndex(QString::fromLatin1(kId))).toInt();
}

QString TfrmAutoSearchBooksInWeb_ByISBN::RowText(int row, const char* field) const
{
    const QVariant& v = m_pSource->Value(row, m_pSource->FieldIndex(QString::fromLatin1(field)));
    return v.isNull() || !v.canConvert<QString>() ? QString() : v.toString();
}

GridStyle* TfrmAutoSearchBooksInWeb_ByISBN::m_cxGrid_BooksInWorkTableView1StylesGetContentStyle(int recordIndex, GridColumn*)
{
    // Any status outside the four outcomes gets no style, and so does a row out of range.
    if (recordIndex < 0 || recordIndex >= RowCount())
        return nullptr;
    switch (RowStatus(recordIndex)) {
    case kBatchInWork: return cxStyle_InWork;
    case kBatchFound: return cxStyle_Ok;
    case kBatchNotFound: return cxStyle_Err;
    case kBatchTitleMismatch: return cxStyle_Warn;
    default: return nullptr;
    }
}

void TfrmAutoSearchBooksInWeb_ByISBN::FillCandidates(bool byTitle)
{
    GridTableView* main = MainBookView(m_host);
    GridTableView* own = m_cxGrid_BooksInWorkTableView1;
    {
        // Both views are held for the whole reload: the main view because the books data set is
        // read row by row, and this view because it is refilled.
        GridUpdateGuard mainGuard(main);
        GridUpdateGuard ownGuard(own);
        m_pSource->Clear();
        ClientDataSet* ds = DataOf(m_host).books;
        if (ds && ds->Active()) {
            const int cId = ds->FieldIndex(QStringLiteral("id"));
            const int cIsbn = ds->FieldIndex(QStringLiteral("isbn"));
            const int cName = ds->FieldIndex(QStringLiteral("name"));
            const int cAuthor = ds->FieldIndex(QStringLiteral("author"));
            const int cUrl = ds->FieldIndex(QStringLiteral("url_description"));
            // Read by row: the main grid's current book stays where it is.
            for (int r = 0; r < ds->RecordCount(); ++r) {
                const QString isbn = CellText(ds, r, cIsbn);
                const QString url = CellText(ds, r, cUrl);
                const QString name = CellText(ds, r, cName);
                // A card whose url_description has any non-blank text was already completed and is
                // left out.
                if (!url.trimmed().isEmpty())
                    continue;
                // The ISBN batch needs a non-blank ISBN. The title batch takes a card with either
                // a title or an ISBN.
                const bool candidate = byTitle ? (!name.trimmed().isEmpty() || !isbn.trimmed().isEmpty())
                                               : !isbn.trimmed().isEmpty();
                if (!candidate)
                    continue;
                // Every candidate starts checked and with status 0.
                m_pSource->AppendRow({true, ds->Value(r, cId).toInt(), isbn, name, CellText(ds, r, cAuthor), 0});
            }
        }
    }
    QString label = m_sLabelFormat;
    // For example, 7 candidates make the label read "... найдено 7 карточек ...".
    label.replace(QStringLiteral("%d"), QString::number(RowCount()));
    m_cxLabel_KolBooks->setText(label);
}

void TfrmAutoSearchBooksInWeb_ByISBN::LoadBooks()
{
    FillCandidates(false);
    // Returns only when the batch window closes.
    Dialogs::ExecModal(this);
}

void TfrmAutoSearchBooksInWeb_ByISBN::m_cxCheckBox_SellectAllClick()
{
    const bool on = m_cxCheckBox_SellectAll->isChecked();
    // Every row takes the state of the select-all box, whatever its current check.
    for (int r = 0; r < RowCount(); ++r)
        SetRowChecked(r, on);
}

QString TfrmAutoSearchBooksInWeb_ByISBN::LogLine(int id, const QString& isbn, const QString& name, const QString& tail)
{
    // For example, id 5 with a good write gives "id=5, isbn=<isbn>, книга='<title>' - Ok".
    return QStringLiteral("id=") + QString::number(id) + QStringLiteral(", isbn=") + isbn + U(", книга='") + name
           + QStringLiteral("' - ") + tail;
}

void TfrmAutoSearchBooksInWeb_ByISBN::AppendLog(const QString& text)
{
    QString t = text;
    // The summaries are built with \r\n. They are normalised to \n before they are appended.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_cxMemo_Dbg->appendPlainText(t);
}

void TfrmAutoSearchBooksInWeb_ByISBN::BeginRun()
{
    m_bRunning = true;
    m_bQuitRequested = false;
    // The filter on the whole application lets eventFilter see the main window's Close and the
    // application's Quit for as long as the run lasts.
    qApp->installEventFilter(this);
    m_cxButton_Back->setEnabled(false);
    m_cxButton_Start->setEnabled(false);
    // The range counts all rows, not just the checked ones, because unchecked rows also advance
    // the bar. With 10 rows and 3 checked, the bar still ends at 10.
    m_cxProgressBar_Work->setRange(0, RowCount());
    m_cxProgressBar_Work->setValue(0);
    m_iProcessed = m_iFound = m_iWarnings = m_iNotFound = 0;
}

void TfrmAutoSearchBooksInWeb_ByISBN::EndRun(const QString& summary)
{
    AppendLog(summary);
    // The caption "Ok" is what the start handlers test for: the next click closes the window with
    // Accepted instead of starting again.
    m_cxButton_Start->setText(QStringLiteral("Ok"));
    m_cxButton_Start->setEnabled(true);
    m_bRunning = false;
    qApp->removeEventFilter(this);
}

int TfrmAutoSearchBooksInWeb_ByISBN::CheckCellAt(const QPoint& viewportPos) const
{
    const GridTableView::HitInfo hit = m_cxGrid_BooksInWorkTableView1->HitTest(viewportPos);
    // Gives -1 for anything but a data row's check cell, including group rows and other columns.
    return hit.onRow && !hit.onGroupRow && hit.column == m_cxGrid_BooksInWorkTableView1Column_Check ? hit.recordIndex : -1;
}

bool TfrmAutoSearchBooksInWeb_ByISBN::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_cxGrid_BooksInWorkTableView1->Tree()->viewport()
        && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        // The left button switches the check it goes down on; each press of a double click
        // counts, as on a check box.
        auto* me = static_cast<QMouseEvent*>(e);
        const int rec = me->button() == Qt::LeftButton ? CheckCellAt(me->position().toPoint()) : -1;
        // Clicks on the check cells are ignored while a batch runs.
        if (rec >= 0 && !m_bRunning)
            SetRowChecked(rec, !RowChecked(rec));
    }
    QWidget* mainWindow = MainWindowLink::Window();
    // The close or quit is only noted here. The batch loop reads m_bQuitRequested between cards
    // and at the first record of a lookup.
    if (m_bRunning && ((e->type() == QEvent::Close && mainWindow && o == mainWindow)
                       || (e->type() == QEvent::Quit && o == qApp)))
        m_bQuitRequested = true;
    return QDialog::eventFilter(o, e);
}

namespace {

// A started lookup of one card by its ISBN (the batch mode ends the run at its first record).
TThreadBookWebSearch* StartIsbnLookup(SWebSourceSearchSetup* setup, const QString& isbn)
{
    auto* t = new TThreadBookWebSearch(true);
    MParserDll* dll = t->m_pDll;
    dll->m_sSearchText = isbn;
    dll->m_iSearchType = stIsbn;
    dll->m_pSearchSetup = setup;
    dll->m_pThread = t;
    dll->m_iSearchMode = smBatch;
    t->Start();
    return t;
}

void StopAndDelete(TThreadBookWebSearch*& t)
{
    // Safe to call with a null pointer. It stops, deletes and nulls the caller's pointer, so a
    // second call does nothing.
    if (!t)
        return;
    t->Stop();
    delete t;
    t = nullptr;
}

} // namespace

void TfrmAutoSearchBooksInWeb_ByISBN::m_cxButton_StartClick()
{
    // After a run, Start shows "Ok" and closes the window.
    if (m_cxButton_Start->text() == QLatin1String("Ok")) {
        done(QDialog::Accepted);
        return;
    }
    SWebSourceSearchSetup* const setup = DataOf(m_host).searchSetup;
    // Without the catalogue's search setup, or while a run is going, a click does nothing.
    if (m_bRunning || !setup)
        return;
    BeginRun();
    auto advance = [this] { m_cxProgressBar_Work->setValue(m_cxProgressBar_Work->value() + 1); };
    const int n = RowCount();
    // The next checked card's lookup runs while this card is written (the write waits for the
    // disk, the lookup for the store): started once this card's record has come.
    TThreadBookWebSearch* next = nullptr;
    int nextRow = -1;
    // A card's stopped worker is freed one card later, when its thread has long ended: the
    // wait for its end stays off the batch's way.
    TThreadBookWebSearch* retired = nullptr;
    try {
        for (int r = 0; r < n && !m_bQuitRequested; ++r) {
            if (!RowChecked(r)) {
                advance();
                continue;
            }
            ++m_iProcessed;
            SetRowStatus(r, kBatchInWork);
            m_cxGrid_BooksInWorkTableView1->SetFocusedRecordIndex(r);
            // Lets the grid repaint the in-work row and the focus. It can also deliver the close
            // or quit that is checked just below.
            QApplication::processEvents();
            if (m_bQuitRequested) {
                // Closed before this card's lookup began: it stays as it was.
                --m_iProcessed;
                SetRowStatus(r, kBatchNotProcessed);
                break;
            }
            const QString isbn = RowText(r, kIsbn);
            QString name = RowText(r, kName);
            const int id = RowId(r);

            // The look-ahead worker is adopted only when it was started for this very row. Any
            // other look-ahead is dropped and a fresh lookup starts.
            if (next && nextRow == r) {
                m_pSearchThread = next;
            } else {
                StopAndDelete(next);
                m_pSearchThread = StartIsbnLookup(setup, isbn);
            }
            next = nullptr;
            nextRow = -1;
            MParserDll* dll = m_pSearchThread->m_pDll;
            bool updateFailed = false;
            bool titleMismatch = false;
            bool taken = false;
            bool check = false;
            // The record is taken while the worker waits for it; it stays in the idle worker's
            // list and is written after the run.
            TThreadBookWebSearch::PollLoop(
                m_pSearchThread,
                [&](MRecord&) {
                    // Only the first record of a lookup is used; any later ones are ignored.
                    if (taken)
                        return;
                    taken = true;
                    check = m_bTestBookName && !name.isEmpty()
                            && name != QLatin1String("-");
                    if (m_bQuitRequested)
                        return;
                    // The lookup of the next checked row is started here. For example, with rows 2
                    // and 5 checked, row 5's lookup starts as soon as row 2's first record
                    // arrives, and the loop at row 5 adopts it.
                    for (int k = r + 1; k < n; ++k)
                        if (RowChecked(k)) {
                            next = StartIsbnLookup(setup, RowText(k, kIsbn));
                            nextRow = k;
                            break;
                        }
                },
                [] { QApplication::processEvents(); });

            const bool connected = dll->m_bConnected;
            const int found = dll->m_iFoundCount.load();
            // A failed connection ends the whole batch. The current card keeps its in-work mark
            // and still counts as checked. The warning is left out when the program is closing.
            if (!connected) {
                if (!m_bQuitRequested)
                    Dialogs::MessageBox(this, Dialogs::AppCaption(), HttpClient::WithLibraryError(U(kNotConnected)),
                                        Dialogs::Icon::Warning);
                StopAndDelete(m_pSearchThread);
                break;
            }
            QString foundTitle;
            // Nothing is written when no record was taken or the worker holds no results.
            if (taken && !dll->m_vResults.empty()) {
                if (check) {
                    const MRecord* first = dll->m_vResults[0];
                    const QVariant* v = first ? first->Get(QStringLiteral("name")) : nullptr;
                    // A first result with no title counts as a mismatch. Otherwise the titles must
                    // match exactly, so for example "Война и мир" against "Война и мир. Том 1" is
                    // a mismatch and the card is not written.
                    if (!v || v->isNull()) {
                        titleMismatch = true;
                    } else {
                        foundTitle = v->toString();
                        titleMismatch = foundTitle != name;
                    }
                }
                if (!titleMismatch) {
                    QString written;
                    // UpdateBookFromResult returns true on failure. On success the title that was
                    // written replaces the card's title in the log line.
                    updateFailed = UpdateBookFromResult(dll->m_vResults, id, written);
                    if (!updateFailed)
                        name = written;
                }
            }
            // Outcomes are checked in this order: nothing found, failed write, title mismatch, and
            // otherwise found. A write that was skipped because nothing matched a column also
            // reports as a failed write.
            if (found <= 0) {
                SetRowStatus(r, kBatchNotFound);
                AppendLog(LogLine(id, isbn, name, U("Описание не найдено!")));
                ++m_iNotFound;
            } else if (updateFailed) {
                SetRowStatus(r, kBatchNotFound);
                AppendLog(LogLine(id, isbn, name, U("Ошибка обновления карточки книги в БД!")));
                ++m_iNotFound;
            } else if (titleMismatch) {
                SetRowStatus(r, kBatchTitleMismatch);
                AppendLog(LogLine(id, isbn, name,
                                  U("Предупреждение! Название книги найденное в интернете '") + foundTitle
                                      + U("' НЕ СООТВЕТСТВУЕТ существующему названию в карточке книги. Проверьте ISBN и "
                                          "название книги в карточке!!!")));
                ++m_iWarnings;
            } else {
                SetRowStatus(r, kBatchFound);
                AppendLog(LogLine(id, isbn, name, QStringLiteral("Ok")));
                ++m_iFound;
            }
            // The worker waits idle; the stop ends it.
            StopAndDelete(retired);
            m_pSearchThread->Stop();
            // The stopped worker is kept as retired and deleted after the next card, so this card
            // does not wait for the thread to end.
            retired = m_pSearchThread;
            m_pSearchThread = nullptr;
            advance();
        }
    } catch (...) {
        // Every worker is freed and the window is unlocked with an empty summary before the
        // exception goes on to the Start slot's handler.
        StopAndDelete(m_pSearchThread);
        StopAndDelete(next);
        StopAndDelete(retired);
        // EndRun clears m_bRunning, so done and Back work again after the error.
        EndRun(QString());
        throw;
    }
    // A look-ahead that is not needed any more (the batch was stopped).
    StopAndDelete(next);
    StopAndDelete(retired);
    EndRun(U("-------\r\nВсего проверено: %1 карточек\r\nНайдено описаний: %2\r\nПредупреждений: %3\r\nНе удалось найти: %4")
               .arg(m_iProcessed)
               .arg(m_iFound)
               .arg(m_iWarnings)
               .arg(m_iNotFound));
    if (m_bQuitRequested) {
        // The program goes on closing: this window and the ones beneath it go too.
        done(QDialog::Rejected);
        QCoreApplication::quit();
    }
}

bool TfrmAutoSearchBooksInWeb_ByISBN::UpdateBookFromResult(MVector<MRecord*>& results, int id, QString& name)
{
    const SCatalogueData d = DataOf(m_host);
    // Only the first result is used. A missing result or a missing connection counts as a failure.
    if (results.empty() || !results[0] || !d.connection)
        return true;
    try {
        const MRecord& rec = *results[0];
        // Only keys that are columns of the card take part, never its key; values are bound.
        QSet<QString> columns;
        QHash<QString, QString> columnName;
        for (const SqlColumnInfo& c : d.connection->TableColumns(QStringLiteral("books"))) {
            columns.insert(c.name.toLower());
            columnName.insert(c.name.toLower(), c.name);
        }
        BookValues values;
        QByteArray cover;
        QString recName, recAuthor;
        for (const auto& kv : rec) {
            const QString& key = kv.first;
            const QVariant* v = kv.second;
            if (!v)
                continue;
            // The cover is kept as bytes and written only when it is not empty, and only when the
            // table has a cover column.
            if (key == QLatin1String("cover")) {
                if (!v->isNull())
                    cover = v->toByteArray();
                continue;
            }
            QString text;
            if (!ValueText(*v, text))
                continue;
            // The title and author go to the history event even when they are not columns of the
            // table.
            if (key == QLatin1String("name"))
                recName = text;
            else if (key == QLatin1String("author"))
                recAuthor = text;
            const QString lower = key.toLower();
            // The id key is never written, so the record cannot change which card it lands in.
            if (lower == QLatin1String("id") || !columns.contains(lower))
                continue;
            values.emplace_back(columnName.value(lower), text);
        }
        // A record without a cover leaves the card's cover as it is.
        if (!cover.isEmpty() && columns.contains(QStringLiteral("cover")))
            values.emplace_back(columnName.value(QStringLiteral("cover")), cover);
        // A record with no usable column writes nothing and reports a failure.
        if (values.empty())
            return true;
        m_ops->ChangeBookWithFoundTexts(id, values, HistoryEvent::BatchCompleted(recName, recAuthor));
        // The data set is moved to the written card so that the main grid can show it.
        if (d.books && d.books->Locate(QStringLiteral("id"), id))
            ScrollMainGridToCurrent(m_host);
        const QVariant* n = rec.Get(QStringLiteral("name"));
        // Gives the record's title, or an empty text when the record has none.
        name = n && n->canConvert<QString>() ? n->toString() : QString();
        return false;
    } catch (const std::exception&) {
        // The card and its history are as before: the batch reports it and goes on.
        return true;
    }
}

void TfrmAutoSearchBooksInWeb_ByISBN::done(int r)
{
    // done is a no-op while a batch runs. The quit path calls it only after EndRun has cleared
    // m_bRunning.
    if (m_bRunning)
        return;
    QDialog::done(r);
}

void TfrmAutoSearchBooksInWeb_ByISBN::reject()
{
    // No close box: Escape does not close the window; "<< Назад" does.
}

void TfrmAutoSearchBooksInWeb_ByISBN::closeEvent(QCloseEvent* e)
{
    // Ignored while running, so neither the close box nor a system close ends the window in the
    // middle of a batch.
    if (m_bRunning) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// ------------------------------------------------------------------ the batch by title

TfrmAutoSearchBooksInWeb_ByName::TfrmAutoSearchBooksInWeb_ByName(QWidget* owner) : TfrmAutoSearchBooksInWeb_ByISBN(owner)
{
    // The title batch keeps the same grid and buttons. Only the title and the label text differ,
    // and the label still has its %d for FillCandidates.
    setObjectName(QStringLiteral("frmAutoSearchBooksInWeb_ByName"));
    setWindowTitle(U("Полуавтоматический поиск описания книг"));
    m_sLabelFormat = U("В Базе Данных найдено %d карточек книг, для которых возможен полуавтоматический поиск. Выберите "
                       "галочкой те, которые будут участвовать в поиске.");
    m_cxLabel_KolBooks->setText(m_sLabelFormat);
}

void TfrmAutoSearchBooksInWeb_ByName::LoadBooks()
{
    // Candidates need a title or an ISBN.
    FillCandidates(true);
    Dialogs::ExecModal(this);
}

void TfrmAutoSearchBooksInWeb_ByName::m_cxButton_StartClick()
{
    if (m_cxButton_Start->text() == QLatin1String("Ok")) {
        done(QDialog::Accepted);
        return;
    }
    const SCatalogueData d = DataOf(m_host);
    // This batch needs the connection, not the search setup. The step window checks the setup for
    // each lookup.
    if (m_bRunning || !d.connection)
        return;
    BeginRun();
    auto advance = [this] { m_cxProgressBar_Work->setValue(m_cxProgressBar_Work->value() + 1); };
    const int n = RowCount();
    try {
        // The loop has no quit check: each card waits on its modal step window, and closing that
        // window stops the batch.
        for (int r = 0; r < n; ++r) {
            if (!RowChecked(r)) {
                advance();
                continue;
            }
            ++m_iProcessed;
            SetRowStatus(r, kBatchInWork);
            m_cxGrid_BooksInWorkTableView1->SetFocusedRecordIndex(r);
            QApplication::processEvents();
            const QString isbn = RowText(r, kIsbn);
            const QString name = RowText(r, kName);
            const QString authors = RowText(r, kAuthors);
            const int id = RowId(r);

            ClientDataSet* books = d.books;
            // A card missing from the data set is reported and counted as not found, and the batch
            // goes on.
            if (!books || !books->Locate(QStringLiteral("id"), id)) {
                const QString msg = U("Карточка с id=") + QString::number(id) + U(" не найдена!");
                Dialogs::MessageBox(this, Dialogs::AppCaption(), msg, Dialogs::Icon::Warning);
                SetRowStatus(r, kBatchNotFound);
                AppendLog(LogLine(id, isbn, name, msg));
                ++m_iNotFound;
                advance();
                continue;
            }
            TfrmAutoSearchBooksInWeb_ByName2* step = (m_host ? m_host->BatchStepWindow() : nullptr);
            // Without a step window the batch stops, and the current card is not counted.
            if (!step) {
                --m_iProcessed;
                break;
            }
            step->FillCard(id, name, authors, isbn);
            const int res = Dialogs::ExecModal(step);
            // Skip returns kModalResultIgnore and counts as not found. Accepted means the refill
            // was written. Any other result stops the batch.
            if (res == kModalResultIgnore) {
                SetRowStatus(r, kBatchNotFound);
                AppendLog(LogLine(id, isbn, name, U("Описание не найдено!")));
                ++m_iNotFound;
                advance();
            } else if (res == QDialog::Accepted) {
                SetRowStatus(r, kBatchFound);
                AppendLog(LogLine(id, isbn, name, QStringLiteral("Ok")));
                ++m_iFound;
                advance();
            } else {
                // Closed: this card does not count and keeps its in-work mark.
                --m_iProcessed;
                break;
            }
        }
    } catch (...) {
        EndRun(QString());
        throw;
    }
    // This summary has three counters, because the title batch never gives a warning.
    EndRun(U("-------\r\nВсего проверено: %1 карточек\r\nНайдено описаний: %2\r\nНе удалось найти: %3")
               .arg(m_iProcessed)
               .arg(m_iFound)
               .arg(m_iNotFound));
}

// ------------------------------------------------------------------ the per-card step

TfrmAutoSearchBooksInWeb_ByName2::TfrmAutoSearchBooksInWeb_ByName2(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAutoSearchBooksInWeb_ByName2"));
    setWindowTitle(U("Ввод параметров поиска"));
    resize(460, 300);
    auto* root = new QVBoxLayout(this);
    cxLabel1 = new QLabel(U("Книга для которой выполняется поиск:"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    root->addWidget(cxLabel1);
    // Four rows of key and value. The keys in column 0 are what SetValue, Value and the refill
    // window's TakeStepValue look rows up by.
    m_ValueListEditor_1 = new QTableWidget(4, 2, this);
    m_ValueListEditor_1->setObjectName(QStringLiteral("m_ValueListEditor_1"));
    m_ValueListEditor_1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ValueListEditor_1->verticalHeader()->hide();
    m_ValueListEditor_1->horizontalHeader()->hide();
    m_ValueListEditor_1->horizontalHeader()->setStretchLastSection(true);
    const char* const keys[] = {"ID", "Название", "Авторы", "ISBN"};
    for (int r = 0; r < 4; ++r) {
        auto* k = new QTableWidgetItem(U(keys[r]));
        k->setFlags(Qt::ItemIsEnabled);
        m_ValueListEditor_1->setItem(r, 0, k);
        auto* v = new QTableWidgetItem;
        v->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_ValueListEditor_1->setItem(r, 1, v);
    }
    // It only shows values: every key press is swallowed.
    m_ValueListEditor_1->installEventFilter(this);
    root->addWidget(m_ValueListEditor_1, 1);
    cxLabel2 = new QLabel(U("Введите название книги или ISBN для поиска:"), this);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    root->addWidget(cxLabel2);
    m_cxTextEdit_Find = new QLineEdit(this);
    m_cxTextEdit_Find->setObjectName(QStringLiteral("m_cxTextEdit_Find"));
    root->addWidget(m_cxTextEdit_Find);

    auto* bottom = new QHBoxLayout;
    cxButton_SetupSearch = NamedButton(QStringLiteral("cxButton_SetupSearch"), U("Настройка поиска"), this);
    cxButton_Close = NamedButton(QStringLiteral("cxButton_Close"), U("Закрыть"), this);
    cxButton_Skip = NamedButton(QStringLiteral("cxButton_Skip"), U("Пропустить"), this);
    m_cxButton_StartSearch = NamedButton(QStringLiteral("m_cxButton_StartSearch"), U("Поиск описания >>"), this);
    bottom->addWidget(cxButton_SetupSearch);
    bottom->addStretch();
    bottom->addWidget(cxButton_Close);
    bottom->addWidget(cxButton_Skip);
    bottom->addWidget(m_cxButton_StartSearch);
    root->addLayout(bottom);

    connect(cxButton_Close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // Skip closes with kModalResultIgnore, which the title batch counts as not found.
    connect(cxButton_Skip, &QPushButton::clicked, this, [this] { done(kModalResultIgnore); });
    connect(m_cxButton_StartSearch, &QPushButton::clicked, this, [this] { m_cxButton_StartSearchClick(); });
    // Enter in the find box starts the lookup. keyPressEvent keeps Enter from doing anything else.
    connect(m_cxTextEdit_Find, &QLineEdit::returnPressed, this, [this] { m_cxButton_StartSearchClick(); });
    connect(cxButton_SetupSearch, &QPushButton::clicked, this, [this] {
        if (m_host)
            m_host->RunSetupBookWebSearch();
    });
}

bool TfrmAutoSearchBooksInWeb_ByName2::eventFilter(QObject* o, QEvent* e)
{
    // ShortcutOverride is swallowed as well, so a key in the table does not trigger a shortcut
    // either.
    if (o == m_ValueListEditor_1 && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride))
        return true;
    return QDialog::eventFilter(o, e);
}

void TfrmAutoSearchBooksInWeb_ByName2::keyPressEvent(QKeyEvent* e)
{
    // Enter belongs to the find box alone (one lookup); it never presses a default button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmAutoSearchBooksInWeb_ByName2::SetValue(const QString& key, const QString& value)
{
    // Every row whose key matches gets the value. A key with no row changes nothing.
    for (int r = 0; r < m_ValueListEditor_1->rowCount(); ++r)
        if (m_ValueListEditor_1->item(r, 0)->text() == key)
            m_ValueListEditor_1->item(r, 1)->setText(value);
}

QString TfrmAutoSearchBooksInWeb_ByName2::Value(const QString& key) const
{
    // Gives the value of the first matching row, or "" when no row has the key.
    for (int r = 0; r < m_ValueListEditor_1->rowCount(); ++r) {
        const QTableWidgetItem* name = m_ValueListEditor_1->item(r, 0);
        if (name && name->text() == key) {
            const QTableWidgetItem* value = m_ValueListEditor_1->item(r, 1);
            return value ? value->text() : QString();
        }
    }
    return QString();
}

void TfrmAutoSearchBooksInWeb_ByName2::SetFindText(const QString& text)
{
    m_cxTextEdit_Find->setText(text);
}

void TfrmAutoSearchBooksInWeb_ByName2::FillCard(qint64 id, const QString& name, const QString& authors, const QString& isbn)
{
    SetValue(QStringLiteral("ID"), QString::number(id));
    SetValue(U("Название"), name);
    SetValue(U("Авторы"), authors);
    SetValue(QStringLiteral("ISBN"), isbn);
    // The ISBN is preferred as the find text, and the title is used only when the ISBN is empty.
    m_cxTextEdit_Find->setText(!isbn.isEmpty() ? isbn : name);
}

void TfrmAutoSearchBooksInWeb_ByName2::m_cxButton_StartSearchClick()
{
    // The result window runs its own modal loop, so a second Enter or click could reach here
    // during a lookup. m_bSearching turns that away.
    if (m_bSearching)
        return;
    const QString text = m_cxTextEdit_Find->text();
    if (text.trimmed().isEmpty()) {
        Dialogs::MessageBox(this, Dialogs::AppCaption(), U("Введите название книги или ISBN!"), Dialogs::Icon::Warning);
        return;
    }
    TfrmEditBookSearchResult* results = (m_host ? m_host->EditBookResultWindow() : nullptr);
    SWebSourceSearchSetup* const setup = DataOf(m_host).searchSetup;
    if (!results || !setup)
        return;
    m_bSearching = true;
    int r = QDialog::Rejected;
    try {
        // The refill result window is shared between cards. Its columns are rebuilt for each
        // lookup, and the new worker is handed to it.
        results->CreateResultColumns();
        auto* t = new TThreadBookWebSearch(true);
        t->m_pDll->m_sSearchText = text;
        t->m_pDll->m_iSearchType = stTitle;
        t->m_pDll->m_pSearchSetup = setup;
        t->m_pDll->m_pThread = t;
        results->m_pSearchThread = t;
        t->Start();
        r = Dialogs::ExecModal(results);
    } catch (const std::exception& e) {
        m_bSearching = false;
        Dialogs::ShowException(e);
        return;
    }
    m_bSearching = false;
    // Only a refill that was written closes the step with Accepted. Otherwise the step stays open
    // for another lookup, a skip or a close.
    if (r == QDialog::Accepted) {
        ScrollMainGridToCurrent(m_host);
        done(QDialog::Accepted);
    }
}

void RunBatchByIsbnUnattended(CatalogueOperations& ops, LookupHost* host)
{
    try {
        std::unique_ptr<TfrmAutoSearchBooksInWeb_ByISBN> w(new TfrmAutoSearchBooksInWeb_ByISBN);
        w->SetCatalogueOperations(&ops);
        w->SetHost(host);
        // The zero-delay timer fires once the modal loop of LoadBooks is running, so Start runs
        // inside the open window as if it had been clicked. Its exceptions are shown in a dialog.
        QTimer::singleShot(0, w.get(), [p = w.get()] {
            try {
                p->m_cxButton_StartClick();
            } catch (const std::exception& e) {
                Dialogs::ShowException(e);
            }
        });
        // Returns when the window closes after the run. The unique_ptr then deletes the window.
        w->LoadBooks();
    } catch (const std::exception& e) {
        Dialogs::ShowException(e);
    }
}

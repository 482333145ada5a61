/*
 * The result windows of a web book lookup: StartAddBookLookup rebuilds the result columns, hands a
 * started worker to m_pSearchThread and shows the window modally, and the worker is stopped and
 * freed when the window is destroyed. m_Timer_ShowFormTimer runs the poll loop, which turns each
 * found record into a grid row through AddResultRow. When the loop ends, the buttons and the
 * nothing-found panel are set by the outcome. Next or a double click opens the card editor on the
 * focused row, and OK there closes this window with OK. The refill variant keeps the same widgets
 * but uses its own mode and layout file, and its buttons lead back to the per-card step window
 * instead of the add-book wizard.
 */
#include "lookup/Unit_frmAddBookSearchResult.h"

#include "ops/BookFieldKinds.h"
#include "platform/core/AppPaths.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EditRepositoryItem.h"
#include "platform/ui/GridDataSource.h"
#include "platform/ui/GridTableView.h"
#include "platform/ui/LayoutStore.h"
#include "lookup/LookupHost.h"
#include "platform/core/Thread.h"
#include "lookup/Unit_AddBookToWishList.h"
#include "lookup/Unit_frmAddBookMaster.h"
#include "lookup/Unit_frmAutoSearchBooksInWeb.h"
#include "engine/Unit_thThreadBookWebSearch.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


namespace {

// Joins the data subfolder of programDir to the name, or of the program's own folder when
// programDir is empty; for example, "/opt/app" and "f_addbooksearchresult.ini" give
// "/opt/app/data/f_addbooksearchresult.ini".
QString DataFile(const QString& programDir, const QString& name)
{
    const QString dir = !programDir.isEmpty() ? programDir : AppPaths::ProgramDir();
    return QDir(dir).filePath(QStringLiteral("data/") + name);
}

// Names the result view and prefixes its column names: a field column is kViewName plus the field
// name, and a placeholder column is kViewName plus "_column" and its zero-based position.
const QString kViewName = QStringLiteral("m_cxGrid_ResultTableView1");

} // namespace

TfrmAddBookSearchResult::TfrmAddBookSearchResult(QWidget* owner, const QString& programDir)
    : TSearchResultDialog(owner), m_strProgramDir(programDir)
{
    setObjectName(QStringLiteral("frmAddBookSearchResult"));
    setWindowTitle(QStringLiteral("Поиск описания книги в интернете"));
    resize(1016, 550);

    auto* root = new QVBoxLayout(this);
    cxLabel1 = new QLabel(QStringLiteral("Выберите один из результатов поиска:"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    root->addWidget(cxLabel1);

    m_cxGrid_Result = new QWidget(this);
    m_cxGrid_Result->setObjectName(QStringLiteral("m_cxGrid_Result"));
    auto* gridLayout = new QVBoxLayout(m_cxGrid_Result);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    m_cxGrid_ResultTableView1 = new GridTableView(kViewName, m_cxGrid_Result);
    gridLayout->addWidget(m_cxGrid_ResultTableView1);
    auto* source = new GridMemorySource({}, m_cxGrid_ResultTableView1);
    source->setObjectName(QStringLiteral("m_ResultSource"));
    m_cxGrid_ResultTableView1->SetDataSource(source);
    m_cxGrid_ResultTableView1->SetFilterBoxVisible(false);
    m_cxGrid_ResultTableView1->SetGroupBoxVisible(false);
    m_cxGrid_ResultTableView1->SetDataRowHeight(0);
    root->addWidget(m_cxGrid_Result, 1);

    m_Panel_NothingFind = new QWidget(this);
    m_Panel_NothingFind->setObjectName(QStringLiteral("m_Panel_NothingFind"));
    auto* np = new QVBoxLayout(m_Panel_NothingFind);
    auto* l1 = new QLabel(QStringLiteral("К сожалению по вашему запросу ничего не найдено :("), m_Panel_NothingFind);
    auto* l2 = new QLabel(QStringLiteral("Попробуйте его изменить или введите данные о книге в ручную"), m_Panel_NothingFind);
    l1->setAlignment(Qt::AlignCenter);
    l2->setAlignment(Qt::AlignCenter);
    np->addWidget(l1);
    np->addWidget(l2);
    auto* nb = new QHBoxLayout;
    m_cxButton_SearchByName = new QPushButton(QStringLiteral("Поиск книги по названию"), m_Panel_NothingFind);
    m_cxButton_SearchByName->setObjectName(QStringLiteral("m_cxButton_SearchByName"));
    m_cxButton_SearchByISBN = new QPushButton(QStringLiteral("Поиск книги по ISBN"), m_Panel_NothingFind);
    m_cxButton_SearchByISBN->setObjectName(QStringLiteral("m_cxButton_SearchByISBN"));
    m_cxButton_AddByManual = new QPushButton(QStringLiteral("Добавить книгу вручную"), m_Panel_NothingFind);
    m_cxButton_AddByManual->setObjectName(QStringLiteral("m_cxButton_AddByManual"));
    nb->addStretch();
    nb->addWidget(m_cxButton_SearchByName);
    nb->addWidget(m_cxButton_SearchByISBN);
    nb->addWidget(m_cxButton_AddByManual);
    nb->addStretch();
    np->addLayout(nb);
    // Hidden until a finished lookup finds nothing or cannot connect.
    m_Panel_NothingFind->hide();
    root->addWidget(m_Panel_NothingFind, 0, Qt::AlignHCenter);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CreateProgressBar(), 1);
    m_cxButton_ShowMoreResults = new QPushButton(QStringLiteral("Показать еще..."), this);
    m_cxButton_ShowMoreResults->setObjectName(QStringLiteral("m_cxButton_ShowMoreResults"));
    m_cxButton_Prev = new QPushButton(QStringLiteral("<< Назад"), this);
    m_cxButton_Prev->setObjectName(QStringLiteral("m_cxButton_Prev"));
    m_cxButton_Next = new QPushButton(QStringLiteral("Далее >>"), this);
    m_cxButton_Next->setObjectName(QStringLiteral("m_cxButton_Next"));
    // Without auto-default, Enter in the dialog does not press Next, Prev or Show more.
    m_cxButton_Next->setAutoDefault(false);
    m_cxButton_Prev->setAutoDefault(false);
    m_cxButton_ShowMoreResults->setAutoDefault(false);
    bottom->addWidget(m_cxButton_ShowMoreResults);
    bottom->addWidget(m_cxButton_Prev);
    bottom->addWidget(m_cxButton_Next);
    root->addLayout(bottom);

    m_Timer_ShowForm = new QTimer(this);
    m_Timer_ShowForm->setObjectName(QStringLiteral("m_Timer_ShowForm"));
    // The handler stops the timer at once, so the repeating 1 ms timer fires only once per start
    // and just defers the poll loop to the event loop.
    m_Timer_ShowForm->setInterval(1);
    m_Timer_ShowForm->setSingleShot(false);

    cxPropertiesStore1 = new LayoutStore(QStringLiteral("cxPropertiesStore1"), this);

    m_PopupMenu_GridResult = new QMenu(this);
    m_PopupMenu_GridResult->setObjectName(QStringLiteral("m_PopupMenu_GridResult"));
    m_MenuItem_AddBookToWishList = m_PopupMenu_GridResult->addAction(QStringLiteral("Добавить книгу в список желаний"));
    m_MenuItem_AddBookToWishList->setObjectName(QStringLiteral("m_MenuItem_AddBookToWishList"));
    m_cxGrid_ResultTableView1->SetPopupMenu(m_PopupMenu_GridResult);

    connect(m_Timer_ShowForm, &QTimer::timeout, this, [this] { m_Timer_ShowFormTimer(); });
    connect(m_cxButton_Prev, &QPushButton::clicked, this, [this] { m_cxButton_PrevClick(); });
    connect(m_cxButton_Next, &QPushButton::clicked, this, [this] { m_cxButton_NextClick(); });
    connect(m_cxButton_ShowMoreResults, &QPushButton::clicked, this, [this] { m_cxButton_ShowMoreResultsClick(); });
    connect(m_cxButton_SearchByName, &QPushButton::clicked, this, [this] { m_cxButton_SearchByNameClick(); });
    connect(m_cxButton_SearchByISBN, &QPushButton::clicked, this, [this] { m_cxButton_SearchByISBNClick(); });
    connect(m_cxButton_AddByManual, &QPushButton::clicked, this, [this] { m_cxButton_AddByManualClick(); });
    connect(m_cxGrid_ResultTableView1, &GridTableView::cellDoubleClicked, this,
            [this](int rec, Qt::MouseButton b) { m_cxGrid_ResultTableView1CellDblClick(rec, b); });
    connect(m_PopupMenu_GridResult, &QMenu::aboutToShow, this, [this] { m_PopupMenu_GridResultPopup(); });
    connect(m_MenuItem_AddBookToWishList, &QAction::triggered, this, [this] { m_MenuItem_AddBookToWishListClick(); });

    // Form's place and size, and the row height; the column widths are registered as they are made.
    cxPropertiesStore1->Register(this, {QStringLiteral("Height"), QStringLiteral("Left"), QStringLiteral("Top"),
                                        QStringLiteral("Width"), QStringLiteral("WindowState")});
    cxPropertiesStore1->Register(m_cxGrid_ResultTableView1, {QStringLiteral("OptionsView.DataRowHeight")});

    setWindowState(windowState() | Qt::WindowMaximized);
    // The qualified call runs the base's setup. A refill window's constructor then runs its own
    // FormCreate, which replaces the mode and the layout file.
    TfrmAddBookSearchResult::FormCreate();
}

TfrmAddBookSearchResult::~TfrmAddBookSearchResult()
{
    // The timer is stopped before the worker is freed, so no queued poll can start on a worker
    // that is being torn down.
    m_Timer_ShowForm->stop();
    if (m_pSearchThread)
        TThreadBookWebSearch::StopAndFree(m_pSearchThread);
    // m_bDestroyed makes sure FormDestroy, and with it the layout write, runs at most once for
    // this object.
    if (!m_bDestroyed) {
        m_bDestroyed = true;
        TfrmAddBookSearchResult::FormDestroy();
    }
}

void TfrmAddBookSearchResult::SetHost(LookupHost* host)
{
    m_host = host;
    // With a null host the view keeps its own styles.
    if (m_host)
        m_host->ApplyBookGridStyles(m_cxGrid_ResultTableView1);
}

void TfrmAddBookSearchResult::SetLayoutFile(const QString& fileName)
{
    cxPropertiesStore1->SetFileName(DataFile(m_strProgramDir, fileName));
}

// Each window starts in rfmNewBook mode with its layout not yet restored, so the first
// CreateResultColumns applies the layout file.
void TfrmAddBookSearchResult::FormCreate()
{
    m_iFormMode = rfmNewBook;
    m_bLayoutRestored = false;
    SetLayoutFile(QStringLiteral("f_addbooksearchresult.ini"));
}

void TfrmAddBookSearchResult::FormDestroy()
{
    // Nothing is written in a run that showed no lookup in this window.
    if (m_bLayoutRestored)
        cxPropertiesStore1->Store();
}

int TfrmAddBookSearchResult::ResultColumnIndex(const QString& fieldName) const
{
    // Result column k shows the field of main column k, so the main window's index addresses
    // the field here too; a column this view does not have (the main view changed since the
    // columns were built) counts as none.
    const int c = m_host ? m_host->GetBookColumnIndex(fieldName) : -1;
    if (c < 0 || c >= m_cxGrid_ResultTableView1->ColumnCount())
        return -1;
    return c;
}

void TfrmAddBookSearchResult::CreateResultColumns()
{
    GridTableView* v = m_cxGrid_ResultTableView1;
    auto* source = static_cast<GridMemorySource*>(v->DataSource());
    // The widths are saved by column tag before the columns are cleared. A rebuild in the same run
    // then gives back the widths the user left, because the columns are matched by tag and not by
    // object.
    for (int i = 0; i < v->ColumnCount(); ++i)
        m_mapColumnWidths[v->Column(i)->Tag()] = v->Column(i)->Width();

    v->BeginUpdate();
    for (int i = 0; i < v->ColumnCount(); ++i)
        cxPropertiesStore1->Unregister(v->Column(i));
    v->ClearColumns();
    // The source's fields are rebuilt below in the same order as the field columns, so each
    // column's data field has a matching source field.
    source->SetFields({});

    GridTableView* main = m_host ? m_host->BookView() : nullptr;
    if (main) {
        int position = 0;
        for (GridColumn* mc : main->ColumnsInPositionOrder()) {
            const int tag = mc->Tag();
            // The position counts up before use, so the placeholder for the third main column gets
            // the name suffix "_column2".
            ++position;
            const MBookField* f = m_host->BookFieldOfTag(tag);
            if (!f) {
                // A main column without a field still takes its place here (hidden, empty), so that
                // result column k stays main column k and the found values land in their own columns.
                GridColumn* c = v->CreateColumn(kViewName + QStringLiteral("_column") + QString::number(position - 1));
                c->SetTag(tag);
                c->SetCaption(mc->Caption());
                c->SetVisible(false);
                c->Filtering = false;
                c->Grouping = false;
                c->Moving = false;
                c->Sorting = false;
                continue;
            }
            // Only columns that have a field add a source field, so placeholder columns have no
            // data field and AddResultRow skips them.
            source->AddField(f->field_name, BookFieldKind(f->field_type).value);
            GridColumn* c = v->CreateColumn(kViewName + f->field_name);
            c->SetTag(tag);
            c->SetDataField(f->field_name);
            c->SetCaption(f->field_caption);
            c->SetVisible(f->visible != 0);
            c->SetEditItem(m_host->GridItemForType(f->field_type));
            c->Filtering = false;
            c->Grouping = false;
            c->Moving = false;
            c->Sorting = false;
            cxPropertiesStore1->Register(c, {QStringLiteral("Width")});
            // On the first build the main view's widths are used, and Restore below then
            // overwrites them with the widths from the layout file. On later builds the widths
            // saved above are used.
            if (m_bLayoutRestored) {
                // A column new in this run (a field added meanwhile) keeps the main view's width:
                // a width of 0 would hide it from the user.
                if (!m_mapColumnWidths.contains(tag))
                    m_mapColumnWidths[tag] = mc->Width();
                c->SetWidth(m_mapColumnWidths.value(tag));
            } else {
                c->SetWidth(mc->Width());
            }
        }
    }
    v->EndUpdate();

    // The layout file is applied only once per window. Later rebuilds keep the widths from
    // m_mapColumnWidths instead of reading the file again.
    if (!m_bLayoutRestored) {
        cxPropertiesStore1->Restore();
        m_bLayoutRestored = true;
    }
}

void TfrmAddBookSearchResult::AddResultRow(const MRecord& record)
{
    GridTableView* v = m_cxGrid_ResultTableView1;
    auto* source = static_cast<GridMemorySource*>(v->DataSource());
    // The guard holds the view for the whole row, so the new row is filled in one update.
    GridUpdateGuard guard(v);
    const int row = source->AppendRow();
    // Each record key goes through ResultColumnIndex to a column position and then to that
    // column's source field. Keys with no column, null values and columns without a data field are
    // skipped.
    for (const auto& kv : record) {
        const int c = ResultColumnIndex(kv.first);
        if (c < 0 || !kv.second)
            continue;
        GridColumn* col = v->ColumnAtPosition(c);
        if (col && col->FieldIndex() >= 0)
            source->SetValue(row, col->FieldIndex(), *kv.second);
    }
}

void TfrmAddBookSearchResult::m_Timer_ShowFormTimer()
{
    m_Timer_ShowForm->stop();
    // m_bPolling guards against a second poll loop starting while one is already running.
    if (m_bPolling)
        return;
    SetMarquee(true);
    SetProgressText(QStringLiteral("Идет поиск книги в интернете..."));
    m_cxButton_Next->setEnabled(false);
    m_cxButton_Prev->setEnabled(false);
    m_cxButton_ShowMoreResults->hide();
    m_Panel_NothingFind->hide();
    m_cxGrid_ResultTableView1->setFocus();
    // With no worker the window stays in its searching state with Next and Prev disabled.
    if (!m_pSearchThread)
        return;

    MParserDll* dll = m_pSearchThread->m_pDll;
    int R = 0;
    // When RunPollLoop returns false the rest is skipped, and the buttons stay as set above.
    if (!RunPollLoop([this](MRecord& r) { AddResultRow(r); }, R, m_cxButton_ShowMoreResults,
                     [this] { return m_cxGrid_ResultTableView1->RecordCount(); }))
        return;

    if (dll->m_bConnected) {
        // An R of 0 after a connected lookup shows the nothing-found panel, and Next stays
        // disabled.
        if (R == 0) {
            m_Panel_NothingFind->show();
        } else {
            // With no row focused, the first row gets the focus, so Next and a double click have a
            // row to open.
            if (m_cxGrid_ResultTableView1->FocusedRecordIndex() < 0)
                m_cxGrid_ResultTableView1->SetFocusedRecordIndex(0);
            m_cxButton_Next->setEnabled(true);
        }
    } else {
        WarnNotConnected();
        m_cxButton_Next->setEnabled(false);
        m_Panel_NothingFind->show();
    }
    // Prev is enabled after every completed loop, whether connected or not.
    m_cxButton_Prev->setEnabled(true);

    // A close asked for while the loop ran takes effect now.
    FinishPendingClose();
}

void TfrmAddBookSearchResult::m_cxButton_PrevClick()
{
    done(QDialog::Rejected);
}

void TfrmAddBookSearchResult::m_cxButton_NextClick()
{
    ShowBookCard();
}

void TfrmAddBookSearchResult::m_cxButton_ShowMoreResultsClick()
{
    if (!m_pSearchThread || m_bPolling)
        return;
    // The worker empties the list and counter itself, and only while idle.
    m_pSearchThread->ShowMore();
    FormShow();
}

void TfrmAddBookSearchResult::m_cxGrid_ResultTableView1CellDblClick(int, Qt::MouseButton button)
{
    // Next is enabled only after a connected lookup that found rows, so double clicks while
    // polling or after an empty lookup do nothing.
    if (button != Qt::LeftButton || !m_cxButton_Next->isEnabled())
        return;
    ShowBookCard();
}

void TfrmAddBookSearchResult::m_PopupMenu_GridResultPopup()
{
    const bool focused = m_cxGrid_ResultTableView1->FocusedRecordIndex() >= 0;
    // The wish-list entry needs a focused row, a worker that reports idle and no poll loop
    // running.
    const bool idle = m_pSearchThread && m_pSearchThread->m_bIdle.load() && !m_bPolling;
    m_MenuItem_AddBookToWishList->setEnabled(focused && idle);
}

void TfrmAddBookSearchResult::m_MenuItem_AddBookToWishListClick()
{
    GridTableView* v = m_cxGrid_ResultTableView1;
    const int r = v->FocusedRecordIndex();
    if (r < 0)
        return;
    // Each of the 19 names gets an entry in values. A name the result view has no column for is
    // sent as a null QVariant.
    static const char* const kNames[] = {"cover", "name", "author", "content", "annotation", "tags", "auth_collection",
                                         "publisher", "series", "language", "isbn", "pages", "format", "circulation",
                                         "pereplet", "price", "currency", "year", "url_description"};
    WishValues values;
    for (const char* n : kNames) {
        const QString name = QString::fromLatin1(n);
        const int c = ResultColumnIndex(name);
        QVariant val;
        if (c >= 0)
            val = v->Value(r, v->ColumnAtPosition(c));
        values[name] = val;
    }
    // Without catalogue operations the click does nothing.
    if (m_ops)
        AddBookToWishList(*m_ops, values, true);
}

void TfrmAddBookSearchResult::GoToWizardPage(int page)
{
    // The window closes with Rejected even when the host has no wizard.
    if (TfrmAddBookMaster* wizard = (m_host ? m_host->AddBookWizard() : nullptr))
        wizard->ShowPage(page);
    done(QDialog::Rejected);
}

// Page 0 is used by search by title, page 1 by search by ISBN and page 2 by manual entry.
void TfrmAddBookSearchResult::m_cxButton_SearchByNameClick() { GoToWizardPage(0); }
void TfrmAddBookSearchResult::m_cxButton_SearchByISBNClick() { GoToWizardPage(1); }
void TfrmAddBookSearchResult::m_cxButton_AddByManualClick() { GoToWizardPage(2); }

void TfrmAddBookSearchResult::ShowBookCard()
{
    // The window stays open when the host is missing or the card editor returns false, so the user
    // can choose another row.
    if (m_host && m_host->OpenFoundBookCard(m_cxGrid_ResultTableView1, EResultFormMode(m_iFormMode)))
        done(QDialog::Accepted);
}

// --- The edit window ---

TfrmEditBookSearchResult::TfrmEditBookSearchResult(QWidget* owner, const QString& programDir)
    : TfrmAddBookSearchResult(owner, programDir)
{
    setObjectName(QStringLiteral("frmEditBookSearchResult"));
    setWindowTitle(QStringLiteral("Полуавтоматический поиск описания книги в интернете"));
    // The base constructor has already run the base FormCreate. This call switches to
    // rfmRefillBook and the refill layout file.
    TfrmEditBookSearchResult::FormCreate();
}

TfrmEditBookSearchResult::~TfrmEditBookSearchResult()
{
    // The worker is stopped here, before the base destructor runs its own stop and FormDestroy.
    if (m_pSearchThread)
        TThreadBookWebSearch::StopAndFree(m_pSearchThread);
    TfrmEditBookSearchResult::FormDestroy();
}

void TfrmEditBookSearchResult::FormCreate()
{
    m_iFormMode = rfmRefillBook;
    m_bLayoutRestored = false;
    SetLayoutFile(QStringLiteral("f_editbooksearchresult.ini"));
}

void TfrmEditBookSearchResult::FormDestroy()
{
    if (m_bLayoutRestored)
        cxPropertiesStore1->Store();
    // The base's destructor must not write the same file again.
    m_bLayoutRestored = false;
}

void TfrmEditBookSearchResult::ShowBookCard()
{
    // Same as the base but dispatched through the refill window, and it passes rfmRefillBook as
    // the mode.
    if (m_host && m_host->OpenFoundBookCard(m_cxGrid_ResultTableView1, EResultFormMode(m_iFormMode)))
        done(QDialog::Accepted);
}

// For example, search by title copies the step window's "Название" value into its find box. The
// Rejected close leaves that step window open, so its start button can run a new lookup.
void TfrmEditBookSearchResult::TakeStepValue(const QString& rowName)
{
    // The per-card step of the batch completion lies beneath this window.
    if (TfrmAutoSearchBooksInWeb_ByName2* step = (m_host ? m_host->BatchStepWindow() : nullptr))
        step->SetFindText(step->Value(rowName));
    done(QDialog::Rejected);
}

void TfrmEditBookSearchResult::m_cxButton_SearchByNameClick() { TakeStepValue(QStringLiteral("Название")); }
void TfrmEditBookSearchResult::m_cxButton_SearchByISBNClick() { TakeStepValue(QStringLiteral("ISBN")); }

void TfrmEditBookSearchResult::m_cxButton_AddByManualClick()
{
    // OK in the manual card closes this window with Accepted. The step window's start handler then
    // closes the step with Accepted, and the batch marks the card found.
    if (m_host && m_host->ShowEditBookCard(-1, true))
        done(QDialog::Accepted);
}

// --- The two add-book lookups ---

void StartAddBookLookup(TfrmAddBookSearchResult* results, const QString& query, int searchType)
{
    // Nothing happens and no window is shown when results is null or the host's catalogue has no
    // search setup.
    const SCatalogueData d = results ? DataOf(results->Host()) : SCatalogueData();
    if (!results || !d.searchSetup)
        return;
    // The columns are built before the worker starts, so the first record already finds its
    // columns.
    results->CreateResultColumns();
    auto* t = new TThreadBookWebSearch(true);
    t->m_pDll->m_sSearchText = query;
    t->m_pDll->m_iSearchType = searchType;
    t->m_pDll->m_pSearchSetup = d.searchSetup;
    // The worker keeps a back link through m_pThread. From here on, the result window owns the
    // worker.
    t->m_pDll->m_pThread = t;
    results->m_pSearchThread = t;
    t->Start();
    // Blocks until the result window closes.
    Dialogs::ExecModal(results);
}

void AddBookByISBN(TfrmAddBookSearchResult* results, const TfrmAddBookMaster* wizard)
{
    // Without a wizard the lookup still runs, with an empty query.
    StartAddBookLookup(results, wizard ? wizard->IsbnText() : QString(), stIsbn);
}

void AddBookByName(TfrmAddBookSearchResult* results, const TfrmAddBookMaster* wizard)
{
    StartAddBookLookup(results, wizard ? wizard->NameText() : QString(), stTitle);
}

// The main window's page "Карточки книг": its widgets and commands; the book card commands
// (edit, manual new card, delete), the add-book and lookup commands, the user's attributes.
#include "catalogue/BooksPage.h"

#include "catalogue/CardErrors.h"
#include "catalogue/EventHook.h"
#include "catalogue/PageLabels.h"
#include "catalogue/Unit_frmAddNewAttribut.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "catalogue/Unit_frmDeleteUserAttribut.h"
#include "catalogue/Unit_frmEdiitAtributsValues_forTypeList.h"
#include "lookup/Unit_frmAddBookMaster.h"
#include "lookup/Unit_frmAddBookSearchResult.h"
#include "lookup/Unit_frmAutoSearchBooksInWeb.h"
#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/DateText.h"
#include "platform/core/Errors.h"
#include "platform/core/SqlConnection.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ElidedLabel.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"
#include "shell/Unit_frmMsgDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

namespace {

// The quick-find prompt is both the placeholder and the box's real idle text.
// m_cxTextEdit_QuickFindPropertiesChange ignores text equal to it, so the prompt itself never
// becomes a filter.
const QString kQuickFindText = QStringLiteral("Быстрый поиск...");

// Brackets the filter edits of one scope with a single BeginUpdate/EndUpdate pair. The destructor
// runs EndUpdate even when a step inside the scope throws, so the filter is never left inside an
// update.
struct FilterUpdate
{
    GridFilter* f;
    explicit FilterUpdate(GridFilter* filter) : f(filter) { f->BeginUpdate(); }
    ~FilterUpdate() { f->EndUpdate(); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TBooksPage::TBooksPage(const SBooksPageParts& parts, QWidget* parent)
    : TGridPage(ptBooks, parts, parent), m_books(parts)
{
    setObjectName("cxTabSheet_Books");
    // The actions come first: CreateMenu adds them to the menu, and the grid handlers read their
    // enabled state.
    CreateActions();
    CreateMenu();
    // The grid, its view and the auto-width box are read from the page only after it is built
    // here.
    CreateTablePage(ptBooks, this);
    m_cxGrid_Book = Grid();
    m_cxGrid_BookDBTableView1 = View();
    m_cxCheckBox_ColumnAutoWidth = ColumnAutoWidthBox();
    SetupView();
    m_cxGrid_BookDBTableView1->SetHeaderHeight(40);
    SetupCompareHandlers();
    // This needs m_cxGrid_BookDBTableView1, fetched just above, because it connects to the view's
    // groupingChanged. It also dereferences the quick-find box and label.
    CreateQuickFind();
    m_cxGrid_BookDBTableView1->SetEmptyText("<База данных пуста - добавьте карточки книг>");
    // The double-click is passed on with its record and button. The handler edits only on a left
    // click.
    connect(m_cxGrid_BookDBTableView1, &GridTableView::cellDoubleClicked, this,
            [this](int rec, Qt::MouseButton b) { m_cxGrid_BookDBTableView1CellDblClick(rec, b); });
    connect(m_cxGrid_BookDBTableView1, &GridTableView::keyPressed, this,
            [this](QKeyEvent* e) { m_cxGrid_BookDBTableView1KeyPress(e); });
    connect(m_cxGrid_BookDBTableView1, &GridTableView::mouseEntered, this,
            [this] { m_cxGrid_BookDBTableView1MouseEnter(); });
    SetupLending();
}

TBooksPage::~TBooksPage() = default;

void TBooksPage::BooksChanged(const SRowsChange& change)
{
    // The base class handles the change first. The row its card saved is shown only after that.
    TGridPage::BooksChanged(change);
    ShowRowSavedByCard(change);
}

void TBooksPage::RefreshActions()
{
    // This reuses the menu's aboutToShow handler to recompute the enabled state with no menu open.
    // The handler ignores its sender, so null is accepted.
    PopupMenu_GridBookPopup(nullptr);
}

void TBooksPage::CreateActions()
{
    a_Action_EditBook = NewAction("a_Action_EditBook", "Изменить атрибуты книги");
    // Until the add-book wizard exists, adding a book opens the empty card directly.
    a_Action_AddBook = NewAction("a_Action_AddBook", "Добавить новую книгу в Базу Данных");
    a_Action_DeleteBook = NewAction("a_Action_DeleteBook", "Удалить книгу");
    // These three have no text and are not put in this page's menu. The lookup windows get the
    // ISBN and name actions through AddBookByIsbnAction and AddBookByNameAction.
    a_Action_AddBook_ByManual = NewAction("a_Action_AddBook_ByManual", QString());
    a_Action_AddBook_ByISBN = NewAction("a_Action_AddBook_ByISBN", QString());
    a_Action_AddBook_ByName = NewAction("a_Action_AddBook_ByName", QString());
    a_Action_GiveBook = NewAction("a_Action_GiveBook", "Дать книгу почитать");
    a_Action_ReturnBook = NewAction("a_Action_ReturnBook", "Вернуть ранее отданную книгу");
    a_Action_AddNewBookAttribut = NewAction("a_Action_AddNewBookAttribut", "Добавить СВОЙ атрибут для книг");
    a_Action_DeleteBookAttribut = NewAction("a_Action_DeleteBookAttribut", "Удалить СВОЙ атрибут для книг");
    a_Action_EdiitAtributsValues_forTypeList = NewAction(
        "a_Action_EdiitAtributsValues_forTypeList", "Редактировать значения атрибутов с типом «Список»");
    a_Action_FindBookInDB = NewAction("a_Action_FindBookInDB", "Поиск карточек книг в Базе Данных");
    a_Action_GiveListMyBooksToFriend = NewAction("a_Action_GiveListMyBooksToFriend", "Передать другу список моих книг");
    a_Action_UpdateBookFromWeb = NewAction("a_Action_UpdateBookFromWeb", "Найти описание этой книги в интернете");
    a_Action_GoToBookHistory = NewAction("a_Action_GoToBookHistory", "Посмотреть историю перемещения книги");
    a_Action_Filter_NoReturnedBooks =
        NewAction("a_Action_Filter_NoReturnedBooks", "Показать книги с истекшим сроком возврата");
    a_Action_Filter_TodayReturnedBooks =
        NewAction("a_Action_Filter_TodayReturnedBooks", "Показать книги которые должны вернуть сегодня");
    a_Action_Filter_ShowAllBooks = NewAction("a_Action_Filter_ShowAllBooks", "Показать все книги");

    connect(a_Action_EditBook, &QAction::triggered, this, [this] { a_Action_EditBookExecute(); });
    connect(a_Action_AddBook_ByManual, &QAction::triggered, this, [this] { a_Action_AddBook_ByManualExecute(); });
    connect(a_Action_DeleteBook, &QAction::triggered, this, [this] { a_Action_DeleteBookExecute(); });
    connect(a_Action_AddBook, &QAction::triggered, this, [this] { a_Action_AddBookExecute(); });
    connect(a_Action_AddBook_ByISBN, &QAction::triggered, this, [this] { a_Action_AddBook_ByISBNExecute(); });
    connect(a_Action_AddBook_ByName, &QAction::triggered, this, [this] { a_Action_AddBook_ByNameExecute(); });
    connect(a_Action_GoToBookHistory, &QAction::triggered, this, [this] { a_Action_GoToBookHistoryExecute(); });
    connect(a_Action_UpdateBookFromWeb, &QAction::triggered, this,
            GuardedSlot(this, &TBooksPage::a_Action_UpdateBookFromWebExecute));
    connect(a_Action_AddNewBookAttribut, &QAction::triggered, this, [this] { a_Action_AddNewBookAttributExecute(); });
    connect(a_Action_DeleteBookAttribut, &QAction::triggered, this, [this] { a_Action_DeleteBookAttributExecute(); });
    connect(a_Action_EdiitAtributsValues_forTypeList, &QAction::triggered, this,
            [this] { a_Action_EdiitAtributsValues_forTypeListExecute(); });
    connect(a_Action_FindBookInDB, &QAction::triggered, this, [this] { ShowFindWindow(); });
}

void TBooksPage::CreateMenu()
{
    PopupMenu_GridBook = new QMenu(this);
    PopupMenu_GridBook->setObjectName("PopupMenu_GridBook");
    PopupMenu_GridBook->addAction(a_Action_FindBookInDB);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_AddBook);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_UpdateBookFromWeb);
    PopupMenu_GridBook->addAction(a_Action_EditBook);
    PopupMenu_GridBook->addAction(a_Action_DeleteBook);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_GiveBook);
    PopupMenu_GridBook->addAction(a_Action_ReturnBook);
    PopupMenu_GridBook->addAction(a_Action_GiveListMyBooksToFriend);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_Filter_NoReturnedBooks);
    PopupMenu_GridBook->addAction(a_Action_Filter_TodayReturnedBooks);
    PopupMenu_GridBook->addAction(a_Action_Filter_ShowAllBooks);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_AddNewBookAttribut);
    PopupMenu_GridBook->addAction(a_Action_DeleteBookAttribut);
    PopupMenu_GridBook->addAction(a_Action_EdiitAtributsValues_forTypeList);
    PopupMenu_GridBook->addSeparator();
    PopupMenu_GridBook->addAction(a_Action_GoToBookHistory);
    // The enabled state is recomputed each time the menu opens, so it matches the row that has the
    // focus at that moment.
    connect(PopupMenu_GridBook, &QMenu::aboutToShow, this, [this] { PopupMenu_GridBookPopup(PopupMenu_GridBook); });
}

QList<QPair<QAction*, QString>> TBooksPage::HeaderActions() const
{
    return {{a_Action_FindBookInDB, "m_cxButton_FindBook"}, {a_Action_AddBook, "m_cxButton_AddBook"}};
}

void TBooksPage::AddPageTools(QHBoxLayout* tools)
{
    QWidget* page = this;
    tools->addWidget(NewLabel("m_cxLabel_Sort", "Сортировать по:", page));
    m_cxComboBox_Sort = new QComboBox(page);
    m_cxComboBox_Sort->setObjectName("m_cxComboBox_Sort");
    m_cxComboBox_Sort->setMinimumWidth(140);
    // Attribute captions are the user's: a long one must not widen the row.
    m_cxComboBox_Sort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With AdjustToMinimumContentsLengthWithIcon the box is sized for 14 characters plus an icon,
    // not for its longest item.
    m_cxComboBox_Sort->setMinimumContentsLength(14);
    tools->addWidget(m_cxComboBox_Sort);
    tools->addWidget(NewLabel("m_cxLabel_Group", "Группировать по:", page));
    m_cxComboBox_Group = new QComboBox(page);
    m_cxComboBox_Group->setObjectName("m_cxComboBox_Group");
    m_cxComboBox_Group->setMinimumWidth(140);
    m_cxComboBox_Group->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cxComboBox_Group->setMinimumContentsLength(14);
    tools->addWidget(m_cxComboBox_Group);
    connect(m_cxComboBox_Sort, &QComboBox::currentIndexChanged, this, [this] { m_cxComboBox_SortPropertiesChange(); });
    connect(m_cxComboBox_Group, &QComboBox::currentIndexChanged, this, [this] { m_cxComboBox_GroupPropertiesChange(); });
    // This label later shows the caption of the quick-find column, which SetupQuickFind sets;
    // clicking it opens the group list.
    m_cxLabel_QuickFind = new ElidedLabel("Быстрый поиск:", page);
    m_cxLabel_QuickFind->setObjectName("m_cxLabel_QuickFind");
    tools->addWidget(m_cxLabel_QuickFind);
    m_cxTextEdit_QuickFind = new QLineEdit(page);
    m_cxTextEdit_QuickFind->setObjectName("m_cxTextEdit_QuickFind");
    // The box stays disabled until CreateQuickFind enables it and gives it the prompt.
    m_cxTextEdit_QuickFind->setEnabled(false);
    m_cxTextEdit_QuickFind->setMinimumWidth(140);
    tools->addWidget(m_cxTextEdit_QuickFind);
}

// ---------------------------------------------------------------------------------------------
// Enabled state of the actions

void TBooksPage::PopupMenu_GridBookPopup(QObject*)
{
    ClientDataSet* books = m_books.books;
    // The grid counts as empty when the view shows no records or the data set is missing or empty.
    // Only the actions on books are switched off then; adding books, attributes and the filters
    // keep their state.
    if (m_cxGrid_BookDBTableView1->RecordCount() == 0 || !books || books->IsEmpty()) {
        for (QAction* a : {a_Action_FindBookInDB, a_Action_UpdateBookFromWeb, a_Action_EditBook, a_Action_DeleteBook,
                           a_Action_GiveBook, a_Action_ReturnBook, a_Action_GiveListMyBooksToFriend,
                           a_Action_GoToBookHistory})
            SetActionEnabled(a, false);
        return;
    }
    // Give and Return are left out of this list: they are set below from the focused row's
    // place_storage2.
    for (QAction* a : {a_Action_FindBookInDB, a_Action_UpdateBookFromWeb, a_Action_EditBook, a_Action_DeleteBook,
                       a_Action_GiveListMyBooksToFriend, a_Action_GoToBookHistory})
        SetActionEnabled(a, true);
    if (m_cxGrid_BookDBTableView1->IsFocusedGroupRow()) {
        // A group row stands for no book (the data set stays on some hidden one): the actions on
        // one book wait until a book row has the focus.
        for (QAction* a : {a_Action_UpdateBookFromWeb, a_Action_EditBook, a_Action_DeleteBook, a_Action_GiveBook,
                           a_Action_ReturnBook, a_Action_GoToBookHistory})
            SetActionEnabled(a, false);
        return;
    }
    try {
        // An empty place_storage2 counts as a book at home. For example, an empty value enables
        // Give and disables Return; any other value swaps the two.
        const bool atHome = books->FieldByName(QStringLiteral("place_storage2")).AsString().isEmpty();
        SetActionEnabled(a_Action_GiveBook, atHome);
        SetActionEnabled(a_Action_ReturnBook, !atHome);
    } catch (...) {
        // If reading the field throws, the page falls back to offering Give only.
        SetActionEnabled(a_Action_GiveBook, true);
        SetActionEnabled(a_Action_ReturnBook, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Grid handlers

void TBooksPage::ResetFilter()
{
    TGridPage::ResetFilter();
    // The box may not exist yet, so it is checked for null. Signals are blocked so that restoring
    // the prompt does not start the quick-find timer.
    if (m_cxTextEdit_QuickFind) {
        QSignalBlocker b(m_cxTextEdit_QuickFind);
        m_cxTextEdit_QuickFind->setText(QStringLiteral("Быстрый поиск..."));
    }
}

void TBooksPage::m_cxGrid_BookDBTableView1CellDblClick(int, Qt::MouseButton button)
{
    // Edit's enabled state is the one PopupMenu_GridBookPopup last set. So after that has run, a
    // double-click on an empty grid or a group row edits nothing.
    if (button == Qt::LeftButton && a_Action_EditBook->isEnabled())
        a_Action_EditBook->trigger();
}

void TBooksPage::m_cxGrid_BookDBTableView1KeyPress(QKeyEvent* e)
{
    // Qt reports the main Enter key as Key_Return and the keypad key as Key_Enter, so both are
    // accepted.
    if (e && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && a_Action_EditBook->isEnabled())
        a_Action_EditBook->trigger();
}

void TBooksPage::m_cxGrid_BookDBTableView1MouseEnter()
{
    QWidget* f = QApplication::focusWidget();
    // Hovering over the grid moves the keyboard focus to it. The exception is when the user is in
    // the sort list, the group list (or a widget inside them) or the quick-find box, so typing
    // there is not cut off.
    if (f && (f == m_cxComboBox_Sort || f == m_cxComboBox_Group || f == m_cxTextEdit_QuickFind ||
              m_cxComboBox_Sort->isAncestorOf(f) || m_cxComboBox_Group->isAncestorOf(f)))
        return;
    m_cxGrid_BookDBTableView1->Tree()->setFocus();
}

// The jump from a book to its history.
void TBooksPage::a_Action_GoToBookHistoryExecute()
{
    // Nothing happens while the find window is showing.
    if (FindWindowShowing())
        return;
    ClientDataSet* books = m_books.books;
    if (!books || books->IsEmpty())
        return;
    // The history view's filter is reset first, so the located row cannot be hidden by it.
    ResetViewFilter(ptHistory);
    const qint64 id = books->FieldByName(QStringLiteral("id")).AsInteger();
    // This moves the history data set to a row of the current book's id.
    m_books.history->Locate(QStringLiteral("book_id"), id);
    TGridPage* history = PageOfTag(ptHistory);
    m_parts.showPage(history);
    GridTableView* view = history->View();
    // The history page is shown, its focused row is expanded and scrolled to the top, then the
    // grid takes the focus.
    view->ExpandFocused(true);
    view->ScrollFocusedToTop();
    view->Tree()->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Add-book wizard and lookups

void TBooksPage::a_Action_AddBookExecute()
{
    Dialogs::ExecModal(m_books.addBookWizard());
}

void TBooksPage::a_Action_AddBook_ByISBNExecute()
{
    // madeAddBookWizard yields null when the wizard has not been made, so this lookup does not
    // create it.
    AddBookByISBN(m_books.addBookResultWindow(), m_books.madeAddBookWizard());
}

void TBooksPage::a_Action_AddBook_ByNameExecute()
{
    AddBookByName(m_books.addBookResultWindow(), m_books.madeAddBookWizard());
}

void TBooksPage::a_Action_UpdateBookFromWebExecute()
{
    ClientDataSet* ds = m_books.books;
    // Nothing is done without an open, non-empty data set that has a current record.
    if (!ds || !ds->Active() || ds->IsEmpty() || ds->RecNo() < 0)
        return;
    // This reads a field of the current record as text. A missing column, a null value or one that
    // does not convert all give an empty string, so the card is still filled.
    auto text = [ds](const char* field) {
        const int c = ds->FieldIndex(QString::fromLatin1(field));
        if (c < 0)
            return QString();
        const QVariant& v = ds->Value(ds->RecNo(), c);
        return v.isNull() || !v.canConvert<QString>() ? QString() : v.toString();
    };
    const int cId = ds->FieldIndex(QStringLiteral("id"));
    // With no id column the card gets id 0.
    const qint64 id = cId >= 0 ? ds->Value(ds->RecNo(), cId).toLongLong() : 0;
    TfrmAutoSearchBooksInWeb_ByName2* step = m_books.batchStepWindow();
    step->FillCard(id, text("name"), text("author"), text("isbn"));
    Dialogs::ExecModal(step);
}

// ---------------------------------------------------------------------------------------------
// The user's own attributes

void TBooksPage::a_Action_AddNewBookAttributExecute()
{
    try {
        // The dialog is fetched before the explanation is shown. If making it throws, the message
        // is skipped and the error is reported instead.
        TfrmAddNewAttribut* dialog = m_books.addAttributeDialog();
        Dialogs::ShowMessage(QStringLiteral(
            "Добавление нового атрибута позволяет Вам добавлять ко всем книгам свою информацию.\r\n\r\n"
            "Например, вы можете создать свой атрибут «Уже прочитал» с типом Логический (Да/Нет), и тогда в таблице "
            "появится новая колонка «Уже прочитал», и для каждой прочитанной книги Вы сможете поставить галочку.\r\n\r\n"
            "Или например, вы можете создать атрибут «Моя оценка» с типом Число, и тогда сможете в столбце «Моя "
            "оценка» оценивать книгу по 5, 10 или какой Вам вздумается бальной системе :) А потом выполнять "
            "сортировку/группировку по этому полю.\r\n"));
        Dialogs::ExecModal(dialog);
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

void TBooksPage::a_Action_DeleteBookAttributExecute()
{
    try {
        // This dialog runs through its own Execute rather than through Dialogs::ExecModal.
        m_books.deleteAttributeDialog()->Execute();
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

void TBooksPage::a_Action_EdiitAtributsValues_forTypeListExecute()
{
    try {
        Dialogs::ExecModal(m_books.listValueDialog());
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

// ---------------------------------------------------------------------------------------------
// Quick find

void TBooksPage::CreateQuickFind()
{
    // This enables the box that AddPageTools created disabled.
    m_cxTextEdit_QuickFind->setEnabled(true);
    m_cxTextEdit_QuickFind->setToolTip(QStringLiteral("Введите текст для быстрого поиска по атрибуту"));
    m_cxTextEdit_QuickFind->setPlaceholderText(kQuickFindText);
    // The prompt is also set as real text so that m_cxTextEdit_QuickFindFocusChanged can clear it
    // on focus-in and put it back on focus-out.
    m_cxTextEdit_QuickFind->setText(kQuickFindText);
    m_cxLabel_QuickFind->setToolTip(QStringLiteral("Выбор атрибута для быстрого поиска"));
    m_cxLabel_QuickFind->setCursor(Qt::PointingHandCursor);
    // The label's text stays empty until SetupQuickFind puts the column caption in it.
    m_cxLabel_QuickFind->setText(QString());

    // Keystrokes that arrive while the view rebuilds are merged into one search of the latest text.
    m_QuickFindTimer = new QTimer(this);
    m_QuickFindTimer->setObjectName(QStringLiteral("m_QuickFindTimer"));
    m_QuickFindTimer->setSingleShot(true);
    // A single-shot timer with interval 0 fires on the next pass of the event loop. Each
    // textChanged before then restarts it. For example, typing "a" then "b" during a rebuild
    // yields one search for "%ab%", not two.
    m_QuickFindTimer->setInterval(0);
    connect(m_QuickFindTimer, &QTimer::timeout, this, [this] { m_cxTextEdit_QuickFindPropertiesChange(); });
    connect(m_cxTextEdit_QuickFind, &QLineEdit::textChanged, this, [this] { m_QuickFindTimer->start(); });

    // Focus changes of the box swap the prompt in and out. A left-button release on the label
    // opens the group list and is consumed, so the label does not handle it too. Every other event
    // passes through.
    auto* hook = new EventHook(this, [this](QObject* o, QEvent* e) {
        if (o == m_cxTextEdit_QuickFind && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
            m_cxTextEdit_QuickFindFocusChanged(e->type() == QEvent::FocusIn);
        else if (o == m_cxLabel_QuickFind && e->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            m_cxLabel_QuickFindClick();
            return true;
        }
        return false;
    });
    hook->setObjectName(QStringLiteral("m_QuickFindHook"));
    m_cxTextEdit_QuickFind->installEventFilter(hook);
    m_cxLabel_QuickFind->installEventFilter(hook);
    m_EventHooks << hook;

    // When the grouping changes, the quick-find column follows the new first grouped column.
    connect(m_cxGrid_BookDBTableView1, &GridTableView::groupingChanged, this,
            [this] { m_cxGrid_BookDBTableView1DataControllerGroupingChanged(); });
}

GridColumn* TBooksPage::QuickFindColumn() const
{
    // The QPointer becomes null once the column is deleted, so callers must check for null.
    return m_QuickFindColumn.data();
}

void TBooksPage::SetQuickFindColumn(GridColumn* c)
{
    m_QuickFindColumn = c;
}

void TBooksPage::SetupQuickFind()
{
    GridTableView* v = m_cxGrid_BookDBTableView1;
    // The id column is the default, used when no column is grouped.
    m_QuickFindColumn = v->ColumnByField(QStringLiteral("id"));
    // This walks the columns in position order and takes the one at grouping level 0. For example,
    // with a grouping by author, then year, the author column is taken.
    for (GridColumn* c : v->ColumnsInPositionOrder())
        if (c->GroupIndex() == 0) {
            m_QuickFindColumn = v->ColumnByField(c->DataField());
            break;
        }
    // When there is neither an id column nor a grouped column, the label is left empty and typing
    // filters nothing.
    m_cxLabel_QuickFind->setText(m_QuickFindColumn ? m_QuickFindColumn->Caption() : QString());
    // The prompt is put back with signals blocked, so changing the column starts no search.
    QSignalBlocker b(m_cxTextEdit_QuickFind);
    m_cxTextEdit_QuickFind->setText(kQuickFindText);
}

void TBooksPage::m_cxGrid_BookDBTableView1DataControllerGroupingChanged()
{
    SetupQuickFind();
}

void TBooksPage::m_cxTextEdit_QuickFindPropertiesChange()
{
    // The timer is stopped because this method is public and can be called directly. Stopping it
    // keeps a pending timeout from running the same search a second time.
    if (m_QuickFindTimer)
        m_QuickFindTimer->stop();
    const QString text = m_cxTextEdit_QuickFind->text();
    if (text == kQuickFindText)
        return;
    GridTableView* v = m_cxGrid_BookDBTableView1;
    try {
        // An empty box clears the view's whole filter.
        if (text.isEmpty()) {
            v->Filter()->Clear();
            return;
        }
        GridColumn* c = m_QuickFindColumn.data();
        if (!c)
            return; // no column to search: typing filters nothing
        // The text is wrapped in % on both sides for the Like operator, so "ab" becomes "%ab%" and
        // matches values that contain ab anywhere.
        const QString pattern = '%' + text + '%';
        {
            // The filter is cleared and rebuilt inside one update bracket as a single Or group
            // with one item. The pattern is passed as both the value and its display text.
            FilterUpdate u(v->Filter());
            v->Filter()->Clear();
            v->Filter()->Root()->AddGroup(GridFilterBool::Or)->AddItem(c, GridFilterOperator::Like, pattern, pattern);
        }
        // The filter is switched on only after the bracket has closed, that is, after EndUpdate.
        v->Filter()->SetActive(true);
    } catch (const std::exception& e) {
        // Errors are reported; the filter is left as the failing step left it.
        ReportCardError(e);
    }
}

void TBooksPage::m_cxTextEdit_QuickFindFocusChanged(bool focused)
{
    // Signals are blocked so that swapping the prompt in or out starts no search. Text the user
    // typed is kept on both focus-in and focus-out.
    QSignalBlocker b(m_cxTextEdit_QuickFind);
    if (focused && m_cxTextEdit_QuickFind->text() == kQuickFindText)
        m_cxTextEdit_QuickFind->clear();
    else if (!focused && m_cxTextEdit_QuickFind->text().isEmpty())
        m_cxTextEdit_QuickFind->setText(kQuickFindText);
}

void TBooksPage::m_cxLabel_QuickFindClick()
{
    // The quick-find column follows the first grouped column, so choosing it means choosing a
    // grouping. The label therefore opens the group list.
    m_cxComboBox_Group->showPopup();
}

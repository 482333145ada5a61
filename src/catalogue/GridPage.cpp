/*
 * Builds and runs one of the window's table pages, books, history or readers, chosen by its tag.
 * CreateTablePage lays out the header, the tool rows and the grid. SetupView must come after it:
 * it styles m_view and then finds the reset button by the name CreateTablePage gave it, so it can
 * attach the coloured panel and the filter indicator. Commands that target another page go through
 * PageOfTag, which falls back to this page. The operations' book and reader signals refresh the
 * actions, and the find window is made only on first need.
 */
#include "catalogue/GridPage.h"

#include "catalogue/CardErrors.h"
#include "catalogue/EventHook.h"
#include "catalogue/PageLabels.h"
#include "catalogue/Unit_frmFindBook.h"
#include "ops/CatalogueOperations.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridStyle.h"
#include "platform/ui/GridTableView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void SetBold(QWidget* w, bool bold)
{
    // font() hands back a copy, so the changed font must be set back on the widget.
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

} // namespace

// Clears the root, lets fill add conditions and switches the filter on, all between BeginUpdate
// and EndUpdate so they form one change. Afterwards every group is expanded so that matches are
// not hidden. An empty fill still leaves an active, empty filter.
void TGridPage::ReplaceFilter(GridTableView* view, const std::function<void(GridFilterGroup* root)>& fill)
{
    GridFilter* f = view->Filter();
    f->BeginUpdate();
    f->Root()->Clear();
    fill(f->Root());
    f->SetActive(true);
    f->EndUpdate();
    view->ExpandAll();
}

TGridPage::TGridPage(EPageTag tag, const SGridPageParts& parts, QWidget* parent)
    : QWidget(parent), m_parts(parts), m_tag(tag)
{
}

TGridPage::~TGridPage() = default;

// The hooks go first, then the children's connections to the page. This way neither an event nor a
// signal from a child being deleted reaches the page.
void TGridPage::LetGoOfChildren()
{
    m_EventHooks.DeleteAll();
    DisconnectChildren(this);
}

void TGridPage::SetCatalogueOperations(CatalogueOperations* ops)
{
    // The old operations are disconnected before the new ones are connected, so setting the same
    // object twice does not double the slots. A null value leaves the page with no operations.
    if (m_ops)
        disconnect(m_ops, nullptr, this, nullptr);
    m_ops = ops;
    if (!ops)
        return;
    connect(ops, &CatalogueOperations::booksChanged, this, &TGridPage::BooksChanged);
    connect(ops, &CatalogueOperations::readersChanged, this, &TGridPage::ReadersChanged);
}

// An import collapses every group before the actions are refreshed.
void TGridPage::BooksChanged(const SRowsChange& change)
{
    // The data module has moved the data sets to the imported books already.
    if (change.kind == SRowsChange::EKind::Imported)
        m_view->CollapseAll();
    // The first book enables the book and history actions, the last one gone disables them.
    RefreshActions();
}

void TGridPage::ReadersChanged(const SRowsChange& /*change*/)
{
    RefreshActions();
}

void TGridPage::ShowRowSavedByCard(const SRowsChange& change)
{
    // Only a card that added or changed a row moves the view.
    if (change.kind != SRowsChange::EKind::Added && change.kind != SRowsChange::EKind::Changed)
        return;
    // With no focused record the index is negative, and nothing is expanded or scrolled.
    if (m_view->FocusedRecordIndex() >= 0) {
        m_view->ExpandFocused(true);
        m_view->ScrollFocusedToTop();
    }
}

QAction* TGridPage::NewAction(const QString& name, const QString& caption)
{
    return m_parts.newAction(name, caption);
}

void TGridPage::SetActionEnabled(QAction* a, bool on)
{
    m_parts.setActionEnabled(a, on);
}

// Header panel, tool row and grid of one of the three table pages (tag 0 books, 1 history, 2 readers).
void TGridPage::CreateTablePage(EPageTag tag, QWidget* page)
{
    // Every name table is indexed by tag, so the tag must be 0, 1 or 2.
    static const char* const viewNames[] = {"m_cxGrid_BookDBTableView1", "m_cxGrid_BookHistoryDBTableView1",
                                            "m_cxGrid_ReaderDBTableView1"};
    static const char* const gridNames[] = {"m_cxGrid_Book", "m_cxGrid_BookHistory", "m_cxGrid_Reader"};
    static const char* const startNames[] = {"m_cxButton_Book_Start", "m_cxButton_History_Start",
                                             "m_cxButton_Reader_Start"};
    static const char* const titles[] = {"Управление книгами", "История перемещений книг", "Управление читателями"};
    static const char* const lines[] = {
        "", "На этой вкладке можно просмотреть историю всех изменений, которые выполнялись с книгами.",
        "На этой вкладке можно управлять карточками читателей, которым выдавались книги."};

    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);

    auto* header = new QFrame(page);
    header->setObjectName(QStringLiteral("Panel_Header%1").arg(int(tag)));
    header->setFrameShape(QFrame::StyledPanel);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(8, 4, 8, 4);
    auto* texts = new QVBoxLayout;
    texts->addWidget(TitleLabel(QStringLiteral("m_cxLabel_Title%1").arg(int(tag)), QString::fromUtf8(titles[tag]), header));
    // The books entry in lines is empty, so the books header gets no second label.
    if (*lines[tag]) {
        QLabel* l = NewLabel(QStringLiteral("m_cxLabel_Line%1").arg(int(tag)), QString::fromUtf8(lines[tag]), header);
        l->setWordWrap(true);
        texts->addWidget(l);
    }
    auto* buttons = new QHBoxLayout;
    auto* start = new QToolButton(header);
    start->setObjectName(startNames[tag]);
    start->setText("Старт");
    start->setPopupMode(QToolButton::MenuButtonPopup);
    start->setMinimumWidth(80);
    buttons->addWidget(start);
    auto actionButton = [&](QAction* a, const QString& name) {
        auto* b = new QToolButton(header);
        b->setObjectName(name);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
    };
    for (const auto& [a, name] : HeaderActions())
        actionButton(a, name);
    buttons->addStretch(1);
    texts->addLayout(buttons);
    hl->addLayout(texts, 1);
    // The advert's name and Tag use tag + 1, giving values 1 to 3. Clicks reach the shared
    // advertClicks filter only when one was given.
    QLabel* advert = NewLabel(QStringLiteral("m_cxImage_Reclama_Book%1").arg(tag + 1), QString(), header);
    advert->setProperty("Tag", tag + 1);
    advert->setCursor(Qt::PointingHandCursor);
    if (m_parts.advertClicks)
        advert->installEventFilter(m_parts.advertClicks);
    hl->addWidget(advert, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_advert = advert;
    outer->addWidget(header);

    // Tool row over the grid.
    auto* tools = new QHBoxLayout;
    auto* autoWidth = new QCheckBox("Автоматическая ширина колонок", page);
    const char* const autoNames[] = {"m_cxCheckBox_ColumnAutoWidth", "m_cxCheckBox_ColumnAutoWidthHistory",
                                     "m_cxCheckBox_ColumnAutoWidthReaders"};
    autoWidth->setObjectName(autoNames[tag]);
    tools->addWidget(autoWidth);
    const char* const suffix[] = {"", "History", "Readers"};
    auto toolButton = [&](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, page);
        // Each tool button gets the page suffix, and its Tag property holds the page tag, which
        // the reset handler reads back.
        b->setObjectName(name + suffix[tag]);
        b->setProperty("Tag", int(tag));
        tools->addWidget(b);
        return b;
    };
    QPushButton* expand = toolButton("m_cxButton_ExpandAllRows", "Развернуть все строки");
    QPushButton* collapse = toolButton("m_cxButton_CollapseAllRows", "Свернуть все строки");
    QPushButton* reset = toolButton("m_cxButton_ResetFilter", "Сбросить фильтр");
    const char* const resetNames[] = {"m_cxButton_ResetFiltrBooks", "m_cxButton_ResetFiltrHistory",
                                      "m_cxButton_ResetFiltrReader"};
    // The reset button is renamed to the per-page name that CreateFindComponents looks up later.
    reset->setObjectName(resetNames[tag]);
    connect(expand, &QPushButton::clicked, this, [this, tag] { m_cxButton_ExpandAllRowsClick(tag); });
    connect(collapse, &QPushButton::clicked, this, [this, tag] { m_cxButton_CollapseAllRowsClick(tag); });
    // The button itself is passed as sender, so its Tag picks the page to reset.
    connect(reset, &QPushButton::clicked, this,
            [this, reset] { Guarded([&] { m_cxButton_ResetFiltrBooksClick(reset); }); });
    tools->addStretch(1);
    outer->addLayout(tools);
    // The page's own commands take a second row: in one row with the buttons above they made
    // the window wider than a 1280 px screen.
    if (tag != ptReaders) {
        tools = new QHBoxLayout;
        AddPageTools(tools);
        tools->addStretch(1);
        outer->addLayout(tools);
    }

    auto* grid = new QFrame(page);
    grid->setObjectName(gridNames[tag]);
    auto* gl = new QVBoxLayout(grid);
    gl->setContentsMargins(0, 0, 0, 0);
    auto* view = new GridTableView(viewNames[tag], grid);
    gl->addWidget(view);
    outer->addWidget(grid, 1);

    // One popup serves both as the grid's context menu and as the Start button's menu. A click on
    // the button body shows the same menu.
    QMenu* popup = PagePopup();
    view->SetPopupMenu(popup);
    start->setMenu(popup);
    connect(start, &QToolButton::clicked, start, &QToolButton::showMenu);
    // The checkbox starts unchecked and switches the view's column auto width on each toggle.
    connect(autoWidth, &QCheckBox::toggled, view, [view](bool on) { view->SetColumnAutoWidth(on); });

    // These members are set only here, at the end; SetupView and CreateFindComponents rely on
    // m_view being set.
    m_grid = grid;
    m_view = view;
    m_start = start;
    m_autoWidth = autoWidth;
}

void TGridPage::SetupView()
{
    GridTableView* v = m_view;
    v->SetNavigatorVisible(true);
    v->SetFilterBoxVisible(true);
    v->SetGroupBoxVisible(true);
    v->SetContentStyle(m_parts.content);
    v->SetGroupStyle(m_parts.group);
    // The selection style is applied only when the parts supply one; the other styles are set as
    // given.
    if (m_parts.selection)
        v->SetSelectionStyle(m_parts.selection);
    v->SetInactiveStyle(m_parts.inactive);
    v->SetGroupBoxStyle(m_parts.groupBox);
    v->SetFilterBoxStyle(m_parts.filterBox);
    // The data changes under the view: the actions follow the current record.
    connect(v, &GridTableView::focusedRecordChanged, this, [this] { RefreshActions(); });
    CreateFindComponents();
}

// ---------------------------------------------------------------------------------------------
// Reset button, its panel and the filter indicator

void TGridPage::CreateFindComponents()
{
    static const char* const buttonNames[] = {"m_cxButton_ResetFiltrBooks", "m_cxButton_ResetFiltrHistory",
                                              "m_cxButton_ResetFiltrReader"};
    static const char* const panelNames[] = {"m_Panel_ButtonReset_Book", "m_Panel_ButtonReset_BookHistory",
                                             "m_Panel_ButtonReset_Reader"};
    const int tag = m_tag;
    // If no button carries this name, m_resetButton stays null. Then no panel is made, and
    // ShowFilterIndicator skips both.
    QPushButton* b = findChild<QPushButton*>(QString::fromLatin1(buttonNames[tag]));
    m_resetButton = b;
    if (b) {
        // The coloured panel lies behind the button and follows its place; shown while filtered.
        auto* panel = new QFrame(b->parentWidget());
        panel->setObjectName(QString::fromLatin1(panelNames[tag]));
        panel->setStyleSheet(QStringLiteral("background-color: #FF8040; border-radius: 3px;"));
        panel->setVisible(false);
        panel->lower();
        m_resetPanel = panel;
        // The hook is owned by the panel. On each move, resize or show of the button, the panel
        // takes the button's rectangle grown by 3 px on every side and goes back behind it.
        // Returning false lets the button handle the event as usual.
        auto* follow = new EventHook(panel, [b, panel](QObject*, QEvent* e) {
            if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show) {
                panel->setGeometry(b->geometry().adjusted(-3, -3, 3, 3));
                panel->lower();
            }
            return false;
        });
        b->installEventFilter(follow);
        // This is the first placement, before any of those events arrive.
        panel->setGeometry(b->geometry().adjusted(-3, -3, 3, 3));
    }
    connect(m_view, &GridTableView::filterChanged, this, [this] { ShowFilterIndicator(m_tag); });
}

void TGridPage::m_cxButton_ResetFiltrBooksClick(QObject* sender)
{
    // A null sender resets the books page; otherwise the sender's Tag names the page.
    ResetViewFilter(sender ? PageTagOf(sender->property("Tag").toInt()) : ptBooks);
}

void TGridPage::ShowFilterIndicator(EPageTag tag)
{
    TGridPage* page = PageOfTag(tag);
    GridTableView* v = page ? page->m_view : nullptr;
    QPushButton* b = page ? page->m_resetButton : nullptr;
    QFrame* p = page ? page->m_resetPanel : nullptr;
    // A page without a view counts as not filtering.
    const bool filtering = v && v->Filter()->IsFiltering();
    if (b)
        SetBold(b, filtering);
    if (p) {
        p->setVisible(filtering);
        p->lower();
    }
    // A find window not made yet takes the state when it is made.
    if (TfrmFindBook* w = page ? page->MadeFindWindow() : nullptr)
        w->SetResetBold(filtering);
}

// ---------------------------------------------------------------------------------------------
// The find window

TfrmFindBook* TGridPage::FindWindow()
{
    // The window is made on the first call, and only when the parts give a maker. Without one this
    // returns null, and ShowFindWindow does nothing.
    if (!m_FindBookWindow && m_parts.makeFindWindow) {
        TfrmFindBook* w = m_parts.makeFindWindow(m_tag, m_view);
        m_FindBookWindow = w;
        w->SetResetBold(m_view->Filter()->IsFiltering());
    }
    return m_FindBookWindow.data();
}

TfrmFindBook* TGridPage::MadeFindWindow() const
{
    return m_FindBookWindow.data();
}

void TGridPage::ShowFindWindow()
{
    TfrmFindBook* w = FindWindow();
    if (!w)
        return;
    // An exception from the modal run goes to the error box instead of leaving the command.
    try {
        Dialogs::ExecModal(w);
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

bool TGridPage::FindWindowShowing()
{
    QWidget* w = m_FindBookWindow.data();
    // A hidden or not-yet-made window gives false. A visible one is brought forward with a beep
    // and gives true.
    if (!w || !w->isVisible())
        return false;
    w->activateWindow();
    w->setFocus();
    QApplication::beep();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Grid handlers

// This page, or another one of the window's grid pages (the jumps between them).
TGridPage* TGridPage::PageOfTag(EPageTag tag) const
{
    // The page's own tag, or parts with no page lookup, give this page. Otherwise the lookup may
    // return null.
    if (tag == m_tag || !m_parts.page)
        return const_cast<TGridPage*>(this);
    return m_parts.page(tag);
}

GridTableView* TGridPage::ViewOfTag(EPageTag tag) const
{
    TGridPage* page = PageOfTag(tag);
    // A null page from the lookup falls back to this page's own view.
    return page ? page->m_view : m_view;
}

void TGridPage::m_cxButton_ExpandAllRowsClick(EPageTag tag)
{
    ViewOfTag(tag)->ExpandAll();
}

void TGridPage::m_cxButton_CollapseAllRowsClick(EPageTag tag)
{
    ViewOfTag(tag)->CollapseAll();
}

void TGridPage::ResetFilter()
{
    GridTableView* v = m_view;
    // The filter is emptied but stays active, and the groups are collapsed, the opposite of
    // ReplaceFilter's expand.
    v->Filter()->Clear();
    v->Filter()->SetActive(true);
    v->CollapseAll();
}

void TGridPage::ResetViewFilter(EPageTag tag)
{
    TGridPage* page = PageOfTag(tag);
    // A tag with no page resets nothing.
    if (page)
        page->ResetFilter();
}

void TGridPage::m_cxButton_ResetFilterClick(EPageTag tag)
{
    ResetViewFilter(tag);
}

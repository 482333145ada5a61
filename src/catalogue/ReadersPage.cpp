// The main window's page "Карточки читателей": its grid, popup menu and actions.
#include "catalogue/ReadersPage.h"

#include "ops/CatalogueOperations.h"
#include "ops/HistoryText.h"
#include "platform/core/ClientDataSet.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

TReadersPage::TReadersPage(const SReadersPageParts& parts, QWidget* parent)
    : TGridPage(ptReaders, parts, parent), m_readers(parts)
{
    setObjectName("cxTabSheet_Readers");
    // Creates the actions and the menu that HeaderActions and PagePopup return; until this runs,
    // those members are null.
    CreateActions();
    CreateTablePage(ptReaders, this);
    m_cxGrid_Reader = Grid();
    m_cxGrid_ReaderDBTableView1 = View();
    m_cxCheckBox_ColumnAutoWidthReaders = ColumnAutoWidthBox();
    SetupView();
    m_cxGrid_ReaderDBTableView1->SetEmptyText("<База данных пуста - добавьте карточки читателей>");
    connect(m_cxGrid_ReaderDBTableView1, &GridTableView::mouseEntered, this,
            [this] { m_cxGrid_ReaderDBTableView1MouseEnter(); });
    // SetupReaders connects to the view and to the auto-width box, so it has to run after both are
    // taken from the base page above; earlier, it would connect null pointers.
    SetupReaders();
}

TReadersPage::~TReadersPage() = default;

void TReadersPage::ReadersChanged(const SRowsChange& change)
{
    // The base page's handling runs first, then the row that the card saved is shown.
    TGridPage::ReadersChanged(change);
    ShowRowSavedByCard(change);
}

void TReadersPage::RefreshActions()
{
    // Uses the popup's enabling rule with no sender, so the actions follow the grid's rows even
    // when the menu is never opened.
    PopupMenu_GridReadersPopup(nullptr);
}

void TReadersPage::CreateActions()
{
    a_Action_FindReader = NewAction("a_Action_FindReader", "Поиск карточек читателей");
    a_Action_EditReader = NewAction("a_Action_EditReader", "Редактировать карточку читателя");
    a_Action_AddNewReader = NewAction("a_Action_AddNewReader", "Добавить нового читателя");
    a_Action_DeleteReader = NewAction("a_Action_DeleteReader", "Удалить карточку читателя");
    a_Action_GoToReaderHistory = NewAction("a_Action_GoToReaderHistory", "Посмотреть историю карточки читателя");

    PopupMenu_GridReaders = new QMenu(this);
    PopupMenu_GridReaders->setObjectName("PopupMenu_GridReaders");
    PopupMenu_GridReaders->addAction(a_Action_FindReader);
    PopupMenu_GridReaders->addSeparator();
    PopupMenu_GridReaders->addAction(a_Action_AddNewReader);
    PopupMenu_GridReaders->addAction(a_Action_EditReader);
    PopupMenu_GridReaders->addAction(a_Action_DeleteReader);
    PopupMenu_GridReaders->addSeparator();
    PopupMenu_GridReaders->addAction(a_Action_GoToReaderHistory);
    // Enabling is worked out again each time the menu opens.
    connect(PopupMenu_GridReaders, &QMenu::aboutToShow, this,
            [this] { PopupMenu_GridReadersPopup(PopupMenu_GridReaders); });
    connect(a_Action_FindReader, &QAction::triggered, this, [this] { ShowFindWindow(); });
    connect(a_Action_GoToReaderHistory, &QAction::triggered, this,
            GuardedSlot(this, &TReadersPage::a_Action_GoToReaderHistoryExecute));
}

QList<QPair<QAction*, QString>> TReadersPage::HeaderActions() const
{
    // Each pair is an action and the object name of the header button that stands for it: find and
    // add only.
    return {{a_Action_FindReader, "m_cxButton_FindReader"}, {a_Action_AddNewReader, "m_cxButton_AddReader"}};
}

void TReadersPage::PopupMenu_GridReadersPopup(QObject*)
{
    // Counts the view's rows, so a filter that leaves nothing shown also disables the actions. Add
    // is not in the list and stays enabled.
    const bool any = m_cxGrid_ReaderDBTableView1->RecordCount() > 0;
    for (QAction* a : {a_Action_FindReader, a_Action_EditReader, a_Action_DeleteReader, a_Action_GoToReaderHistory})
        SetActionEnabled(a, any);
}

void TReadersPage::m_cxGrid_ReaderDBTableView1MouseEnter()
{
    // Hovering gives the grid keyboard focus, so keys reach it without a click.
    m_cxGrid_ReaderDBTableView1->Tree()->setFocus();
}

void TReadersPage::a_Action_GoToReaderHistoryExecute()
{
    // Nothing happens while the find window is open.
    if (FindWindowShowing())
        return;
    ClientDataSet* readers = m_readers.readers;
    if (!readers || !readers->Active() || readers->IsEmpty())
        return;
    const QString name = readers->FieldByName(QStringLiteral("fio")).AsString();
    TGridPage* history = PageOfTag(ptHistory);
    // Shows the history page first, then replaces its filter. The history is matched on the
    // current reader's fio.
    m_parts.showPage(history);
    GridTableView* view = history->View();
    GridColumn* col = view->ColumnByField(QStringLiteral("operation_comment"));
    ReplaceFilter(view, [&](GridFilterGroup* root) {
        if (col) {
            // The name is matched as it stands: its '%' and '_' are no wildcards.
            const QString pattern = HistoryText::ReaderLikePattern(GridFilter::EscapeLike(name));
            root
                ->AddGroup(GridFilterBool::Or)
                ->AddItem(col, GridFilterOperator::Like, pattern, HistoryText::ReaderLikePattern(name))
                ->SetEscape(QLatin1Char('\\'));
        }
    });
}

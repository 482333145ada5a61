// The main window's page "История карточек книг".
#include "catalogue/HistoryPage.h"

#include "catalogue/PageLabels.h"
#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

// Builds the page in a fixed order: the actions and the popup menu come first because
// CreateTablePage reads them through HeaderActions and PagePopup, and the report setup comes last
// because it works on widgets that AddPageTools makes.
THistoryPage::THistoryPage(const SHistoryPageParts& parts, QWidget* parent)
    : TGridPage(ptHistory, parts, parent), m_history(parts)
{
    setObjectName("cxTabSheet_History");
    a_Action_FindBookInHistory = NewAction("a_Action_FindBookInHistory", "Поиск книг в журнале событий");
    a_Action_GoToBook = NewAction("a_Action_GoToBook", "Перейти к карточке книги");
    connect(a_Action_GoToBook, &QAction::triggered, this, [this] { a_Action_GoToBookExecute(); });

    PopupMenu_GridHistory = new QMenu(this);
    PopupMenu_GridHistory->setObjectName("PopupMenu_GridHistory");
    PopupMenu_GridHistory->addAction(a_Action_FindBookInHistory);
    PopupMenu_GridHistory->addSeparator();
    PopupMenu_GridHistory->addAction(a_Action_GoToBook);
    connect(PopupMenu_GridHistory, &QMenu::aboutToShow, this,
            [this] { PopupMenu_GridHistoryPopup(PopupMenu_GridHistory); });

    // Grid(), View() and ColumnAutoWidthBox() are null until this call, so the members below can
    // only be copied after it.
    CreateTablePage(ptHistory, this);
    m_cxGrid_BookHistory = Grid();
    m_cxGrid_BookHistoryDBTableView1 = View();
    m_cxCheckBox_ColumnAutoWidthHistory = ColumnAutoWidthBox();
    SetupView();
    SetupCompareHandlers();
    connect(a_Action_FindBookInHistory, &QAction::triggered, this, [this] { ShowFindWindow(); });
    m_cxGrid_BookHistoryDBTableView1->SetHeaderHeight(40);
    connect(m_cxGrid_BookHistoryDBTableView1, &GridTableView::mouseEntered, this,
            [this] { m_cxGrid_BookHistoryDBTableView1MouseEnter(); });
    // SetupReport configures the day count box and report button that AddPageTools created during
    // CreateTablePage, so it must follow that call.
    SetupReport();
}

THistoryPage::~THistoryPage() = default;

void THistoryPage::LetGoOfChildren()
{
    // The flag is set before the base class lets go, so eventFilter stops running report code for
    // events that arrive while the children are taken down.
    m_lettingGo = true;
    TGridPage::LetGoOfChildren();
}

void THistoryPage::RefreshActions()
{
    // Passes a null sender, which the popup handler ignores; the same enabling rule serves both
    // the menu and the window's action state.
    PopupMenu_GridHistoryPopup(nullptr);
}

QList<QPair<QAction*, QString>> THistoryPage::HeaderActions() const
{
    return {{a_Action_FindBookInHistory, "m_cxButton_FindHistory"}};
}

void THistoryPage::AddPageTools(QHBoxLayout* tools)
{
    QWidget* page = this;
    m_cxButton_ShowNoReturnBooks = new QPushButton("Книги хранящиеся у читателей более", page);
    m_cxButton_ShowNoReturnBooks->setObjectName("m_cxButton_ShowNoReturnBooks");
    m_cxButton_ShowNoReturnBooks->setToolTip("Т.е. книги отданные читателю более N дней назад");
    tools->addWidget(m_cxButton_ShowNoReturnBooks);
    m_cxComboBox_NoReturnDays = new QComboBox(page);
    m_cxComboBox_NoReturnDays->setObjectName("m_cxComboBox_NoReturnDays");
    m_cxComboBox_NoReturnDays->setMinimumWidth(60);
    tools->addWidget(m_cxComboBox_NoReturnDays);
    cxLabel9 = NewLabel("cxLabel9", "дней", page);
    cxLabel9->setCursor(Qt::PointingHandCursor);
    cxLabel9->installEventFilter(this);
    tools->addWidget(cxLabel9);
}

void THistoryPage::PopupMenu_GridHistoryPopup(QObject*)
{
    // Both actions need at least one row in the view; with an empty history they are disabled.
    const bool any = m_cxGrid_BookHistoryDBTableView1->RecordCount() > 0;
    SetActionEnabled(a_Action_FindBookInHistory, any);
    SetActionEnabled(a_Action_GoToBook, any);
}

void THistoryPage::HideGroupedColumns()
{
    for (int i = 0; i < m_cxGrid_BookHistoryDBTableView1->ColumnCount(); ++i) {
        GridColumn* c = m_cxGrid_BookHistoryDBTableView1->Column(i);
        if (c->GroupIndex() >= 0)
            c->SetVisible(false);
    }
}

bool THistoryPage::eventFilter(QObject* o, QEvent* e)
{
    // While the page is letting go, events go straight to the default filter and never reach the
    // label or combo box handlers.
    if (m_lettingGo)
        return QWidget::eventFilter(o, e);
    if (e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && o == cxLabel9) {
            // A report failure is shown as a dialog instead of leaving the event filter, and the
            // release is consumed either way so the label does nothing else with it.
            try {
                m_cxButton_ShowNoReturnBooksClick();
            } catch (const std::exception& ex) {
                Dialogs::ShowException(ex);
            }
            return true;
        }
    }
    // The keyboard reaches the focused combo box, which hands keys to its line edit directly.
    if (e->type() == QEvent::KeyPress && m_cxComboBox_NoReturnDays
        && (o == m_cxComboBox_NoReturnDays || o == m_cxComboBox_NoReturnDays->lineEdit())
        && m_cxComboBox_NoReturnDaysKeyPress(static_cast<QKeyEvent*>(e)))
        return true;
    return QWidget::eventFilter(o, e);
}

void THistoryPage::m_cxGrid_BookHistoryDBTableView1MouseEnter()
{
    // The grid takes keyboard focus when the mouse enters it, except while the day count box or
    // its line edit has focus, so a count being typed is not cut off.
    QWidget* f = QApplication::focusWidget();
    if (f && (f == m_cxComboBox_NoReturnDays || m_cxComboBox_NoReturnDays->isAncestorOf(f)))
        return;
    m_cxGrid_BookHistoryDBTableView1->Tree()->setFocus();
}

// The jump from a history row to its book.
void THistoryPage::a_Action_GoToBookExecute()
{
    // FindWindowShowing raises the find window and beeps, and the jump is skipped while it stays
    // open.
    if (FindWindowShowing())
        return;
    ClientDataSet* history = m_history.history;
    if (!history || history->IsEmpty())
        return;
    // A history row of a deletion names a book that no longer exists, so there is nothing to
    // locate.
    if (history->FieldByName(QStringLiteral("operation")).AsString() == QStringLiteral("Удаление")) {
        Dialogs::MessageBox(m_parts.owner, Dialogs::AppCaption(),
                            "Перейти к книге не возможно, она была удалена из Базы Данных!", Dialogs::Icon::Information);
        return;
    }
    // The books filter is cleared first, so the located book cannot be hidden by the filter.
    ResetViewFilter(ptBooks);
    const qint64 bookId = history->FieldByName(QStringLiteral("book_id")).AsInteger();
    // Locate moves the books data set to the row whose id matches the history row's book_id; that
    // page is then shown and its focused row expanded, scrolled to the top and focused.
    m_history.books->Locate(QStringLiteral("id"), bookId);
    TGridPage* books = PageOfTag(ptBooks);
    m_parts.showPage(books);
    GridTableView* view = books->View();
    view->ExpandFocused(true);
    view->ScrollFocusedToTop();
    view->Tree()->setFocus();
}

int THistoryPage::m_cxGrid_BookHistoryDBTableView1DataControllerCompare(const QVariant& v1, const QVariant& v2,
                                                                         int itemIndex) const
{
    // The history view uses the shared typed compare, so date, integer and float columns sort by
    // their editor kind.
    return CompareCells(m_cxGrid_BookHistoryDBTableView1, v1, v2, itemIndex);
}

void THistoryPage::SetupCompareHandlers()
{
    // The handler captures this, so it is valid only as long as the page lives; it is installed
    // once from the constructor.
    InstallCompareHandler(m_cxGrid_BookHistoryDBTableView1, [this](const QVariant& a, const QVariant& b, int i) {
        return m_cxGrid_BookHistoryDBTableView1DataControllerCompare(a, b, i);
    });
}

// The sort and group lists over the books view, and the books view's typed compare.
#include "catalogue/BooksPage.h"

#include "catalogue/CardErrors.h"
#include "platform/ui/GridTableView.h"
#include "shell/Unit_frmInfo.h"

#include <QComboBox>
#include <QTreeView>

namespace {

const char* const kTag = "Tag";

// Sets a list's Tag guard for the lifetime of the object, so its change handler stays out.
struct ListGuard
{
    QComboBox* c;
    explicit ListGuard(QComboBox* combo) : c(combo) { c->setProperty(kTag, 1); }
    ~ListGuard() { c->setProperty(kTag, 0); }
};

bool HandlerHeldOff(const QComboBox* c)
{
    return c->property(kTag).toInt() == 1;
}

const char* const kArranging = "Arranging";

// While a list's handler arranges the view, the handler decides what the group list shows.
struct ArrangingGuard
{
    QComboBox* c;
    QVariant was;
    explicit ArrangingGuard(QComboBox* combo) : c(combo), was(combo->property(kArranging)) { c->setProperty(kArranging, true); }
    ~ArrangingGuard() { c->setProperty(kArranging, was); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The lists

// The item of a list that says what the view does with these columns: none, one column, or no
// item for an arrangement made with the mouse.
static int ItemForColumns(const QComboBox* list, const std::vector<GridColumn*>& columns)
{
    if (columns.empty())
        return 1;
    return columns.size() == 1 ? list->findData(columns.front()->DataField()) : -1;
}

void TBooksPage::FillSortGroupLists()
{
    // At start the lists show the design text; a refill later keeps telling what the view does.
    const bool first = m_cxComboBox_Sort->count() == 0;
    const int sortWas = m_cxComboBox_Sort->currentIndex();
    const int groupWas = m_cxComboBox_Group->currentIndex();
    ListGuard gs(m_cxComboBox_Sort), gg(m_cxComboBox_Group);
    m_cxComboBox_Sort->clear();
    m_cxComboBox_Group->clear();
    m_cxComboBox_Sort->addItem(QStringLiteral("По умолчанию"));
    m_cxComboBox_Sort->addItem(QStringLiteral("Без сортировки"));
    m_cxComboBox_Sort->addItem(QStringLiteral("--- Свободная сортировка ---"));
    m_cxComboBox_Group->addItem(QStringLiteral("По умолчанию"));
    m_cxComboBox_Group->addItem(QStringLiteral("Без группировки"));
    m_cxComboBox_Group->addItem(QStringLiteral("--- Свободная группировка ---"));
    // Each column item carries its field name: two columns with one caption (or a caption equal
    // to a fixed item) still choose their own column.
    for (GridColumn* c : m_cxGrid_BookDBTableView1->ColumnsInPositionOrder()) {
        if (c->Sorting)
            m_cxComboBox_Sort->addItem(c->Caption(), c->DataField());
        if (c->Grouping)
            m_cxComboBox_Group->addItem(c->Caption(), c->DataField());
    }
    if (first) {
        m_cxComboBox_Sort->setCurrentIndex(0);
        m_cxComboBox_Group->setCurrentIndex(0);
        return;
    }
    const std::vector<GridColumn*> sorted = m_cxGrid_BookDBTableView1->SortedColumns();
    m_cxComboBox_Group->setCurrentIndex(GroupListItemOfView(groupWas));
    m_cxComboBox_Sort->setCurrentIndex(sortWas == 0 && sorted.empty() ? 0 : ItemForColumns(m_cxComboBox_Sort, sorted));
}

int TBooksPage::GroupListItemOfView(int shown) const
{
    // "По умолчанию" stays while the view is grouped by the author alone.
    const std::vector<GridColumn*> grouped = m_cxGrid_BookDBTableView1->GroupedColumns();
    const bool defaultGrouping = grouped.size() == 1 && grouped.front()->DataField() == QLatin1String("author");
    return shown == 0 && defaultGrouping ? 0 : ItemForColumns(m_cxComboBox_Group, grouped);
}

void TBooksPage::ShowBookGroupingInList()
{
    // A grouping made in the view itself (a header dragged to the group box or out of it, the
    // header menu); the lists' own changes set the list themselves.
    QComboBox* list = m_cxComboBox_Group;
    if (list->count() == 0 || HandlerHeldOff(list) || list->property(kArranging).toBool())
        return;
    const int item = GroupListItemOfView(list->currentIndex());
    if (item == list->currentIndex())
        return;
    ListGuard g(list);
    list->setCurrentIndex(item);
}

GridColumn* TBooksPage::BookColumnOfListItem(QComboBox* list, int item) const
{
    const QString field = list->itemData(item).toString();
    if (field.isEmpty())
        return nullptr;
    return m_cxGrid_BookDBTableView1->ColumnAtPosition(m_books.bookColumnIndex(field));
}

void TBooksPage::ApplyDefaultBookArrangement()
{
    GridTableView* v = m_cxGrid_BookDBTableView1;
    v->BeginUpdate();
    v->ClearGrouping();
    for (int i = 0; i < v->ColumnCount(); ++i)
        v->Column(i)->SetVisible(true);
    if (GridColumn* author = v->ColumnAtPosition(m_books.bookColumnIndex(QStringLiteral("author"))))
        author->SetGroupIndex(0);
    v->EndUpdate();
    v->CollapseAll();
}

void TBooksPage::m_cxComboBox_SortPropertiesChange()
{
    if (HandlerHeldOff(m_cxComboBox_Sort))
        return;
    ArrangingGuard arranging(m_cxComboBox_Group);
    GridTableView* v = m_cxGrid_BookDBTableView1;
    const int item = m_cxComboBox_Sort->currentIndex();
    try {
        if (item == 0) {
            v->ClearSorting(true);
            {
                ListGuard g(m_cxComboBox_Group);
                m_cxComboBox_Group->setCurrentIndex(0);
            }
            ApplyDefaultBookArrangement();
        } else if (item == 1) {
            v->BeginUpdate();
            v->ClearSorting(true);
            v->EndUpdate();
        } else if (item == 2) {
            m_books.infoWindow()->ShowInfo(QStringLiteral("info_sortbook.rtf"));
        } else if (item > 2) {
            v->BeginUpdate();
            v->ClearGrouping();
            {
                ListGuard g(m_cxComboBox_Group);
                m_cxComboBox_Group->setCurrentIndex(-1);
            }
            v->ClearSorting(true);
            if (GridColumn* c = BookColumnOfListItem(m_cxComboBox_Sort, item))
                c->SetSortOrder(GridColumn::Sort::Ascending);
            v->EndUpdate();
        }
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
    v->Tree()->setFocus();
}

void TBooksPage::m_cxComboBox_GroupPropertiesChange()
{
    if (HandlerHeldOff(m_cxComboBox_Group))
        return;
    ArrangingGuard arranging(m_cxComboBox_Group);
    GridTableView* v = m_cxGrid_BookDBTableView1;
    const int item = m_cxComboBox_Group->currentIndex();
    try {
        if (item == 0) {
            v->ClearSorting(true);
            {
                ListGuard g(m_cxComboBox_Sort);
                m_cxComboBox_Sort->setCurrentIndex(0);
            }
            ApplyDefaultBookArrangement();
        } else if (item == 1) {
            v->BeginUpdate();
            v->ClearGrouping();
            v->EndUpdate();
        } else if (item == 2) {
            m_books.infoWindow()->ShowInfo(QStringLiteral("info_groupbook.rtf"));
        } else if (item > 2) {
            v->BeginUpdate();
            v->ClearGrouping();
            for (int i = 0; i < v->ColumnCount(); ++i)
                v->Column(i)->SetVisible(true);
            if (GridColumn* c = BookColumnOfListItem(m_cxComboBox_Group, item))
                c->SetGroupIndex(0);
            v->EndUpdate();
            v->CollapseAll();
        }
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
    v->Tree()->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Typed compare

int TBooksPage::m_cxGrid_BookDBTableView1DataControllerCompare(const QVariant& v1, const QVariant& v2, int itemIndex) const
{
    return CompareCells(m_cxGrid_BookDBTableView1, v1, v2, itemIndex);
}

void TBooksPage::SetupCompareHandlers()
{
    InstallCompareHandler(m_cxGrid_BookDBTableView1, [this](const QVariant& a, const QVariant& b, int i) {
        return m_cxGrid_BookDBTableView1DataControllerCompare(a, b, i);
    });
    connect(m_cxGrid_BookDBTableView1, &GridTableView::groupingChanged, this, [this] { ShowBookGroupingInList(); });
}

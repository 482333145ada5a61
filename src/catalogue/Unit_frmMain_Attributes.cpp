// The main window's part of a change of the user's own attributes: the columns made anew.
#include "catalogue/Unit_frmMain.h"
#include "catalogue/BooksPage.h"

#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"


void TfrmMain::ChangeBookColumns(const std::function<void()>& change)
{
    GridTableView* const views[] = {BookView(), HistoryView()};
    std::vector<GridFilterSaved> filters;
    for (GridTableView* v : views)
        filters.push_back(v->Filter()->Save());
    // Also after a failed change: the columns may have been made anew by its rollback.
    struct Restore
    {
        TBooksPage* page;
        GridTableView* const* views;
        const std::vector<GridFilterSaved>& filters;
        ~Restore()
        {
            for (size_t i = 0; i < filters.size(); ++i) {
                GridTableView* v = views[i];
                v->Filter()->Restore(filters[i], [v](const QString& field) { return v->ColumnByField(field); });
            }
            page->FillSortGroupLists();
        }
    } restore{m_pageBooks, views, filters};
    change();
}

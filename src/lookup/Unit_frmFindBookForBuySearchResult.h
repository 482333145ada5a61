#pragma once
// The price comparison: the offers of every enabled store for one query, with cover, title,
// authors, annotation, further attributes, the store's site, price and currency. Made by the
// main window's search for buying for one comparison, shown modally and freed when it closes;
// a new comparison started from here opens a further window above this one.
#include "platform/core/MContainers.h"
#include "lookup/SearchResultDialog.h"

#include <QString>
#include <QVariant>

#include <optional>

class CatalogueOperations;
class GridColumn;
class LookupHost;
class GridMemorySource;
class GridTableView;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;
class TThreadBookWebSearch;

class TfrmFindBookForBuySearchResult : public TSearchResultDialog
{
    Q_OBJECT
public:
    // host: the window whose comparison commands and book columns the window uses (the main
    // window); ops: the catalogue's writes (the wish list).
    TfrmFindBookForBuySearchResult(LookupHost* host, CatalogueOperations* ops, QWidget* owner = nullptr);
    ~TfrmFindBookForBuySearchResult() override;

    // Sets the query shown in the caption and in the new-search box.
    void SetQuery(const QString& query);
    // Empties the grid and clears its sorting (grouping kept).
    void ClearResults();
    // Appends one row per record from `from` to the end.
    void AddResultRows(MVector<MRecord*>& results, int from);
    // The column of a name's end ("Price" -> m_cxGrid_ResultTableView1Column_Price).
    GridColumn* ResultColumn(const QString& end) const;
    // The site name for a store page address: the domain of the first store whose domain
    // occurs in it, else the whole address.
    static QString SiteOfUrl(const QString& url);
    // The comparison window shown last that is still open (a new one is opened above it).
    static TfrmFindBookForBuySearchResult* Topmost();

    // Handlers.
    void m_Timer_ShowFormTimer();
    void m_cxButton_ShowMoreResultsClick();
    void m_cxButton_SortByNameAndPriceClick();
    std::optional<int> m_cxGrid_ResultTableView1DataControllerCompare(const QVariant& v1, const QVariant& v2, int itemIndex) const;
    void m_PopupMenu_GridResultPopup();
    void m_MenuItem_GoToSiteClick();
    void m_cxGrid_ResultTableView1CellDblClick(int recordIndex, Qt::MouseButton button);
    void m_MenuItem_ComparePriceByISBNClick();
    void m_MenuItem_ComparePriceByNameClick();
    void m_MenuItem_AddBookToWishListClick();
    void m_cxButton_SearchNewClick();
    void m_cxButton_CloseClick();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void AddResultRow(const MRecord& record);
    QString FocusedText(const char* column) const;
    void CompareFocused(const char* column, int tag, const QString& emptyMessage);

    GridMemorySource* m_source = nullptr;
    LookupHost* m_host = nullptr;
    CatalogueOperations* m_ops = nullptr;

    // Widgets: other windows ask through the methods above, tests find them by object name.
    QLabel* m_cxLabel_Caption = nullptr;
    QPushButton* m_cxButton_SortByNameAndPrice = nullptr;
    QWidget* m_cxGrid_Result = nullptr;
    GridTableView* m_cxGrid_ResultTableView1 = nullptr;
    QLabel* m_cxLabel_ResultGridHint = nullptr;
    QPushButton* m_cxButton_ShowMoreResults = nullptr;
    QPushButton* m_cxButton_Close = nullptr;
    QWidget* m_Panel_NothingFind = nullptr;
    QLineEdit* m_cxTextEdit_FindNew = nullptr;
    QPushButton* m_cxButton_SearchNew = nullptr;
    QMenu* m_PopupMenu_GridResult = nullptr;
    QAction* m_MenuItem_ComparePriceByISBN = nullptr;
    QAction* m_MenuItem_ComparePriceByName = nullptr;
    QAction* m_MenuItem_AddBookToWishList = nullptr;
    QAction* m_MenuItem_GoToSite = nullptr;
};

// The main window's page "Что еще почитать?": the search for buying that opens the price
// comparison, the wish-list cards with their commands, and the suggestion cards that the
// bestseller worker fills.
#pragma once

#include "catalogue/EventHook.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class CatalogueOperations;
class ClientDataSet;
class EditRepositoryItem;
class GridCardView;
class GridStyle;
class LookupHost;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class TThreadBookBestSellersSearch;
class TfrmAddNewBook;

// What the page takes from the window that holds it: the shared looks and editors, and the
// card editor that a wish moved to the books opens.
struct SWhatToReadParts
{
    GridStyle* wishListContent = nullptr;
    GridStyle* whatReadContent = nullptr;
    GridStyle* groupBooks = nullptr;
    EditRepositoryItem* coverItem = nullptr;
    EditRepositoryItem* textItem = nullptr;
    EditRepositoryItem* floatItem = nullptr;
    LookupHost* host = nullptr;
    std::function<TfrmAddNewBook*()> bookCard;
};

class TWhatToReadPage : public QWidget
{
    Q_OBJECT
public:
    TWhatToReadPage(const SWhatToReadParts& parts, QWidget* parent = nullptr);
    ~TWhatToReadPage() override;

    void SetCatalogueOperations(CatalogueOperations* ops);
    void SetWishListData(ClientDataSet* ds);

    // The search for buying (the lookup windows start it through the host).
    void StartPriceComparison(const QString& query, int searchType);
    void SetFindForBuyText(const QString& text);
    QString FindForBuyText() const;

    void StartBestSellersSearch();
    void StopBestSellersSearch();
    bool BestSellersSearchRunning() const;

    // The children outlive the members and still get events and emit while they are deleted:
    // the hooks and connections that would call into this page go first (the window that holds
    // the page calls it before its own children go).
    void LetGoOfChildren();

    // Lays the wish cards out for the panel's width.
    void Panel_WishListResize();

    // The pieces the window's font, layout store and advert clicks reach.
    QLabel* AdvertPicture() const { return m_cxImage_Reclama_Book4; }
    QWidget* WishListGrid() const { return m_cxGrid_WishList; }
    QWidget* WhatReadGrid() const { return m_cxGrid_WhatRead; }
    QCheckBox* WishListOnlyCover() const { return m_cxCheckBox_WishListOnlyCover; }
    QWidget* BestSellersPanel() const { return Panel_BestSellers; }

private:
    void CreateComponents();
    qint64 FocusedWishId() const;
    // The one answer to a written wish: the operations have moved the data set already.
    void WishListChanged(qint64 wishId);

    void m_cxTextEdit_FindForBuyKeyPress(int key);
    void m_cxButton_FindForBuyClick();
    void PopupMenu_WishListPopup();
    void PopupMenu_GridWhatReadPopup();
    void m_MenuItem_FindBookForWishListClick();
    void m_MenuItem_AddWishManualClick();
    void m_MenuItem_WishChangeClick();
    void m_MenuItem_WishList_ComparePrice_ByISBNClick();
    void m_MenuItem_WishList_ComparePrice_ByNameClick();
    void m_MenuItem_MoveWishToBooksClick();
    void m_MenuItem_DeleteWishClick();
    void m_MenuItem_GoToWishUrlClick();
    void m_cxGrid_WishListDBCardView1CellDblClick(int recordIndex, Qt::MouseButton button);
    void m_MenuItem_AddWhatReadToWishListClick();
    void m_MenuItem_GoToWhatReadUrlClick();
    void m_cxGrid_WhatReadCardView1CellDblClick(int recordIndex, Qt::MouseButton button);
    void m_cxGrid_WishListDBCardView1MouseEnter();
    void m_cxGrid_WhatReadCardView1MouseEnter();
    void m_cxCheckBox_WishListOnlyCoverClick();
    QString m_cxGrid_WishListDBCardView1Row_PriceGetDisplayText(int recordIndex, const QVariant& value) const;

    SWhatToReadParts m_parts;
    CatalogueOperations* m_ops = nullptr;
    TThreadBookBestSellersSearch* m_pBestSellersThread = nullptr;
    EventHooks m_EventHooks;

    QLabel* m_cxImage_Reclama_Book4 = nullptr;
    QWidget* m_cxGrid_WhatRead = nullptr;
    QWidget* m_cxGrid_WishList = nullptr;
    GridCardView* m_cxGrid_WhatReadCardView1 = nullptr;
    GridCardView* m_cxGrid_WishListDBCardView1 = nullptr;
    QWidget* Panel_BestSellers = nullptr;
    QWidget* Panel_WishList = nullptr;
    QCheckBox* m_cxCheckBox_WishListOnlyCover = nullptr;
    QSplitter* m_cxSplitter_WishList = nullptr;
    QLineEdit* m_cxTextEdit_FindForBuy = nullptr;
    QPushButton* m_cxButton_FindForBuy = nullptr;
    QMenu* PopupMenu_WishList = nullptr;
    QMenu* PopupMenu_GridWhatRead = nullptr;
    QMenu* m_MenuItem_WishList_ComparePrice = nullptr;
    QAction* m_MenuItem_FindBookForWishList = nullptr;
    QAction* m_MenuItem_AddWishManual = nullptr;
    QAction* m_MenuItem_WishChange = nullptr;
    QAction* m_MenuItem_WishList_ComparePrice_ByISBN = nullptr;
    QAction* m_MenuItem_WishList_ComparePrice_ByName = nullptr;
    QAction* m_MenuItem_MoveWishToBooks = nullptr;
    QAction* m_MenuItem_DeleteWish = nullptr;
    QAction* m_MenuItem_GoToWishUrl = nullptr;
    QAction* m_MenuItem_AddWhatReadToWishList = nullptr;
    QAction* m_MenuItem_GoToWhatReadUrl = nullptr;
};

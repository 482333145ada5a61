// What the three grid pages of the main window share: the heading with its start button, the
// tool row (column auto-width, expand, collapse, reset filter with its panel), the grid and its
// view, the page's find window and the filter indicator.
#pragma once

#include "catalogue/EventHook.h"
#include "catalogue/PageTag.h"
#include "platform/ui/Guarded.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class CatalogueHost;
class CatalogueOperations;
class EditRepositoryItem;
class QVariant;
class GridStyle;
class GridFilterGroup;
class GridTableView;
class QAction;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TfrmFindBook;
class TGridPage;
struct SRowsChange;

// What a grid page takes from the window that holds it.
struct SGridPageParts
{
    // The looks of the view.
    GridStyle* content = nullptr;
    GridStyle* group = nullptr;
    GridStyle* selection = nullptr;
    GridStyle* inactive = nullptr;
    GridStyle* groupBox = nullptr;
    GridStyle* filterBox = nullptr;
    // The window and its catalogue commands (owner of the page's dialogs).
    QWidget* owner = nullptr;
    CatalogueHost* host = nullptr;
    // Where the advert picture's clicks go.
    QObject* advertClicks = nullptr;
    // The window's actions: made in its action list, enabled as the data asks.
    std::function<QAction*(const QString& name, const QString& caption)> newAction;
    std::function<void(QAction*, bool)> setActionEnabled;
    // The grid pages by tag and the way to show one (jumps between a book and its history).
    std::function<TGridPage*(EPageTag tag)> page;
    std::function<void(QWidget*)> showPage;
    // Makes the page's find window (the window owns it with its other windows).
    std::function<TfrmFindBook*(EPageTag tag, GridTableView* view)> makeFindWindow;
    // The grid editor item of a field type (the typed compare follows it).
    std::function<EditRepositoryItem*(int fieldType)> gridItemForType;
};

class TGridPage : public QWidget
{
    Q_OBJECT
public:
    ~TGridPage() override;

    EPageTag Tag() const { return m_tag; }
    GridTableView* View() const { return m_view; }
    QWidget* Grid() const { return m_grid; }
    QCheckBox* ColumnAutoWidthBox() const { return m_autoWidth; }
    QLabel* AdvertPicture() const { return m_advert; }

    // The page follows what the catalogue's writes announce.
    void SetCatalogueOperations(CatalogueOperations* ops);
    // The page's actions follow the data and the focused row.
    virtual void RefreshActions() = 0;

    // The find window of the page, made on its first use; null while not made for the second.
    TfrmFindBook* FindWindow();
    TfrmFindBook* MadeFindWindow() const;
    // True (with the window brought forward and a beep) while the page's find window shows.
    bool FindWindowShowing();
    // Runs the find window over the page's view.
    void ShowFindWindow();
    // Clears the filter, collapses the rows.
    virtual void ResetFilter();

    // The hooks and connections that would call into this page go first (the window that holds
    // it calls this before its own children go).
    virtual void LetGoOfChildren();

protected:
    TGridPage(EPageTag tag, const SGridPageParts& parts, QWidget* parent);

    // Builds the heading, the tool rows and the grid of the page; the page's own pieces come
    // through the three hooks.
    void CreateTablePage(EPageTag tag, QWidget* page);
    virtual QList<QPair<QAction*, QString>> HeaderActions() const = 0;
    virtual QMenu* PagePopup() const = 0;
    virtual void AddPageTools(QHBoxLayout* /*tools*/) {}
    // The view's looks, the reset panel, the filter indicator.
    void SetupView();

    // The answers to the writes of books and readers: the actions follow the data, an import
    // collapses the page's groups; the books and readers pages also show the row their card saved.
    virtual void BooksChanged(const SRowsChange& change);
    virtual void ReadersChanged(const SRowsChange& change);
    // A row saved by its card: its groups open and it goes to the top of the view.
    void ShowRowSavedByCard(const SRowsChange& change);

    // The typed compare of a view (GridPage_Compare.cpp): by the rule of the column's editor.
    int CompareCells(GridTableView* view, const QVariant& v1, const QVariant& v2, int itemIndex) const;
    void InstallCompareHandler(GridTableView* view,
                               std::function<int(const QVariant&, const QVariant&, int)> handler);

    // Replaces the conditions of a view's filter with those fill adds, makes it active and shows
    // every row of the result.
    static void ReplaceFilter(GridTableView* view, const std::function<void(GridFilterGroup* root)>& fill);
    TGridPage* PageOfTag(EPageTag tag) const;
    GridTableView* ViewOfTag(EPageTag tag) const;
    void ResetViewFilter(EPageTag tag);
    void ShowFilterIndicator(EPageTag tag);
    QAction* NewAction(const QString& name, const QString& caption);
    void SetActionEnabled(QAction* a, bool on);

    void m_cxButton_ExpandAllRowsClick(EPageTag tag);
    void m_cxButton_CollapseAllRowsClick(EPageTag tag);
    void m_cxButton_ResetFilterClick(EPageTag tag);
    // The three reset buttons, by their Tag; a Tag that names no page is refused (PageTagOf).
    void m_cxButton_ResetFiltrBooksClick(QObject* sender);

    SGridPageParts m_parts;
    CatalogueOperations* m_ops = nullptr;
    EventHooks m_EventHooks;

private:
    void CreateFindComponents();

    EPageTag m_tag = ptBooks;
    QWidget* m_grid = nullptr;
    GridTableView* m_view = nullptr;
    QToolButton* m_start = nullptr;
    QCheckBox* m_autoWidth = nullptr;
    QLabel* m_advert = nullptr;
    QPushButton* m_resetButton = nullptr;
    QFrame* m_resetPanel = nullptr;
    QPointer<TfrmFindBook> m_FindBookWindow;
};

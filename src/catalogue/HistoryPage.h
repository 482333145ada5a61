// The main window's page "История карточек книг": the history grid, the jump to a book and the
// report of books held too long.
#pragma once

#include "catalogue/GridPage.h"

#include <QVariant>

class ClientDataSet;
class QComboBox;
class QKeyEvent;
class SqlConnection;

struct SHistoryPageParts : SGridPageParts
{
    ClientDataSet* books = nullptr;
    ClientDataSet* history = nullptr;
    // The catalogue the report of books held too long reads.
    SqlConnection* catalogue = nullptr;
};

class THistoryPage : public TGridPage
{
    Q_OBJECT
public:
    THistoryPage(const SHistoryPageParts& parts, QWidget* parent = nullptr);
    ~THistoryPage() override;

    void RefreshActions() override;
    void LetGoOfChildren() override;

    // Installs the typed compare on the history view.
    void SetupCompareHandlers();
    int m_cxGrid_BookHistoryDBTableView1DataControllerCompare(const QVariant& v1, const QVariant& v2,
                                                              int itemIndex) const;
    // The group columns are hidden (after the first layout).
    void HideGroupedColumns();

protected:
    QList<QPair<QAction*, QString>> HeaderActions() const override;
    QMenu* PagePopup() const override { return PopupMenu_GridHistory; }
    void AddPageTools(QHBoxLayout* tools) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void SetupReport();
    void PopupMenu_GridHistoryPopup(QObject* sender);
    void a_Action_GoToBookExecute();
    void m_cxGrid_BookHistoryDBTableView1MouseEnter();
    void m_cxButton_ShowNoReturnBooksClick();
    // Enter in the day count box runs the report; true when the key was taken.
    bool m_cxComboBox_NoReturnDaysKeyPress(QKeyEvent* e);

    SHistoryPageParts m_history;
    QWidget* m_cxGrid_BookHistory = nullptr;
    GridTableView* m_cxGrid_BookHistoryDBTableView1 = nullptr;
    QCheckBox* m_cxCheckBox_ColumnAutoWidthHistory = nullptr;
    QComboBox* m_cxComboBox_NoReturnDays = nullptr;
    QPushButton* m_cxButton_ShowNoReturnBooks = nullptr;
    QLabel* cxLabel9 = nullptr; // "дней": a click runs the report too
    QMenu* PopupMenu_GridHistory = nullptr;
    QAction* a_Action_FindBookInHistory = nullptr;
    QAction* a_Action_GoToBook = nullptr;
    bool m_lettingGo = false;
};

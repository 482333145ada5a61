// The main window's part of the data module's ReopenDataSets.
#include "Unit_frmMain.h"

#include "CatalogueOperations.h"
#include "Unit_dmData.h"

void TfrmMain::RegisterReopenSteps()
{
    if (!dmData)
        return;
    SReopenSteps& s = dmData->m_ReopenSteps;
    s.beforeReopen = [this] { SaveGridLayout(); };
    s.booksReopened = [this] { BuildGridColumns(QStringLiteral("books"), m_cxGrid_BookDBTableView1, m_BookFields); };
    s.historyReopened = [this] { BuildHistoryGridColumns(); };
    s.readersReopened = [this] { BuildGridColumns(QStringLiteral("readers"), m_cxGrid_ReaderDBTableView1, m_ReaderFields); };
    s.allReopened = [this] {
        RestoreGridLayout();
        CollapseGroupsAndRefreshMenus();
    };
}

void TfrmMain::SetCatalogueOperations(CatalogueOperations* ops)
{
    if (m_ops)
        disconnect(m_ops, nullptr, this, nullptr);
    m_ops = ops;
    if (!ops)
        return;
    // Columns changed: the data module's ReopenDataSets rebuilds the views.
    connect(ops, &CatalogueOperations::booksChanged, this, &TfrmMain::RefreshMenus);
    connect(ops, &CatalogueOperations::readersChanged, this, &TfrmMain::RefreshMenus);
}

void TfrmMain::RefreshMenus()
{
    PopupMenu_GridBookPopup(nullptr);
    PopupMenu_GridHistoryPopup(nullptr);
    PopupMenu_GridReadersPopup(nullptr);
}

void TfrmMain::CollapseGroupsAndRefreshMenus()
{
    CollapseAllGroups();
    RefreshMenus();
}

void TfrmMain::UnregisterReopenSteps()
{
    if (dmData)
        dmData->m_ReopenSteps = SReopenSteps();
}

// The main window's part of the data module's ReopenDataSets.
#include "catalogue/Unit_frmMain.h"
#include "catalogue/WhatToReadPage.h"

#include "ops/CatalogueOperations.h"
#include "shell/Unit_dmData.h"

void TfrmMain::RegisterReopenSteps()
{
    if (!dmData)
        return;
    UnregisterReopenSteps();
    connect(dmData, &TdmData::reopenStarting, this, [this] { SaveGridLayout(); });
    connect(dmData, &TdmData::booksReopened, this,
            [this] { BuildGridColumns(QStringLiteral("books"), m_cxGrid_BookDBTableView1, m_BookFields); });
    connect(dmData, &TdmData::historyReopened, this, [this] { BuildHistoryGridColumns(); });
    connect(dmData, &TdmData::readersReopened, this,
            [this] { BuildGridColumns(QStringLiteral("readers"), m_cxGrid_ReaderDBTableView1, m_ReaderFields); });
    connect(dmData, &TdmData::allReopened, this, [this] {
        RestoreGridLayout();
        CollapseGroupsAndRefreshMenus();
    });
}

void TfrmMain::SetCatalogueOperations(CatalogueOperations* ops)
{
    if (m_ops)
        disconnect(m_ops, nullptr, this, nullptr);
    m_ops = ops;
    m_pageWhatRead->SetCatalogueOperations(ops);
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
    if (!dmData)
        return;
    for (auto stage : {&TdmData::reopenStarting, &TdmData::booksReopened, &TdmData::historyReopened,
                       &TdmData::readersReopened, &TdmData::allReopened})
        disconnect(dmData, stage, this, nullptr);
}

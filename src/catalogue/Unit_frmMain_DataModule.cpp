// The main window's part of the data module's ReopenDataSets, and the catalogue's writes handed
// on to its pages (each follows what they announce).
#include "catalogue/Unit_frmMain.h"
#include "catalogue/BooksPage.h"
#include "catalogue/HistoryPage.h"
#include "catalogue/ReadersPage.h"
#include "catalogue/WhatToReadPage.h"

#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"
#include "shell/Unit_dmData.h"

void TfrmMain::RegisterReopenSteps()
{
    if (!dmData)
        return;
    UnregisterReopenSteps();
    connect(dmData, &TdmData::reopenStarting, this, [this] { SaveGridLayout(); });
    connect(dmData, &TdmData::booksReopened, this,
            [this] { BuildGridColumns(QStringLiteral("books"), BookView(), m_BookFields); });
    connect(dmData, &TdmData::historyReopened, this, [this] { BuildHistoryGridColumns(); });
    connect(dmData, &TdmData::readersReopened, this,
            [this] { BuildGridColumns(QStringLiteral("readers"), ReaderView(), m_ReaderFields); });
    connect(dmData, &TdmData::allReopened, this, [this] {
        RestoreGridLayout();
        CollapseGroupsAndRefreshMenus();
    });
}

void TfrmMain::SetCatalogueOperations(CatalogueOperations* ops)
{
    m_ops = ops;
    // Each page follows the changes it shows; columns changed: the data module's ReopenDataSets
    // rebuilds the views.
    m_pageBooks->SetCatalogueOperations(ops);
    m_pageHistory->SetCatalogueOperations(ops);
    m_pageReaders->SetCatalogueOperations(ops);
    m_pageWhatRead->SetCatalogueOperations(ops);
}

void TfrmMain::RefreshMenus()
{
    m_pageBooks->RefreshActions();
    m_pageHistory->RefreshActions();
    m_pageReaders->RefreshActions();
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

// The main window's part of the data module's ReopenDataSets, and its answers to what the
// catalogue's writes announce.
#include "catalogue/Unit_frmMain.h"
#include "catalogue/WhatToReadPage.h"

#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"
#include "shell/Unit_dmData.h"

namespace {

// A row saved by its card is shown: its groups open and it goes to the top of the view.
void ShowFocusedRow(GridTableView* view)
{
    if (view && view->FocusedRecordIndex() >= 0) {
        view->ExpandFocused(true);
        view->ScrollFocusedToTop();
    }
}

bool SavedByCard(const SRowsChange& change)
{
    return change.kind == SRowsChange::EKind::Added || change.kind == SRowsChange::EKind::Changed;
}

}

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
    connect(ops, &CatalogueOperations::booksChanged, this, &TfrmMain::BooksChanged);
    connect(ops, &CatalogueOperations::readersChanged, this, &TfrmMain::ReadersChanged);
}

void TfrmMain::BooksChanged(const SRowsChange& change)
{
    if (change.kind == SRowsChange::EKind::Imported) {
        // The data sets hold the imported books already. A catalogue that was empty had no
        // columns to show: its grids are built anew; else both go to the last books.
        if (!change.ids.empty() && dmData) {
            try {
                if (dmData->m_cdsBooks->RecordCount() == int(change.ids.size())) {
                    dmData->ReopenDataSets();
                } else {
                    dmData->m_cdsBooks->Last();
                    dmData->m_cdsHBooks->Last();
                }
            } catch (const EPlatformError& e) {
                Dialogs::ShowException(e);
            }
        }
        CollapseGroupsAndRefreshMenus();
        return;
    }
    // The first book enables the book and history actions, the last one gone disables them.
    RefreshMenus();
    if (SavedByCard(change))
        ShowFocusedRow(m_cxGrid_BookDBTableView1);
}

void TfrmMain::ReadersChanged(const SRowsChange& change)
{
    RefreshMenus();
    if (SavedByCard(change))
        ShowFocusedRow(m_cxGrid_ReaderDBTableView1);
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

#include "Unit_frmMain.h"

#include "Unit_dmData.h"

TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain(QWidget* owner) : QMainWindow(owner)
{
    setObjectName("frmMain");
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate()
{
    setWindowTitle(dmData ? dmData->m_strAppVersion : QStringLiteral("Shelfora"));
    resize(1024, 700);
}

void TfrmMain::SaveGridLayout() {}
void TfrmMain::RestoreGridLayout() {}
void TfrmMain::RebuildBookColumns() {}
void TfrmMain::RebuildHistoryColumns() {}
void TfrmMain::RebuildReaderColumns() {}
void TfrmMain::CollapseAllGroups() {}
void TfrmMain::PopupMenu_GridBookPopup(QObject*) {}
void TfrmMain::PopupMenu_GridHistoryPopup(QObject*) {}
void TfrmMain::PopupMenu_GridReadersPopup(QObject*) {}

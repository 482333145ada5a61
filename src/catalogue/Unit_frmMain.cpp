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

void TfrmMain::FormDestroy() {}
void TfrmMain::BuildGridColumns(const QString&, GridTableView*, MVector<MBookField*>&) {}
void TfrmMain::BuildHistoryGridColumns() {}
int TfrmMain::GetBookColumnIndex(const QString&) const { return -1; }
int TfrmMain::GetColumnIndex(const QString&, GridTableView*, const MVector<MBookField*>&) const { return -1; }
int TfrmMain::GetBookColumnIndexByCaption(const QString&) const { return -1; }
void TfrmMain::SaveGridLayout() {}
void TfrmMain::RestoreGridLayout() {}
void TfrmMain::CollapseAllGroups() {}
void TfrmMain::PopupMenu_GridBookPopup(QObject*) {}
void TfrmMain::PopupMenu_GridHistoryPopup(QObject*) {}
void TfrmMain::PopupMenu_GridReadersPopup(QObject*) {}
void TfrmMain::SetAppFontSize(int s) { m_AppFontSize = s; }
void TfrmMain::CoverEditorButtonClick(QWidget*) {}

// The main window's commands of the batch completion and of the search source settings.
#include "platform/core/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "shell/Unit_dmData.h"
#include "lookup/Unit_frmAutoSearchBooksInWeb.h"
#include "catalogue/Unit_frmMain.h"
#include "lookup/Unit_frmSetupBookWebSearch.h"

#include <QAction>

void TfrmMain::SetupBatchLookup()
{
    connect(a_Action_AutoSearchBooksInWeb, &QAction::triggered, this,
            GuardedSlot(&TfrmMain::a_Action_AutoSearchBooksInWebExecute));
    connect(a_Action_UpdateBookFromWeb, &QAction::triggered, this, GuardedSlot(&TfrmMain::a_Action_UpdateBookFromWebExecute));
    connect(a_Action_ShowDlg_SetupBookWebSearch, &QAction::triggered, this,
            GuardedSlot(&TfrmMain::a_Action_ShowDlg_SetupBookWebSearchExecute));
}

void TfrmMain::a_Action_AutoSearchBooksInWebExecute()
{
    Dialogs::ExecModal(BatchWindow());
}

void TfrmMain::a_Action_UpdateBookFromWebExecute()
{
    if (!dmData)
        return;
    ClientDataSet* ds = dmData->m_cdsBooks;
    if (!ds || !ds->Active() || ds->IsEmpty() || ds->RecNo() < 0)
        return;
    auto text = [ds](const char* field) {
        const int c = ds->FieldIndex(QString::fromLatin1(field));
        if (c < 0)
            return QString();
        const QVariant& v = ds->Value(ds->RecNo(), c);
        return v.isNull() || !v.canConvert<QString>() ? QString() : v.toString();
    };
    const int cId = ds->FieldIndex(QStringLiteral("id"));
    const qint64 id = cId >= 0 ? ds->Value(ds->RecNo(), cId).toLongLong() : 0;
    TfrmAutoSearchBooksInWeb_ByName2* step = BatchStepWindow();
    step->FillCard(id, text("name"), text("author"), text("isbn"));
    Dialogs::ExecModal(step);
}

void TfrmMain::a_Action_ShowDlg_SetupBookWebSearchExecute()
{
    TfrmSetupBookWebSearch* setup = SetupBookWebSearchWindow();
    setup->LoadSettings();
    Dialogs::ExecModal(setup);
}

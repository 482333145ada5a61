// The main window's commands for the user's own attributes: add, remove, replace a list value.
#include "Unit_frmMain.h"

#include "Dialogs.h"
#include "Unit_frmAddNewAttribut.h"
#include "Unit_frmAddNewBook.h"
#include "Unit_frmDeleteUserAttribut.h"
#include "Unit_frmEdiitAtributsValues_forTypeList.h"

#include <QAction>

void TfrmMain::CreateAttributeDialogs()
{
    if (!frmAddNewAttribut)
        frmAddNewAttribut = new TfrmAddNewAttribut(this);
    if (!frmDeleteUserAttribut)
        frmDeleteUserAttribut = new TfrmDeleteUserAttribut(this);
    if (!frmEdiitAtributsValues_forTypeList)
        frmEdiitAtributsValues_forTypeList = new TfrmEdiitAtributsValues_forTypeList(this);
    // The dialogs belong to this window and go with it.
    for (QWidget* w : std::initializer_list<QWidget*>{frmAddNewAttribut, frmDeleteUserAttribut,
                                                       frmEdiitAtributsValues_forTypeList})
        connect(w, &QObject::destroyed, [w] {
            if (w == frmAddNewAttribut)
                frmAddNewAttribut = nullptr;
            else if (w == frmDeleteUserAttribut)
                frmDeleteUserAttribut = nullptr;
            else if (w == frmEdiitAtributsValues_forTypeList)
                frmEdiitAtributsValues_forTypeList = nullptr;
        });
}

void TfrmMain::ConnectAttributeActions()
{
    connect(a_Action_AddNewBookAttribut, &QAction::triggered, this, [this] { a_Action_AddNewBookAttributExecute(); });
    connect(a_Action_DeleteBookAttribut, &QAction::triggered, this, [this] { a_Action_DeleteBookAttributExecute(); });
    connect(a_Action_EdiitAtributsValues_forTypeList, &QAction::triggered, this,
            [this] { a_Action_EdiitAtributsValues_forTypeListExecute(); });
}

void TfrmMain::a_Action_AddNewBookAttributExecute()
{
    try {
        CreateAttributeDialogs();
        Dialogs::ShowMessage(QStringLiteral(
            "Добавление нового атрибута позволяет Вам добавлять ко всем книгам свою информацию.\r\n\r\n"
            "Например, вы можете создать свой атрибут «Уже прочитал» с типом Логический (Да/Нет), и тогда в таблице "
            "появится новая колонка «Уже прочитал», и для каждой прочитанной книги Вы сможете поставить галочку.\r\n\r\n"
            "Или например, вы можете создать атрибут «Моя оценка» с типом Число, и тогда сможете в столбце «Моя "
            "оценка» оценивать книгу по 5, 10 или какой Вам вздумается бальной системе :) А потом выполнять "
            "сортировку/группировку по этому полю.\r\n"));
        Dialogs::ExecModal(frmAddNewAttribut);
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

void TfrmMain::a_Action_DeleteBookAttributExecute()
{
    try {
        CreateAttributeDialogs();
        frmDeleteUserAttribut->Execute();
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

void TfrmMain::a_Action_EdiitAtributsValues_forTypeListExecute()
{
    try {
        CreateAttributeDialogs();
        Dialogs::ExecModal(frmEdiitAtributsValues_forTypeList);
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

// The main window's commands for the user's own attributes: add, remove, replace a list value.
#include "Unit_frmMain.h"

#include "Dialogs.h"
#include "GridFilter.h"
#include "GridTableView.h"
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
    frmAddNewAttribut->SetCatalogueOperations(m_ops);
    frmAddNewAttribut->SetHost(this);
    frmDeleteUserAttribut->SetCatalogueOperations(m_ops);
    frmDeleteUserAttribut->SetHost(this);
    frmEdiitAtributsValues_forTypeList->SetCatalogueOperations(m_ops);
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

void TfrmMain::ChangeBookColumns(const std::function<void()>& change)
{
    GridTableView* const views[] = {m_cxGrid_BookDBTableView1, m_cxGrid_BookHistoryDBTableView1};
    std::vector<GridFilterSaved> filters;
    for (GridTableView* v : views)
        filters.push_back(v->Filter()->Save());
    // Also after a failed change: the columns may have been made anew by its rollback.
    struct Restore
    {
        TfrmMain* form;
        GridTableView* const* views;
        const std::vector<GridFilterSaved>& filters;
        ~Restore()
        {
            for (size_t i = 0; i < filters.size(); ++i) {
                GridTableView* v = views[i];
                v->Filter()->Restore(filters[i], [v](const QString& field) { return v->ColumnByField(field); });
            }
            form->FillSortGroupLists();
        }
    } restore{this, views, filters};
    change();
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

// The main window's commands for the user's own attributes: add, remove, replace a list value.
#include "catalogue/Unit_frmMain.h"

#include "catalogue/CardErrors.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridFilter.h"
#include "platform/ui/GridTableView.h"
#include "catalogue/Unit_frmAddNewAttribut.h"
#include "catalogue/Unit_frmDeleteUserAttribut.h"
#include "catalogue/Unit_frmEdiitAtributsValues_forTypeList.h"

#include <QAction>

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
        TfrmAddNewAttribut* dialog = AddAttributeDialog();
        Dialogs::ShowMessage(QStringLiteral(
            "Добавление нового атрибута позволяет Вам добавлять ко всем книгам свою информацию.\r\n\r\n"
            "Например, вы можете создать свой атрибут «Уже прочитал» с типом Логический (Да/Нет), и тогда в таблице "
            "появится новая колонка «Уже прочитал», и для каждой прочитанной книги Вы сможете поставить галочку.\r\n\r\n"
            "Или например, вы можете создать атрибут «Моя оценка» с типом Число, и тогда сможете в столбце «Моя "
            "оценка» оценивать книгу по 5, 10 или какой Вам вздумается бальной системе :) А потом выполнять "
            "сортировку/группировку по этому полю.\r\n"));
        Dialogs::ExecModal(dialog);
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

void TfrmMain::a_Action_DeleteBookAttributExecute()
{
    try {
        DeleteAttributeDialog()->Execute();
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

void TfrmMain::a_Action_EdiitAtributsValues_forTypeListExecute()
{
    try {
        Dialogs::ExecModal(ListValueDialog());
    } catch (const std::exception& e) {
        ReportCardError(e);
    }
}

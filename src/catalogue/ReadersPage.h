// The main window's page "Карточки читателей": the readers grid and the reader card commands.
#pragma once

#include "catalogue/GridPage.h"

class ClientDataSet;
class TfrmAddNewReader;
class TfrmMsgDlg;

// The readers data set plus factories for the reader card and the question box. The page calls a
// factory each time a command needs one.
struct SReadersPageParts : SGridPageParts
{
    ClientDataSet* readers = nullptr;
    std::function<TfrmAddNewReader*()> readerCard;
    std::function<TfrmMsgDlg*()> questionBox;
};

class TReadersPage : public TGridPage
{
    Q_OBJECT
public:
    TReadersPage(const SReadersPageParts& parts, QWidget* parent = nullptr);
    ~TReadersPage() override;

    void RefreshActions() override;
    // The new reader card (the lending dialog's "Добавить нового читателя").
    void RunAddNewReader();

protected:
    QList<QPair<QAction*, QString>> HeaderActions() const override;
    // Returns null until CreateActions has run.
    QMenu* PagePopup() const override { return PopupMenu_GridReaders; }

protected:
    // Also shows the row its card saved.
    void ReadersChanged(const SRowsChange& change) override;

private:
    void CreateActions();
    void SetupReaders();
    // The sender is ignored; RefreshActions passes nullptr.
    void PopupMenu_GridReadersPopup(QObject* sender);
    void a_Action_EditReaderExecute();
    void a_Action_AddNewReaderExecute();
    void a_Action_DeleteReaderExecute();
    void a_Action_GoToReaderHistoryExecute();
    void m_cxGrid_ReaderDBTableView1CellDblClick(int recordIndex, Qt::MouseButton button);
    void m_cxGrid_ReaderDBTableView1MouseEnter();
    void m_cxCheckBox_ColumnAutoWidthReadersPropertiesChange();

    // The readers' own parts; the base page keeps its own m_parts.
    SReadersPageParts m_readers;
    // Taken from the base page in the constructor, after CreateTablePage.
    QWidget* m_cxGrid_Reader = nullptr;
    GridTableView* m_cxGrid_ReaderDBTableView1 = nullptr;
    // Its toggled signal sets the view's column auto-width.
    QCheckBox* m_cxCheckBox_ColumnAutoWidthReaders = nullptr;
    QMenu* PopupMenu_GridReaders = nullptr;
    QAction* a_Action_FindReader = nullptr;
    QAction* a_Action_EditReader = nullptr;
    QAction* a_Action_AddNewReader = nullptr;
    QAction* a_Action_DeleteReader = nullptr;
    QAction* a_Action_GoToReaderHistory = nullptr;
};

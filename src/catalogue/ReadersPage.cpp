// The main window's page "Карточки читателей" and its reader commands: add, edit and delete
// reader cards.
#include "catalogue/ReadersPage.h"

#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"
#include "catalogue/Unit_frmAddNewReader.h"
#include "shell/Unit_frmMsgDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTreeView>

TReadersPage::TReadersPage(const SReadersPageParts& parts, QWidget* parent)
    : TGridPage(ptReaders, parts, parent), m_readers(parts)
{
    setObjectName("cxTabSheet_Readers");
    CreateActions();
    CreateTablePage(ptReaders, this);
    m_cxGrid_Reader = Grid();
    m_cxGrid_ReaderDBTableView1 = View();
    m_cxCheckBox_ColumnAutoWidthReaders = ColumnAutoWidthBox();
    SetupView();
    m_cxGrid_ReaderDBTableView1->SetEmptyText("<База данных пуста - добавьте карточки читателей>");
    connect(m_cxGrid_ReaderDBTableView1, &GridTableView::mouseEntered, this,
            [this] { m_cxGrid_ReaderDBTableView1MouseEnter(); });
    // The data changes under the view: the actions follow the current record.
    connect(m_cxGrid_ReaderDBTableView1, &GridTableView::focusedRecordChanged, this,
            [this] { PopupMenu_GridReadersPopup(nullptr); });
    SetupReaders();
}

TReadersPage::~TReadersPage() = default;

void TReadersPage::SetCatalogueOperations(CatalogueOperations* ops)
{
    if (m_ops)
        disconnect(m_ops, nullptr, this, nullptr);
    TGridPage::SetCatalogueOperations(ops);
    if (!ops)
        return;
    connect(ops, &CatalogueOperations::booksChanged, this, [this] { RefreshActions(); });
    connect(ops, &CatalogueOperations::readersChanged, this, [this] { RefreshActions(); });
}

void TReadersPage::RefreshActions()
{
    PopupMenu_GridReadersPopup(nullptr);
}

void TReadersPage::CreateActions()
{
    a_Action_FindReader = NewAction("a_Action_FindReader", "Поиск карточек читателей");
    a_Action_EditReader = NewAction("a_Action_EditReader", "Редактировать карточку читателя");
    a_Action_AddNewReader = NewAction("a_Action_AddNewReader", "Добавить нового читателя");
    a_Action_DeleteReader = NewAction("a_Action_DeleteReader", "Удалить карточку читателя");
    a_Action_GoToReaderHistory = NewAction("a_Action_GoToReaderHistory", "Посмотреть историю карточки читателя");

    PopupMenu_GridReaders = new QMenu(this);
    PopupMenu_GridReaders->setObjectName("PopupMenu_GridReaders");
    PopupMenu_GridReaders->addAction(a_Action_FindReader);
    PopupMenu_GridReaders->addSeparator();
    PopupMenu_GridReaders->addAction(a_Action_AddNewReader);
    PopupMenu_GridReaders->addAction(a_Action_EditReader);
    PopupMenu_GridReaders->addAction(a_Action_DeleteReader);
    PopupMenu_GridReaders->addSeparator();
    PopupMenu_GridReaders->addAction(a_Action_GoToReaderHistory);
    connect(PopupMenu_GridReaders, &QMenu::aboutToShow, this,
            [this] { PopupMenu_GridReadersPopup(PopupMenu_GridReaders); });
    connect(a_Action_FindReader, &QAction::triggered, this, [this] { ShowFindWindow(); });
    connect(a_Action_GoToReaderHistory, &QAction::triggered, this,
            GuardedSlot(this, &TReadersPage::a_Action_GoToReaderHistoryExecute));
}

QList<QPair<QAction*, QString>> TReadersPage::HeaderActions() const
{
    return {{a_Action_FindReader, "m_cxButton_FindReader"}, {a_Action_AddNewReader, "m_cxButton_AddReader"}};
}

void TReadersPage::PopupMenu_GridReadersPopup(QObject*)
{
    const bool any = m_cxGrid_ReaderDBTableView1->RecordCount() > 0;
    for (QAction* a : {a_Action_FindReader, a_Action_EditReader, a_Action_DeleteReader, a_Action_GoToReaderHistory})
        SetActionEnabled(a, any);
}

void TReadersPage::m_cxGrid_ReaderDBTableView1MouseEnter()
{
    m_cxGrid_ReaderDBTableView1->Tree()->setFocus();
}

void TReadersPage::SetupReaders()
{
    connect(a_Action_EditReader, &QAction::triggered, this, GuardedSlot(this, &TReadersPage::a_Action_EditReaderExecute));
    connect(a_Action_AddNewReader, &QAction::triggered, this, GuardedSlot(this, &TReadersPage::a_Action_AddNewReaderExecute));
    connect(a_Action_DeleteReader, &QAction::triggered, this, GuardedSlot(this, &TReadersPage::a_Action_DeleteReaderExecute));
    connect(m_cxGrid_ReaderDBTableView1, &GridTableView::cellDoubleClicked, this,
            [this](int rec, Qt::MouseButton b) { m_cxGrid_ReaderDBTableView1CellDblClick(rec, b); });
    connect(m_cxCheckBox_ColumnAutoWidthReaders, &QCheckBox::toggled, this,
            [this] { m_cxCheckBox_ColumnAutoWidthReadersPropertiesChange(); });
}

void TReadersPage::a_Action_EditReaderExecute()
{
    if (!m_readers.readers || !m_readers.readers->Active() || m_readers.readers->IsEmpty())
        return; // editing no reader would add one
    TfrmAddNewReader* card = m_readers.readerCard();
    card->PrepareCard(ECardCaller::EditReader);
    Dialogs::ExecModal(card);
}

void TReadersPage::a_Action_AddNewReaderExecute()
{
    TfrmAddNewReader* card = m_readers.readerCard();
    card->PrepareCard(ECardCaller::NewReader);
    Dialogs::ExecModal(card);
}

void TReadersPage::RunAddNewReader()
{
    a_Action_AddNewReader->trigger();
}

void TReadersPage::a_Action_DeleteReaderExecute()
{
    ClientDataSet* readers = m_readers.readers;
    if (!readers || !readers->Active() || readers->IsEmpty())
        return;
    const QString question = QStringLiteral("Действительно хотите удалить карточку?");
    if (m_readers.questionBox()->ShowQuestion(QStringLiteral("Внимание"), question, false, false) != 1)
        return;
    // The reader of the focused row; with a group row focused there is none.
    const int rec = m_cxGrid_ReaderDBTableView1->FocusedRecordIndex();
    if (rec < 0)
        return;
    readers->MoveTo(rec);
    m_ops->DeleteReader(readers->FieldByName(QStringLiteral("id")).AsInteger());
}

void TReadersPage::m_cxGrid_ReaderDBTableView1CellDblClick(int recordIndex, Qt::MouseButton button)
{
    if (button == Qt::LeftButton && recordIndex >= 0 && a_Action_EditReader->isEnabled())
        a_Action_EditReader->trigger();
}

void TReadersPage::m_cxCheckBox_ColumnAutoWidthReadersPropertiesChange()
{
    m_cxGrid_ReaderDBTableView1->SetColumnAutoWidth(m_cxCheckBox_ColumnAutoWidthReaders->isChecked());
}

// The readers page's reader commands: add, edit and delete reader cards.
#include "catalogue/ReadersPage.h"

#include "ops/CatalogueOperations.h"
#include "platform/core/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridTableView.h"
#include "catalogue/Unit_frmAddNewReader.h"
#include "shell/Unit_frmMsgDlg.h"

#include <QAction>
#include <QCheckBox>

void TReadersPage::SetupReaders()
{
    // Each command runs through GuardedSlot; the view and the check box must already be set.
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
    // A card is asked from the factory on each edit and is prepared for editing before it is shown
    // modally.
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
    // Triggers the action instead of calling the slot, so the call goes through the same guarded
    // connection as the menu does.
    a_Action_AddNewReader->trigger();
}

void TReadersPage::a_Action_DeleteReaderExecute()
{
    ClientDataSet* readers = m_readers.readers;
    if (!readers || !readers->Active() || readers->IsEmpty())
        return;
    const QString question = QStringLiteral("Действительно хотите удалить карточку?");
    // Only a result of 1 goes on to delete.
    if (m_readers.questionBox()->ShowQuestion(QStringLiteral("Внимание"), question, false, false) != 1)
        return;
    // The reader of the focused row; with a group row focused there is none.
    const int rec = m_cxGrid_ReaderDBTableView1->FocusedRecordIndex();
    if (rec < 0)
        return;
    // Moves the data set to the focused record so that FieldByName reads that reader's id.
    readers->MoveTo(rec);
    m_ops->DeleteReader(readers->FieldByName(QStringLiteral("id")).AsInteger());
}

void TReadersPage::m_cxGrid_ReaderDBTableView1CellDblClick(int recordIndex, Qt::MouseButton button)
{
    // Only left double clicks on a record row edit, and only while the edit action is enabled;
    // group rows give a negative index.
    if (button == Qt::LeftButton && recordIndex >= 0 && a_Action_EditReader->isEnabled())
        a_Action_EditReader->trigger();
}

void TReadersPage::m_cxCheckBox_ColumnAutoWidthReadersPropertiesChange()
{
    m_cxGrid_ReaderDBTableView1->SetColumnAutoWidth(m_cxCheckBox_ColumnAutoWidthReaders->isChecked());
}

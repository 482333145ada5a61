#include "Unit_frmAddNewReader.h"

#include "LayoutStore.h"
#include "Unit_dmData.h"
#include "Unit_frmMain.h"
#include "VerticalGrid.h"

#include <QLineEdit>


TfrmAddNewReader::TfrmAddNewReader(QWidget* owner) : TfrmAddNewBook(owner)
{
    setObjectName("frmAddNewReader");
}

TfrmAddNewReader::~TfrmAddNewReader()
{
}

void TfrmAddNewReader::FormCreate()
{
    RestoreCardLayout(QStringLiteral("data/f_addnewreader.ini"));
    m_cxTextEdit_EditComment->setEnabled(false);
    if (frmMain) {
        m_GridView = frmMain->ReaderView();
        m_Fields = &frmMain->m_ReaderFields;
        SetContentFontSize(frmMain->m_AppFontSize);
    }
    if (dmData) {
        m_cdsData = dmData->m_cdsReaders;
        m_cdsHistory = nullptr;
    }
}

void TfrmAddNewReader::PrepareNewCard()
{
    const int id = NewBookId();
    if (VerticalGridRow* r = RowOfField(QStringLiteral("id")))
        r->SetValue(QVariant(id));
    if (VerticalGridRow* r = RowOfField(QStringLiteral("fio")))
        r->SetValue(QVariant(QStringLiteral("Читатель #") + QString::number(id)));
    RestoreSavedValues();
    m_cxVerticalGrid_RowEditor->RefreshStyles();
}

void TfrmAddNewReader::RefreshCallerActions()
{
    if (frmMain)
        frmMain->PopupMenu_GridReadersPopup(nullptr);
}

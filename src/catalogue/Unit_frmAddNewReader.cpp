#include "Unit_frmAddNewReader.h"

#include "LayoutStore.h"
#include "Unit_dmData.h"
#include "CatalogueHost.h"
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
    if (m_host) {
        m_GridView = m_host->ReaderView();
        m_Fields = &m_host->ReaderFields();
        SetContentFontSize(m_host->AppFontSize());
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

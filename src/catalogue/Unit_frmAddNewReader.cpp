#include "catalogue/Unit_frmAddNewReader.h"

#include "platform/ui/LayoutStore.h"
#include "catalogue/CatalogueHost.h"
#include "platform/ui/VerticalGrid.h"
#include "platform/ui/WindowHints.h"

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
    const SCatalogueData d = DataOf(m_host);
    if (d.connection) {
        m_cdsData = d.readers;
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

void TfrmAddNewReader::showEvent(QShowEvent* e)
{
    // A position the layout file gave, or none (a fresh folder): then the first opening is
    // centred on the main window.
    const bool restored = testAttribute(Qt::WA_Moved);
    TfrmAddNewBook::showEvent(e);
    // Every opening names its place itself, so the window manager does not choose another one.
    if (m_bShownBefore)
        WindowHints::PlaceAt(this, m_lastPos);
    else if (restored)
        WindowHints::PlaceAt(this, pos());
    else
        WindowHints::CentreOn(this, parentWidget());
}

void TfrmAddNewReader::hideEvent(QHideEvent* e)
{
    m_lastPos = pos();
    m_bShownBefore = true;
    TfrmAddNewBook::hideEvent(e);
}

// The windows the main window owns: each made on its first use, with what its creation at start
// used to give it, and destroyed before the main window in the reverse order of their making.
#include "catalogue/Unit_frmMain.h"

#include "shell/Unit_frmAbout.h"
#include "lookup/Unit_frmAddBookMaster.h"
#include "lookup/Unit_frmAddBookSearchResult.h"
#include "catalogue/Unit_frmAddNewAttribut.h"
#include "catalogue/Unit_frmAddNewBook.h"
#include "catalogue/Unit_frmAddNewReader.h"
#include "shell/Unit_frmAppSettings.h"
#include "lookup/Unit_frmAutoSearchBooksInWeb.h"
#include "catalogue/Unit_frmDeleteUserAttribut.h"
#include "catalogue/Unit_frmEdiitAtributsValues_forTypeList.h"
#include "catalogue/Unit_frmExportDB.h"
#include "catalogue/Unit_frmImportFromTxt.h"
#include "catalogue/Unit_frmImportFromTxtPreView.h"
#include "shell/Unit_frmInfo.h"
#include "shell/Unit_frmMsgDlg.h"
#include "lookup/Unit_frmSetupBookWebSearch.h"
#include "shell/Unit_dmData.h"

// Returns the window held in slot and calls make only when the slot is empty. A slot is empty when
// the window was never made, or when it has been destroyed since, because a QPointer turns null
// when its object goes away. Each newly made window is appended to m_OwnedWindows, so that list
// keeps the order in which the windows were made.
template <class W, class Make>
W* TfrmMain::Owned(QPointer<W>& slot, Make make)
{
    if (!slot) {
        W* w = make();
        slot = w;
        // The list holds QPointers. The entry of a destroyed window stays in the list as null, and
        // a window made again after that gets a second, later entry.
        m_OwnedWindows.emplace_back(w);
    }
    return slot;
}

// Pops from the back, so the last window made is deleted first. The pointer is copied before
// pop_back because the entry is gone after it. An entry whose window was already destroyed yields
// null, and deleting null does nothing.
void TfrmMain::DestroyOwnedWindows()
{
    while (!m_OwnedWindows.empty()) {
        QPointer<QWidget> w = m_OwnedWindows.back();
        m_OwnedWindows.pop_back();
        delete w.data();
    }
}

// Walks the windows in the order they were made and skips destroyed ones. Returns the first window
// with that object name, or nullptr when none has it.
QWidget* TfrmMain::MadeWindow(const QString& objectName) const
{
    for (const QPointer<QWidget>& w : m_OwnedWindows)
        if (w && w->objectName() == objectName)
            return w;
    return nullptr;
}

// Names come in the order the windows were made, and destroyed windows are skipped. A name shows
// up twice if two live windows share it.
QStringList TfrmMain::MadeWindowNames() const
{
    QStringList names;
    for (const QPointer<QWidget>& w : m_OwnedWindows)
        if (w)
            names << w->objectName();
    return names;
}

namespace {

// A card editor; its FormCreate reads the font size and the field list as they are now.
template <class Card>
Card* NewCard(TfrmMain* main, CatalogueOperations* ops)
{
    // Operations, host and info window are set before FormCreate, so FormCreate already sees them.
    // The info window is handed over as a function, which makes it only when the card first asks
    // for it.
    auto* w = new Card(main);
    w->SetCatalogueOperations(ops);
    w->SetHost(main);
    w->SetInfoWindow([main] { return main->InfoWindow(); });
    w->FormCreate();
    return w;
}

}

TfrmAddNewBook* TfrmMain::BookCard()
{
    // The book and reader cards are built by the same NewCard steps and differ only in their type.
    return Owned(m_BookCard, [this] { return NewCard<TfrmAddNewBook>(this, m_ops); });
}

TfrmAddNewReader* TfrmMain::ReaderCard()
{
    return Owned(m_ReaderCard, [this] { return NewCard<TfrmAddNewReader>(this, m_ops); });
}

TfrmAbout* TfrmMain::AboutBox()
{
    return Owned(m_AboutBox, [this] {
        auto* w = new TfrmAbout(this);
        // Without the data module the about box gets no version or program directory before its
        // FormCreate runs.
        if (dmData)
            w->SetProgram(dmData->ProgramVersion(), dmData->ProgramDir());
        w->FormCreate();
        return w;
    });
}

TfrmAddBookMaster* TfrmMain::AddBookWizard()
{
    return Owned(m_AddBookWizard, [this] {
        // The program directory is read from Data() once, when the wizard is constructed.
        auto* w = new TfrmAddBookMaster(this, Data().programDir);
        w->SetHost(this);
        return w;
    });
}

TfrmAddBookSearchResult* TfrmMain::AddBookResultWindow()
{
    return Owned(m_AddBookResult, [this] {
        auto* w = new TfrmAddBookSearchResult(this, Data().programDir);
        w->SetHost(this);
        w->SetCatalogueOperations(m_ops);
        return w;
    });
}

TfrmEditBookSearchResult* TfrmMain::EditBookResultWindow()
{
    return Owned(m_EditBookResult, [this] {
        auto* w = new TfrmEditBookSearchResult(this, Data().programDir);
        w->SetHost(this);
        w->SetCatalogueOperations(m_ops);
        return w;
    });
}

TfrmSetupBookWebSearch* TfrmMain::SetupBookWebSearchWindow()
{
    return Owned(m_SetupBookWebSearch, [this] {
        auto* w = new TfrmSetupBookWebSearch(this);
        w->SetHost(this);
        return w;
    });
}

TfrmInfo* TfrmMain::InfoWindow()
{
    return Owned(m_InfoWindow, [this] {
        auto* w = new TfrmInfo(this);
        if (dmData)
            w->SetProgramDir(dmData->ProgramDir());
        return w;
    });
}

TfrmMsgDlg* TfrmMain::QuestionBox()
{
    // One question box is shared by every caller of QuestionBox, including the delete-attribute
    // dialog.
    return Owned(m_QuestionBox, [this] { return new TfrmMsgDlg(this); });
}

TfrmExportDB* TfrmMain::ExportWindow()
{
    return Owned(m_ExportWindow, [this] {
        auto* w = new TfrmExportDB(this);
        w->SetHost(this);
        return w;
    });
}

TfrmAppSettings* TfrmMain::AppSettingsWindow()
{
    return Owned(m_AppSettings, [this] {
        auto* w = new TfrmAppSettings(this);
        // This window's host is the data module, not the main window, and it is set before
        // FormCreate.
        w->SetHost(dmData);
        w->FormCreate();
        return w;
    });
}

TfrmImportFromTxt* TfrmMain::ImportWindow()
{
    return Owned(m_ImportWindow, [this] {
        auto* w = new TfrmImportFromTxt(this);
        w->SetCatalogueOperations(m_ops);
        w->SetHost(this);
        // The preview is asked for through ImportPreviewWindow, which goes through Owned. Import
        // and any other caller therefore share one preview, made the first time it is needed.
        w->SetPreviewWindow([this] { return ImportPreviewWindow(); });
        return w;
    });
}

TfrmImportFromTxtPreView* TfrmMain::ImportPreviewWindow()
{
    return Owned(m_ImportPreview, [this] {
        auto* w = new TfrmImportFromTxtPreView(this);
        w->SetCatalogueOperations(m_ops);
        w->SetHost(this);
        return w;
    });
}

TfrmAutoSearchBooksInWeb* TfrmMain::BatchWindow()
{
    return Owned(m_BatchWindow, [this] {
        auto* w = new TfrmAutoSearchBooksInWeb(this);
        w->SetCatalogueOperations(m_ops);
        w->SetHost(this);
        return w;
    });
}

TfrmAutoSearchBooksInWeb_ByName2* TfrmMain::BatchStepWindow()
{
    return Owned(m_BatchStep, [this] {
        auto* w = new TfrmAutoSearchBooksInWeb_ByName2(this);
        w->SetHost(this);
        return w;
    });
}

TfrmAddNewAttribut* TfrmMain::AddAttributeDialog()
{
    return Owned(m_AddAttribute, [this] {
        auto* w = new TfrmAddNewAttribut(this, Data().programDir);
        w->SetCatalogueOperations(m_ops);
        w->SetHost(this);
        return w;
    });
}

TfrmDeleteUserAttribut* TfrmMain::DeleteAttributeDialog()
{
    return Owned(m_DeleteAttribute, [this] {
        auto* w = new TfrmDeleteUserAttribut(this);
        w->SetCatalogueOperations(m_ops);
        w->SetHost(this);
        // The delete dialog gets the question box as a function, so it is made only if the dialog
        // asks a question.
        w->SetQuestionBox([this] { return QuestionBox(); });
        return w;
    });
}

TfrmEdiitAtributsValues_forTypeList* TfrmMain::ListValueDialog()
{
    return Owned(m_ListValueDialog, [this] {
        // This dialog gets only the catalogue operations and no host.
        auto* w = new TfrmEdiitAtributsValues_forTypeList(this);
        w->SetCatalogueOperations(m_ops);
        return w;
    });
}

// The windows made at start and destroyed at the end of the run.
#include "ProgramWindows.h"

#include "Unit_frmAbout.h"
#include "Unit_frmAddBookMaster.h"
#include "Unit_frmAddBookSearchResult.h"
#include "Unit_frmAddNewBook.h"
#include "Unit_frmAddNewReader.h"
#include "Unit_frmAppSettings.h"
#include "Unit_frmAutoSearchBooksInWeb.h"
#include "Unit_frmExportDB.h"
#include "Unit_frmImportFromTxt.h"
#include "Unit_frmImportFromTxtPreView.h"
#include "Unit_frmInfo.h"
#include "Unit_frmMain.h"
#include "Unit_frmMsgDlg.h"
#include "Unit_frmSetupBookWebSearch.h"
#include "Unit_frmUpdateProcess.h"
#include "Unit_dmData.h"

#include <initializer_list>

namespace AppWindows::Program {

QWidget* CreateAll()
{
    CatalogueOperations* ops = &dmData->Operations();
    frmMain = new TfrmMain();
    frmMain->SetCatalogueOperations(ops);
    frmMain->FormCreate();
    frmAddNewBook = new TfrmAddNewBook(frmMain);
    frmAddNewBook->SetCatalogueOperations(ops);
    frmAddNewBook->SetHost(frmMain);
    frmAddNewBook->FormCreate();
    frmAddNewReader = new TfrmAddNewReader(frmMain);
    frmAddNewReader->SetCatalogueOperations(ops);
    frmAddNewReader->SetHost(frmMain);
    frmAddNewReader->FormCreate();
    frmAbout = new TfrmAbout(frmMain);
    frmAbout->FormCreate();
    frmAddBookMaster = new TfrmAddBookMaster(frmMain);
    frmAddBookMaster->SetHost(frmMain);
    frmAddBookSearchResult = new TfrmAddBookSearchResult(frmMain);
    frmAddBookSearchResult->SetHost(frmMain);
    frmAddBookSearchResult->SetCatalogueOperations(ops);
    frmInfo = new TfrmInfo(frmMain);
    frmMsgDlg = new TfrmMsgDlg(frmMain);
    frmAppSettings = new TfrmAppSettings(frmMain);
    frmAppSettings->FormCreate();
    // An update check started before the main window may already have made it.
    if (!frmUpdateProcess)
        frmUpdateProcess = new TfrmUpdateProcess(frmMain);
    frmEditBookSearchResult = new TfrmEditBookSearchResult(frmMain);
    frmEditBookSearchResult->SetHost(frmMain);
    frmEditBookSearchResult->SetCatalogueOperations(ops);
    frmImportFromTxt = new TfrmImportFromTxt(frmMain);
    frmImportFromTxt->SetCatalogueOperations(ops);
    frmImportFromTxtPreView = new TfrmImportFromTxtPreView(frmMain);
    frmImportFromTxtPreView->SetCatalogueOperations(ops);
    frmExportDB = new TfrmExportDB(frmMain);
    frmSetupBookWebSearch = new TfrmSetupBookWebSearch(frmMain);
    frmAutoSearchBooksInWeb = new TfrmAutoSearchBooksInWeb(frmMain);
    frmAutoSearchBooksInWeb->SetCatalogueOperations(ops);
    frmAutoSearchBooksInWeb->SetHost(frmMain);
    frmAutoSearchBooksInWeb_ByName2 = new TfrmAutoSearchBooksInWeb_ByName2(frmMain);
    frmAutoSearchBooksInWeb_ByName2->SetHost(frmMain);
    frmMain->CreateAttributeDialogs();
    return frmMain;
}

void DestroyAll()
{
    // The dialogs are children of the main window and go before it, in reverse order of creation.
    for (QWidget* w : std::initializer_list<QWidget*>{frmAutoSearchBooksInWeb_ByName2, frmAutoSearchBooksInWeb,
                                                      frmSetupBookWebSearch, frmExportDB, frmImportFromTxtPreView,
                                                      frmImportFromTxt, frmEditBookSearchResult, frmUpdateProcess,
                                                      frmAppSettings, frmMsgDlg, frmInfo, frmAddBookSearchResult,
                                                      frmAddBookMaster, frmAbout, frmAddNewReader, frmAddNewBook})
        delete w;
    frmAutoSearchBooksInWeb_ByName2 = nullptr;
    frmAutoSearchBooksInWeb = nullptr;
    frmSetupBookWebSearch = nullptr;
    frmExportDB = nullptr;
    frmImportFromTxtPreView = nullptr;
    frmImportFromTxt = nullptr;
    frmEditBookSearchResult = nullptr;
    frmUpdateProcess = nullptr;
    frmAppSettings = nullptr;
    frmMsgDlg = nullptr;
    frmInfo = nullptr;
    frmAddBookSearchResult = nullptr;
    frmAddBookMaster = nullptr;
    frmAbout = nullptr;
    frmAddNewReader = nullptr;
    frmAddNewBook = nullptr;
    delete frmMain;
    frmMain = nullptr;
}

void RunBatchByIsbnUnattended()
{
    ::RunBatchByIsbnUnattended(dmData->Operations(), frmMain);
}

}

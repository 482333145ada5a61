// Catalogue search on the main window: the three find windows, made for the pages that hold them.
#include "catalogue/Unit_frmMain.h"

#include "catalogue/CardErrors.h"
#include "catalogue/Unit_frmFindBook.h"

namespace {
const char* const kFindTables[] = {"books", "h_books", "readers"};
}

void TfrmMain::ReadFindFieldLists()
{
    for (int i = 0; i < 3; ++i) {
        try {
            m_FindFieldLists[i] = TfrmFindBook::ReadFieldList(Data(), QString::fromLatin1(kFindTables[i]));
        } catch (const std::exception& e) {
            ReportCardError(e);
        }
    }
}

TfrmFindBook* TfrmMain::FindWindow(EPageTag page)
{
    return PageOfTag(page)->FindWindow();
}

TfrmFindBook* TfrmMain::MakeFindWindow(EPageTag page, GridTableView* view)
{
    // No owner, as the find windows had when the start made them; they go with the other windows.
    auto* w = new TfrmFindBook(nullptr);
    m_OwnedWindows.emplace_back(w);
    w->SetData(Data());
    w->Setup(QString::fromLatin1(kFindTables[page]), view, m_FindFieldLists[page]);
    return w;
}

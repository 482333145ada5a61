// The search source settings: order, switches and the result limit are saved to the settings
// file and followed by the next lookup; a cancel changes nothing.
#include "CatalogueFixture.h"
#include "Named.h"
#include "../engine/FixtureStore.h"

#include "platform/core/MemIniFile.h"
#include "lookup/Unit_frmSetupBookWebSearch.h"
#include "engine/Unit_thThreadBookWebSearch.h"

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QPushButton>
#include <QSpinBox>

#include <climits>

namespace {

// Each test starts with three sources: an outside address switched on, the fixture store switched
// on, and another address switched off, with a result limit of 150. The store answers the title
// "war" with books 1, 2 and 3.
class SetupWebSearchTest : public MainWindowFixture
{
protected:
    std::unique_ptr<fixture::Store> store;

    void SetUp() override
    {
        Start(false);
        frmMain->SetupBookWebSearchWindow();
        store = std::make_unique<fixture::Store>();
        for (int id : {1, 2, 3})
            store->AddBook(id);
        store->AddSearch(QStringLiteral("war"), 3, 36, {{1, 2, 3}});
        // The store's key sits in the middle, so moves up and down both have a neighbour to swap
        // with.
        fixture::SetSources(dmData->m_WebSearchSetup,
                            {{QStringLiteral("http://books.example"), 1}, {store->Key(), 1}, {QStringLiteral("http://other"), 0}},
                            150);
    }
    void TearDown() override
    {
        // The store is released before the base fixture tears down the main window and its data.
        store.reset();
        MainWindowFixture::TearDown();
    }

    // Opens the dialog through the main window's action; `drive` works it.
    void Open(const std::function<void(TfrmSetupBookWebSearch*)>& drive)
    {
        // The answer captures drive by reference. That works because trigger() below runs the
        // dialog synchronously, before Open returns.
        answers.PushAction([&](Dialogs::DialogRequest& req) {
            EXPECT_EQ(req.dialogName, QStringLiteral("frmSetupBookWebSearch"));
            // drive works on the live window while it is shown, so its clicks on Ok or cancel
            // decide what is saved.
            drive(frmMain->SetupBookWebSearchWindow());
            return Dialogs::kDialogResult;
        });
        Named<QAction>(frmMain, "a_Action_ShowDlg_SetupBookWebSearch")->trigger();
    }
    static QStringList Items(TfrmSetupBookWebSearch* w)
    {
        QStringList out;
        for (int i = 0; i < Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->count(); ++i) {
            QListWidgetItem* it = Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->item(i);
            out << it->text() + (it->checkState() == Qt::Checked ? "+" : "-");
        }
        return out;
    }
    // Records of one lookup by title in the add mode.
    static int Lookup(const QString& query)
    {
        auto* t = new TThreadBookWebSearch(true);
        t->m_pDll->m_sSearchText = query;
        t->m_pDll->m_iSearchType = 2;
        // The thread reads the shared settings object, so this lookup obeys whatever the dialog
        // last saved.
        t->m_pDll->m_pSearchSetup = &dmData->m_WebSearchSetup;
        t->m_pDll->m_pThread = t;
        t->Start();
        int n = 0;
        // PollLoop takes a reference to the thread pointer; the const reference lets it see t
        // while t stays the owner handed to StopAndFree.
        TThreadBookWebSearch* const& ref = t;
        // Counts one per record delivered. With the limit of 150 and three matching books the
        // result is 3; with a limit of 1 it is 1.
        TThreadBookWebSearch::PollLoop(ref, [&](MRecord&) { ++n; }, {});
        TThreadBookWebSearch::StopAndFree(t);
        return n;
    }
};

TEST_F(SetupWebSearchTest, ReordersSwitchesAndLimitsAndTheNextLookupFollows)
{
    const QString key = store->Key();
    // Baseline: before any change, all three matching books come back.
    EXPECT_EQ(Lookup(QStringLiteral("war")), 3);
    Open([&](TfrmSetupBookWebSearch* w) {
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Настройка Web-поиска"));
        EXPECT_EQ(Items(w), (QStringList{"http://books.example+", key + "+", "http://other-"}));
        EXPECT_EQ(Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->currentRow(), 0);
        EXPECT_EQ(Named<QSpinBox>(w, "m_cxSpinEdit_MaxResultCount")->value(), 150);  // not cut to a widget default
        Named<QPushButton>(w, "cxButton_Up")->click();  // the first item: nothing
        EXPECT_EQ(Items(w), (QStringList{"http://books.example+", key + "+", "http://other-"}));
        // Moving row 1 up turns [books, key, other] into [key, books, other], and the current row
        // follows the moved item to 0.
        Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->setCurrentRow(1);
        Named<QPushButton>(w, "cxButton_Up")->click();  // the store goes first, with its check mark
        EXPECT_EQ(Items(w), (QStringList{key + "+", "http://books.example+", "http://other-"}));
        EXPECT_EQ(Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->currentRow(), 0);
        Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->setCurrentRow(2);
        Named<QPushButton>(w, "cxButton_Down")->click();  // the last item: nothing
        // Moving row 1 down turns [key, books, other] into [key, other, books], and the current
        // row follows to 2.
        Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->setCurrentRow(1);
        Named<QPushButton>(w, "cxButton_Down")->click();
        EXPECT_EQ(Items(w), (QStringList{key + "+", "http://other-", "http://books.example+"}));
        EXPECT_EQ(Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->currentRow(), 2);
        // This unchecks the outside address that was just moved to the last place.
        Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->item(2)->setCheckState(Qt::Unchecked);
        Named<QSpinBox>(w, "m_cxSpinEdit_MaxResultCount")->setValue(1);
        Named<QPushButton>(w, "cxButton_Ok")->click();
        EXPECT_FALSE(w->isVisible());
    });
    const SWebSourceSearchSetup& s = dmData->m_WebSearchSetup;
    ASSERT_EQ(s.m_vSources.size(), 3u);
    // The saved order and switches match the dialog: the store is first and on, and the outside
    // address is last and off.
    EXPECT_EQ(s.m_vSources[0]->m_sUrl, key);
    EXPECT_EQ(s.m_vSources[0]->m_iEnabled, 1);
    EXPECT_EQ(s.m_vSources[2]->m_iEnabled, 0);
    EXPECT_EQ(s.m_iMaxResults, 1);
    MemIniFile file(TestEnv::Home() + "SetupBookWebSearch.ini");
    const QString sec = QStringLiteral("SetupBookWebSearch");
    // The settings file holds the count, each address by position, each switch by position and the
    // limit, all under one section.
    EXPECT_EQ(file.ReadInteger(sec, "k_book_search_source_urls", -1), 3);
    EXPECT_EQ(file.ReadString(sec, "book_search_source_url0", QString()), key);
    EXPECT_EQ(file.ReadString(sec, "book_search_source_url1", QString()), QStringLiteral("http://other"));
    EXPECT_EQ(file.ReadInteger(sec, "book_enabled_search_source_url2", -1), 0);
    EXPECT_EQ(file.ReadInteger(sec, "max_book_search_result_items", -1), 1);
    // The limit of 1 is in force at once.
    EXPECT_EQ(Lookup(QStringLiteral("war")), 1);

    // The store switched off: the next lookup asks it nothing.
    Open([&](TfrmSetupBookWebSearch* w) {
        // With item 0 unchecked, all three sources are now off; the other two were already
        // unchecked.
        Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->item(0)->setCheckState(Qt::Unchecked);
        Named<QPushButton>(w, "cxButton_Ok")->click();
    });
    // The log is cleared after the dialog, so the count below covers only the next lookup.
    store->server->ClearLog();
    EXPECT_EQ(Lookup(QStringLiteral("war")), 0);
    EXPECT_EQ(store->server->RequestCount(), 0);
}

TEST_F(SetupWebSearchTest, CancelAfterMovesChangesNothing)
{
    // The limit is written and the file flushed first, so the file exists with known bytes to
    // compare against after the cancel.
    dmData->m_iniSetupBookWebSearch->WriteInteger(QStringLiteral("SetupBookWebSearch"), "max_book_search_result_items", 150);
    dmData->m_iniSetupBookWebSearch->UpdateFile();
    const QByteArray before = [] {
        QFile f(TestEnv::Home() + "SetupBookWebSearch.ini");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QStringList first;
    Open([&](TfrmSetupBookWebSearch* w) {
        first = Items(w);
        // With the first row current, Down moves the first item to second place.
        Named<QPushButton>(w, "cxButton_Down")->click();
        Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->item(0)->setCheckState(Qt::Unchecked);
        Named<QSpinBox>(w, "m_cxSpinEdit_MaxResultCount")->setValue(7);
        // cxButton4 closes the dialog without saving, as the checks below show.
        Named<QPushButton>(w, "cxButton4")->click();
    });
    EXPECT_EQ(dmData->m_WebSearchSetup.m_iMaxResults, 150);
    EXPECT_EQ(dmData->m_WebSearchSetup.m_vSources[0]->m_sUrl, QStringLiteral("http://books.example"));
    QFile f(TestEnv::Home() + "SetupBookWebSearch.ini");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes must be equal: the cancel may not even rewrite the file with the same values.
    EXPECT_EQ(f.readAll(), before);
    Open([&](TfrmSetupBookWebSearch* w) {
        // Reopening shows the saved order and limit, so the cancelled moves did not linger in the
        // window either.
        EXPECT_EQ(Items(w), first);
        EXPECT_EQ(Named<QSpinBox>(w, "m_cxSpinEdit_MaxResultCount")->value(), 150);
        Named<QPushButton>(w, "cxButton4")->click();
    });
}

TEST_F(SetupWebSearchTest, AnEmptyListHasNoSelectionAndOkWritesCountZero)
{
    fixture::SetSources(dmData->m_WebSearchSetup, {}, 4);
    Open([&](TfrmSetupBookWebSearch* w) {
        EXPECT_EQ(Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->count(), 0);
        // With no entries there is no current row, so Up and Down below have nothing to move and
        // must do nothing.
        EXPECT_EQ(Named<QListWidget>(w, "m_cxCheckListBox_SorceUrls")->currentRow(), -1);
        Named<QPushButton>(w, "cxButton_Up")->click();
        Named<QPushButton>(w, "cxButton_Down")->click();
        Named<QPushButton>(w, "cxButton_Ok")->click();
    });
    MemIniFile file(TestEnv::Home() + "SetupBookWebSearch.ini");
    // Ok still writes the count, here 0, and the limit SetSources gave, here 4.
    EXPECT_EQ(file.ReadInteger(QStringLiteral("SetupBookWebSearch"), "k_book_search_source_urls", -1), 0);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("SetupBookWebSearch"), "max_book_search_result_items", -1), 4);
}

TEST_F(SetupWebSearchTest, TheResultLimitEnteredIsBounded)
{
    Open([&](TfrmSetupBookWebSearch* w) {
        auto* spin = Named<QSpinBox>(w, "m_cxSpinEdit_MaxResultCount");
        EXPECT_EQ(spin->maximum(), kMaxResultLimit);
        // QSpinBox clamps a value above its maximum, so INT_MAX ends up as kMaxResultLimit.
        spin->setValue(INT_MAX);
        EXPECT_EQ(spin->value(), kMaxResultLimit);
        Named<QPushButton>(w, "cxButton_Ok")->click();
    });
    EXPECT_EQ(dmData->m_WebSearchSetup.m_iMaxResults, kMaxResultLimit);
    MemIniFile file(TestEnv::Home() + "SetupBookWebSearch.ini");
    EXPECT_EQ(file.ReadInteger(QStringLiteral("SetupBookWebSearch"), "max_book_search_result_items", -1), kMaxResultLimit);
    // The lookup with the largest limit still finds what the store has.
    EXPECT_EQ(Lookup(QStringLiteral("war")), 3);
}

} // namespace

// The window is wide enough for its title and for each address it lists.
TEST_F(SetupWebSearchTest, TitleAndAddressesCanBeRead)
{
    const QString longUrl = QStringLiteral("http://a-rather-long-bookstore-host-name.example.org/search");
    // One of the two sources has a long host name, so the list width is tested against a long
    // address.
    fixture::SetSources(dmData->m_WebSearchSetup, {{QStringLiteral("http://books.example"), 1}, {longUrl, 1}}, 150);
    Open([&](TfrmSetupBookWebSearch* d) {
        // Pending events run first, so the dialog's layout and sizes are settled before anything
        // is measured.
        QApplication::processEvents();
        auto* list = Named<QListWidget>(d, "m_cxCheckListBox_SorceUrls");
        const QFontMetrics fm(list->font());
        for (int i = 0; i < list->count(); ++i) {
            // This is the item's rectangle in viewport coordinates; its left edge plus the text's
            // advance gives where the text ends.
            const QRect item = list->visualItemRect(list->item(i));
            // The text's right end lies inside the list's visible part.
            EXPECT_LE(item.left() + fm.horizontalAdvance(list->item(i)->text()), list->viewport()->width())
                << list->item(i)->text().toStdString();
        }
        // The title is measured in a bold copy of the dialog font, and the window must be at least
        // that wide plus 100 pixels.
        QFont title = d->font();
        title.setBold(true);
        EXPECT_GE(d->width(), QFontMetrics(title).horizontalAdvance(d->windowTitle()) + 100);
        // The frame must still fit the screen's available width, which bounds how far long
        // addresses can widen it.
        EXPECT_LE(d->frameGeometry().width(), d->screen()->availableGeometry().width());
        Named<QPushButton>(d, "cxButton4")->click();
    });
}

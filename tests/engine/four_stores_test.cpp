// A lookup over all four stores: records in source order with each store's keys, reordering,
// disabling, show more resuming in the store where the last run stopped, and the store keys of
// the shipped source list.
#include "FixtureStores.h"
#include "TestEnv.h"
#include "platform/core/MemIniFile.h"
#include "engine/Unit_thThreadBookWebSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

#include <set>

using namespace fixture;

namespace {

// Turns a UTF-8 literal into a QString for the Cyrillic names.
QString U(const char* s) { return QString::fromUtf8(s); }

// The keys each store's fixture product page gives (every block of its page present).
const std::set<QString>& KeysOf(const QString& prefix)
{
    static const std::map<QString, std::set<QString>> keys = {
        {U("Книга"),
         {"name", "cover", "auth_collection", "author", "language", "publisher", "series", "isbn", "year", "pages", "format",
          "circulation", "pereplet", "price", "currency", "content", "annotation", "tags", "url_description"}},
        {U("storeb"),
         {"name", "tags", "cover", "author", "language", "publisher", "series", "year", "isbn", "pages", "format", "circulation",
          "pereplet", "annotation", "price", "currency", "url_description"}},
        {U("storez"),
         {"name", "tags", "price", "currency", "annotation", "language", "publisher", "series", "year", "isbn", "pages", "format",
          "pereplet", "author", "cover", "url_description"}},
        {U("yakaboo"),
         {"name", "annotation", "tags", "cover", "author", "publisher", "series", "language", "year", "format", "pereplet", "pages",
          "circulation", "isbn", "price", "currency", "url_description"}},
    };
    return keys.at(prefix);
}

class FourStores : public ::testing::Test
{
protected:
    Store ozon;
    StoreBStore storeB;
    StoreZStore storeZ;
    YakabooStore yakaboo;
    SWebSourceSearchSetup setup;
    MParserDll e;
    const QString query = U("978-5-389-01686-6");

    void SetUp() override
    {
        // Two hits in every store.
        ozon.AddSearch(query, 2, 36, {{11, 12}});
        ozon.AddBook(11);
        ozon.AddBook(12, true);
        for (OtherStore* s : std::initializer_list<OtherStore*>{&storeB, &storeZ, &yakaboo}) {
            // Gives each store its own ids from its enum value: a value of 1 gives 21 and 22, and
            // a value of 2 gives 31 and 32.
            const int first = (int(s->store) + 1) * 10 + 1;
            s->AddSearch(query, true, 2, {{first, first + 1}});
            s->AddBook(first);
            s->AddBook(first + 1);
        }
        SetSources(setup, AllFour(), 8);
        e.m_pSearchSetup = &setup;
        e.m_sSearchText = query;
        e.m_iSearchType = 1;
    }
    std::vector<std::pair<QString, int>> AllFour() const
    {
        return {{ozon.Key(), 1}, {storeB.Key(), 1}, {storeZ.Key(), 1}, {yakaboo.Key(), 1}};
    }
    QStringList Names() const
    {
        QStringList out;
        for (const MRecord* r : e.m_vResults)
            out << Text(*r, "name");
        return out;
    }
    // Clears the found count and the records, then searches again so the engine continues from the
    // state it holds.
    void ShowMore()
    {
        e.m_iFoundCount = 0;
        e.m_vResults.DeleteAll();
        e.m_vResults.clear();
        e.BookWebSearch();
    }
};

TEST_F(FourStores, RecordsComeInSourceOrderWithEachStoresKeys)
{
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("Книга 11"), U("Книга 12"), U("storeb 21"), U("storeb 22"), U("storez 31"), U("storez 32"),
                                    U("yakaboo 41"), U("yakaboo 42")}));
    // The total sums the two hits of each store.
    EXPECT_EQ(e.m_iTotalCount, 8);
    EXPECT_TRUE(e.m_bConnected);
    for (const MRecord* r : e.m_vResults) {
        const QString name = Text(*r, "name");
        // The text before the first space names the store, e.g. storeb for storeb 21.
        const QString prefix = name.left(name.indexOf(QLatin1Char(' ')));
        std::set<QString> keys;
        for (const auto& kv : *r)
            keys.insert(kv.first);
        std::set<QString> expected = KeysOf(prefix);
        if (name == U("Книга 12"))  // the newer Ozon layout has no author's-collection line
            expected.erase(U("auth_collection"));
        EXPECT_EQ(keys, expected) << name.toStdString();
        // Every store's cover ends up as raw bytes.
        EXPECT_TRUE(r->Get(U("cover"))->typeId() == QMetaType::QByteArray) << name.toStdString();
    }
    // The store addresses are each store's own.
    EXPECT_EQ(Text(*e.m_vResults[2], "url_description"), storeB.BookUrl(21));
    EXPECT_TRUE(Text(*e.m_vResults[2], "url_description").startsWith(U("https://www.")));
    EXPECT_EQ(Text(*e.m_vResults[4], "url_description"), storeZ.BookUrl(31));
    EXPECT_TRUE(Text(*e.m_vResults[4], "url_description").startsWith(U("https://localhost")));
    EXPECT_EQ(Text(*e.m_vResults[6], "url_description"), yakaboo.BookUrl(41));
    EXPECT_EQ(Text(*e.m_vResults[4], "currency"), U("б.руб"));
    EXPECT_EQ(Text(*e.m_vResults[6], "currency"), U("грн"));
    EXPECT_EQ(Text(*e.m_vResults[2], "currency"), U("руб"));
}

TEST_F(FourStores, ReorderingAndDisablingTheSources)
{
    // The list is reordered, storeZ is disabled and an unknown site sits in the middle. Records
    // follow the list order, the unknown entry adds nothing, and storeZ receives no request.
    SetSources(setup, {{yakaboo.Key(), 1}, {storeZ.Key(), 0}, {U("http://www.livelib.ru"), 1}, {ozon.Key(), 1}, {storeB.Key(), 1}}, 8);
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("yakaboo 41"), U("yakaboo 42"), U("Книга 11"), U("Книга 12"), U("storeb 21"), U("storeb 22")}));
    EXPECT_EQ(storeZ.server->RequestCount(), 0);
}

TEST_F(FourStores, ShowMoreResumesInTheStoreWhereTheRunStopped)
{
    // A limit of 3 stops the first run inside storeB, after its first hit.
    setup.m_iMaxResults = 3;
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("Книга 11"), U("Книга 12"), U("storeb 21")}));
    EXPECT_EQ(storeZ.server->RequestCount(), 0);
    ShowMore();
    // The next run finishes storeB with 22 and fills the rest from storeZ, which has not been
    // searched before.
    EXPECT_EQ(Names(), QStringList({U("storeb 22"), U("storez 31"), U("storez 32")}));
    EXPECT_EQ(storeB.server->Hits(storeB.SearchKey(query, true)), 1);  // resumed on the page held
    ShowMore();
    EXPECT_EQ(Names(), QStringList({U("yakaboo 41"), U("yakaboo 42")}));
    ShowMore();
    // Once every store is used up, a run gives nothing, stays connected and keeps the total of 8.
    EXPECT_TRUE(e.m_vResults.empty());
    EXPECT_TRUE(e.m_bConnected);
    EXPECT_EQ(e.m_iTotalCount, 8);
}

TEST_F(FourStores, BatchModeStopsAtTheFirstStoreWithARecord)
{
    // Without the first store's search page, batch mode stops after the first record from storeB
    // and never reaches storeZ.
    ozon.server->RemoveRoute(Store::SearchKey(query));
    e.m_iSearchMode = 2;
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("storeb 21")}));
    EXPECT_EQ(storeZ.server->RequestCount(), 0);
}

TEST_F(FourStores, AChangedHostIsFollowedByTheKey)
{
    // The dispatcher compares with the key of the host setting in force.
    const QString oldKey = storeZ.Key();
    SystemSettings::Set(SystemSetting::StoreHostStoreZ, U("www.localhost:") + QString::number(storeZ.server->Port()));
    SetSources(setup, {{oldKey, 1}}, 8);
    e.BookWebSearch();
    EXPECT_TRUE(e.m_vResults.empty());
    // The key built from the current setting matches, and the store is searched.
    SetSources(setup, {{MParserDll::StoreKeyStoreZ(), 1}}, 8);
    e.BookWebSearch();
    EXPECT_EQ(Names(), QStringList({U("storez 31"), U("storez 32")}));
}

TEST_F(FourStores, WorkerDeliversTheFourStoresThroughTheHandOver)
{
    auto* t = new TThreadBookWebSearch(true);
    t->m_pDll->m_sSearchText = query;
    t->m_pDll->m_iSearchType = 1;
    t->m_pDll->m_pSearchSetup = &setup;
    t->m_pDll->m_pThread = t;
    t->Start();
    QStringList copied;
    // Each record handed over is copied by name; the second callback runs Qt's event processing.
    TThreadBookWebSearch::PollLoop(t, [&](MRecord& r) { copied << Text(r, "name"); }, [] { QCoreApplication::processEvents(); });
    TThreadBookWebSearch::StopAndFree(t);
    // All eight records arrive, the first from the first store and the last from the last.
    EXPECT_EQ(copied.size(), 8);
    EXPECT_EQ(copied.first(), U("Книга 11"));
    EXPECT_EQ(copied.last(), U("yakaboo 42"));
}

// The shipped source list names every store by the key of its host setting, in the
// dispatcher's order, enabled.
TEST(ShippedSourceList, HoldsEveryStoreKey)
{
    // The compiled hosts: without the test folder's system.ini (it keeps tests off the real stores).
    QFile::remove(TestEnv::Home() + QStringLiteral("system.ini"));
    // Reset drops values read earlier, so the compiled host settings are in force.
    SystemSettings::Reset();
    const QString file = QStringLiteral(SHELFORA_DIST_DIR) + QStringLiteral("/SetupBookWebSearch.ini");
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    MemIniFile ini(file);
    const QString s = QStringLiteral("SetupBookWebSearch");
    // StoreKey by enum value must agree with each store's named key accessor.
    EXPECT_EQ(MParserDll::StoreKey(MParserDll::kStoreOzon), MParserDll::StoreKeyOzon());
    EXPECT_EQ(MParserDll::StoreKey(MParserDll::kStoreStoreB), MParserDll::StoreKeyStoreB());
    EXPECT_EQ(MParserDll::StoreKey(MParserDll::kStoreStoreZ), MParserDll::StoreKeyStoreZ());
    EXPECT_EQ(MParserDll::StoreKey(MParserDll::kStoreYakaboo), MParserDll::StoreKeyYakaboo());
    // The file must list at least one source per store.
    EXPECT_GE(ini.ReadInteger(s, QStringLiteral("k_book_search_source_urls"), 0), int(MParserDll::kStoreCount));
    for (int i = 0; i < MParserDll::kStoreCount; ++i) {
        // Entry i must be the key of store i, enabled with 1.
        EXPECT_EQ(ini.ReadString(s, QStringLiteral("book_search_source_url%1").arg(i), QString()),
                  MParserDll::StoreKey(MParserDll::EStore(i)))
            << i;
        EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("book_enabled_search_source_url%1").arg(i), 0), 1) << i;
    }
}

}  // namespace

// The store table of the engine: the one place that names every store's unit, so that the
// engine itself knows none of them.
#include "engine/MParserDll.h"

#include "engine/ParserOzon.h"
#include "engine/ParserStoreB.h"
#include "engine/ParserStoreZ.h"
#include "engine/ParserYakaboo.h"
#include "platform/core/SystemSettings.h"

namespace {

// The store table, in the order the dispatcher and RewriteStoreUrl try the stores; every loop
// over the stores runs to kStoreCount. A new store takes:
// - its EStore value before kStoreCount and its members in MParserDll.h (paging state
//   m_<Name>Data, Search<Name>, Parse<Name>List, Parse<Name>Book);
// - its unit engine/Parser<Name>.h/.cpp (FirstUrl, PageUrl, the parsers, the search step);
// - its row here;
// - its host and link suffix settings in platform/core/SystemSettingsTable.h;
// - its key in the shipped source list dist/SetupBookWebSearch.ini;
// - its parser test and fixture pages in tests/engine, its paging state in the list of
//   Engine.ConstructedState.
constexpr MParserDll::SStoreDescriptor kStores[MParserDll::kStoreCount] = {
    {MParserDll::kStoreOzon, SystemSetting::StoreHostOzon, SystemSetting::StoreSuffixOzon, false,
     "http://www.", 0,
     [](MParserDll& e) -> MParser_BaseData& { return e.m_OzoneData; },
     &ParserOzon::FirstUrl, &ParserOzon::PageUrl,
     &MParserDll::ParseOzonList, &MParserDll::ParseOzonBook, &MParserDll::SearchOzon},
    {MParserDll::kStoreStoreB, SystemSetting::StoreHostStoreB, SystemSetting::StoreSuffixStoreB, false,
     "https://www.", 1,
     [](MParserDll& e) -> MParser_BaseData& { return e.m_StoreBData; },
     &ParserStoreB::FirstUrl, &ParserStoreB::PageUrl,
     &MParserDll::ParseStoreBList, &MParserDll::ParseStoreBBook, &MParserDll::SearchStoreB},
    {MParserDll::kStoreStoreZ, SystemSetting::StoreHostStoreZ, SystemSetting::StoreSuffixStoreZ, false,
     "https://", 1,
     [](MParserDll& e) -> MParser_BaseData& { return e.m_StoreZData; },
     &ParserStoreZ::FirstUrl, &ParserStoreZ::PageUrl,
     &MParserDll::ParseStoreZList, &MParserDll::ParseStoreZBook, &MParserDll::SearchStoreZ},
    {MParserDll::kStoreYakaboo, SystemSetting::StoreHostYakaboo, SystemSetting::StoreSuffixYakaboo, true,
     "http://www.", 1,
     [](MParserDll& e) -> MParser_BaseData& { return e.m_YakabooData; },
     &ParserYakaboo::FirstUrl, &ParserYakaboo::PageUrl,
     &MParserDll::ParseYakabooList, &MParserDll::ParseYakabooBook, &MParserDll::SearchYakaboo},
};
constexpr bool InStoreOrder()
{
    for (int k = 0; k < MParserDll::kStoreCount; ++k)
        if (kStores[k].store != k)
            return false;
    return true;
}
// A row left out shows here: the rows after it are out of place, or the last is empty.
static_assert(InStoreOrder(), "the store table has one row per EStore, in its order");

}  // namespace

const MParserDll::SStoreDescriptor& MParserDll::Store(EStore store)
{
    return kStores[store];
}

QString MParserDll::StoreHost(EStore store)
{
    return SystemSettings::Get(kStores[store].hostSetting);
}

QString MParserDll::StoreKey(EStore store)
{
    return QStringLiteral("http://") + StoreHost(store);
}

QString MParserDll::RequestBase(EStore store)
{
    return QString::fromLatin1(kStores[store].requestScheme) + StoreHost(store);
}

// The store table of the engine: the one place that names every store's unit, so that the
// engine itself knows none of them.
#include "engine/MParserDll.h"

#include "engine/ParserOzon.h"
#include "engine/ParserStoreB.h"
#include "engine/ParserStoreZ.h"
#include "engine/ParserYakaboo.h"
#include "platform/core/SystemSettings.h"

namespace {

// The store table, in the order the dispatcher tries the keys. A new store is one row here
// and one unit with its members.
constexpr MParserDll::SStoreDescriptor kStores[MParserDll::kStoreCount] = {
    {MParserDll::kStoreOzon, SystemSetting::StoreHostOzon, "http://www.", 0,
     [](MParserDll& e) -> MParser_BaseData& { return e.m_OzoneData; },
     &ParserOzon::FirstUrl, &ParserOzon::PageUrl,
     &MParserDll::ParseOzonList, &MParserDll::ParseOzonBook, &MParserDll::SearchOzon},
    {MParserDll::kStoreStoreB, SystemSetting::StoreHostStoreB, "https://www.", 1,
     [](MParserDll& e) -> MParser_BaseData& { return e.m_StoreBData; },
     &ParserStoreB::FirstUrl, &ParserStoreB::PageUrl,
     &MParserDll::ParseStoreBList, &MParserDll::ParseStoreBBook, &MParserDll::SearchStoreB},
    {MParserDll::kStoreStoreZ, SystemSetting::StoreHostStoreZ, "https://", 1,
     [](MParserDll& e) -> MParser_BaseData& { return e.m_StoreZData; },
     &ParserStoreZ::FirstUrl, &ParserStoreZ::PageUrl,
     &MParserDll::ParseStoreZList, &MParserDll::ParseStoreZBook, &MParserDll::SearchStoreZ},
    {MParserDll::kStoreYakaboo, SystemSetting::StoreHostYakaboo, "http://www.", 1,
     [](MParserDll& e) -> MParser_BaseData& { return e.m_YakabooData; },
     &ParserYakaboo::FirstUrl, &ParserYakaboo::PageUrl,
     &MParserDll::ParseYakabooList, &MParserDll::ParseYakabooBook, &MParserDll::SearchYakaboo},
};
static_assert(kStores[MParserDll::kStoreOzon].store == MParserDll::kStoreOzon && kStores[MParserDll::kStoreStoreB].store == MParserDll::kStoreStoreB
                  && kStores[MParserDll::kStoreStoreZ].store == MParserDll::kStoreStoreZ
                  && kStores[MParserDll::kStoreYakaboo].store == MParserDll::kStoreYakaboo,
              "the store table follows the order of EStore");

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

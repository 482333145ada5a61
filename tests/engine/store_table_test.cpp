// The store table: one row per store with its own settings; the old-site rule is Yakaboo's alone.
#include "engine/MParserDll.h"
#include "platform/core/SystemSettings.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(StoreTable, EachStoreHasItsOwnHostAndSuffixSettings)
{
    std::set<QString> hosts;
    std::set<QString> suffixes;
    for (int k = 0; k < MParserDll::kStoreCount; ++k) {
        const MParserDll::SStoreDescriptor& store = MParserDll::Store(MParserDll::EStore(k));
        EXPECT_EQ(store.store, k);
        const QString host = SystemSettings::KeyName(store.hostSetting);
        const QString suffix = SystemSettings::KeyName(store.suffixSetting);
        ASSERT_TRUE(host.startsWith(QLatin1String("store_host_"))) << host.toStdString();
        ASSERT_TRUE(suffix.startsWith(QLatin1String("store_suffix_"))) << suffix.toStdString();
        // The two settings of one store end alike ("store_host_ozon", "store_suffix_ozon").
        EXPECT_EQ(host.mid(11), suffix.mid(13)) << k;
        hosts.insert(host);
        suffixes.insert(suffix);
    }
    EXPECT_EQ(hosts.size(), size_t(MParserDll::kStoreCount));
    EXPECT_EQ(suffixes.size(), size_t(MParserDll::kStoreCount));
}

TEST(StoreTable, OnlyYakabooOpensOnItsOldSite)
{
    for (int k = 0; k < MParserDll::kStoreCount; ++k)
        EXPECT_EQ(MParserDll::Store(MParserDll::EStore(k)).oldSite, k == MParserDll::kStoreYakaboo) << k;
}

}  // namespace

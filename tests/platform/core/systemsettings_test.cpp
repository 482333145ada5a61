// The table of system settings: compiled defaults, the [System] section of system.ini, overrides.
#include "platform/core/SystemSettings.h"
#include "TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(SystemSettings, DefaultsFileAndOverrides)
{
    QFile::remove(TestEnv::Home() + "system.ini");
    SystemSettings::Reset();
    EXPECT_EQ(SystemSettings::Get(SystemSetting::StoreHostOzon), "ozon.ru");
    EXPECT_EQ(SystemSettings::Get(SystemSetting::CaBundle), "");
    EXPECT_EQ(SystemSettings::KeyName(SystemSetting::SiteUrl), "site_url");

    // Keys compare case-insensitively, blanks around values go, other sections and comments
    // are not read, and a key given empty is empty.
    TestEnv::WriteFile("system.ini", "; comment\n[Other]\nstore_host_ozon=wrong\n[system]\n"
                                     "Store_Host_Ozon =  ozon.test  \n;site_url=commented\nca_bundle=\n"
                                     "unknown_key=1\n");
    SystemSettings::Reset();
    EXPECT_EQ(SystemSettings::Get(SystemSetting::StoreHostOzon), "ozon.test");
    EXPECT_EQ(SystemSettings::Get(SystemSetting::SiteUrl), "http://shelfora.ru/");
    EXPECT_EQ(SystemSettings::Get(SystemSetting::CaBundle), "");

    SystemSettings::Set(SystemSetting::StoreHostOzon, "127.0.0.1");
    EXPECT_EQ(SystemSettings::Get(SystemSetting::StoreHostOzon), "127.0.0.1");
    SystemSettings::Reset();
    EXPECT_EQ(SystemSettings::Get(SystemSetting::StoreHostOzon), "ozon.test");
    QFile::remove(TestEnv::Home() + "system.ini");
    SystemSettings::Reset();
}

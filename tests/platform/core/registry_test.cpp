#include <gtest/gtest.h>

#include "platform/core/Registry.h"
#include "platform/core/SystemProxy.h"
#include "TestEnv.h"

#include <QFile>

static const char* kKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Shelfora";

TEST(Registry, WritesOnlyIntoAnExistingKey)
{
    EXPECT_FALSE(Registry::KeyExists(kKey));
    EXPECT_FALSE(Registry::WriteString(kKey, "DisplayName", "Shelfora 1.18.3"));
    EXPECT_FALSE(QFile::exists(Registry::FileName()));

    TestEnv::WriteFile("registry.ini", QByteArray("[") + kKey + "]\r\nDisplayName=Shelfora 1.18.2\r\nPublisher=Me\r\n");
    EXPECT_TRUE(Registry::KeyExists(kKey));
    EXPECT_TRUE(Registry::KeyExists(QString(kKey).toLower())); // keys ignore letter case
    EXPECT_TRUE(Registry::WriteString(kKey, "DisplayName", "Shelfora 1.18.3"));
    EXPECT_TRUE(Registry::WriteString(kKey, "DisplayVersion", "1.18.3"));
    EXPECT_EQ(Registry::ReadString(kKey, "DisplayName"), "Shelfora 1.18.3");
    EXPECT_EQ(Registry::ReadString(kKey, "DisplayVersion"), "1.18.3");
    EXPECT_EQ(Registry::ReadString(kKey, "Publisher"), "Me");
    EXPECT_EQ(Registry::ReadString(kKey, "Nope", "def"), "def");
    EXPECT_FALSE(Registry::WriteString("SOFTWARE\\Other", "X", "1"));
    EXPECT_FALSE(Registry::KeyExists("SOFTWARE\\Other"));
}

TEST(Registry, CreateKeyThenWrite)
{
    EXPECT_TRUE(Registry::CreateKey("SOFTWARE\\New"));
    EXPECT_TRUE(Registry::KeyExists("SOFTWARE\\New"));
    EXPECT_TRUE(Registry::WriteString("SOFTWARE\\New", "A", "текст"));
    EXPECT_EQ(Registry::ReadString("SOFTWARE\\New", "A"), "текст");
}

TEST(SystemProxy, ReadsTheEnvironmentConvention)
{
    struct Case { const char* value; bool enabled; const char* server; };
    const Case cases[] = {
        {"", false, ""},
        {"   ", false, ""},
        {"proxy.local:3128", true, "proxy.local:3128"},
        {"http://proxy.local:3128/", true, "proxy.local:3128"},
        {"HTTP://Proxy.Local:8080", true, "Proxy.Local:8080"},
        {"http://user:secret@proxy.local:3128", true, "proxy.local:3128"},
        {"socks5://10.0.0.1:1080", true, "10.0.0.1:1080"},
    };
    for (const auto& c : cases) {
        SystemProxy::Info i = SystemProxy::FromText(c.value);
        EXPECT_TRUE(i.ok);
        EXPECT_EQ(i.enabled, c.enabled) << c.value;
        EXPECT_EQ(i.server, QString(c.server)) << c.value;
    }
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    SystemProxy::Info none = SystemProxy::Query();
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.enabled);
    EXPECT_TRUE(none.server.isEmpty());
    qputenv("HTTP_PROXY", "http://upper:1");
    EXPECT_EQ(SystemProxy::Query().server, "upper:1");
    qputenv("http_proxy", "lower:2");
    EXPECT_EQ(SystemProxy::Query().server, "lower:2");
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
}

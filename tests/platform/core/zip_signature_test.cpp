#include "TestArchives.h"
#include "TestEnv.h"

#include "platform/core/Signature.h"
#include "platform/core/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace TestArchives;

namespace {

QString Write(const QString& rel, const QByteArray& bytes)
{
    return TestEnv::WriteFile(rel, bytes);
}

}

TEST(ZipArchiveNames, OnlyPlainRelativeNamesAreSafe)
{
    const std::pair<const char*, bool> cases[] = {
        {"shelfora", true},        {"info/page.rtf", true},   {"data/", true},          {"a/b/c.txt", true},
        {"../evil", false},        {"a/../../evil", false},   {"a/..", false},          {"/etc/passwd", false},
        {"C:/Windows/x.dll", false}, {"c:evil", false},       {"a\\b.txt", false},      {"..\\evil", false},
        {"./a", false},            {"a//b", false},           {"", false},              {"/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZipArchive::IsSafeName(QString::fromUtf8(c.first)), c.second) << c.first;
}

TEST(ZipArchive, ExtractsACheckedArchive)
{
    const QString zip = Write("ok.zip", MakeZip({File("top.txt", "top"), Entry{"info/", {}, S_IFDIR | 0755, true},
                                                 File("info/page.rtf", "{\\rtf1 page}"), File("empty.bin", "")}));
    ZipArchive z;
    ASSERT_TRUE(z.Open(zip)) << z.ErrorText().toStdString();
    ASSERT_TRUE(z.CheckEntries()) << z.ErrorText().toStdString();
    EXPECT_TRUE(z.HasFile("info/page.rtf"));
    EXPECT_FALSE(z.HasFile("info/"));
    EXPECT_FALSE(z.HasFile("missing"));
    QByteArray bytes;
    ASSERT_TRUE(z.ReadFile("top.txt", bytes));
    EXPECT_EQ(bytes, QByteArray("top"));
    const QString out = TestEnv::Home() + "out/";
    ASSERT_TRUE(z.ExtractAll(out)) << z.ErrorText().toStdString();
    QFile f(out + "info/page.rtf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{\\rtf1 page}"));
    EXPECT_TRUE(QFileInfo(out + "empty.bin").isFile());
}

TEST(ZipArchive, RefusesHostileArchivesBeforeWritingAnything)
{
    struct Case {
        const char* what;
        QList<Entry> entries;
    };
    const Case cases[] = {
        {"dot-dot", {File("good.txt", "g"), File("../evil.txt", "e")}},
        {"absolute", {File("/tmp/shelfora-evil.txt", "e")}},
        {"backslash", {File("sub\\evil.txt", "e")}},
        {"link", {File("good.txt", "g"), Link("link", "/etc/passwd")}},
        {"fifo", {Entry{"pipe", "", S_IFIFO | 0644, true}}},
        {"repeated", {File("a.txt", "1"), File("a.txt/", "")}},
    };
    for (const Case& c : cases) {
        const QString zip = Write(QString("bad-%1.zip").arg(c.what), MakeZip(c.entries));
        ZipArchive z;
        ASSERT_TRUE(z.Open(zip)) << c.what;
        EXPECT_FALSE(z.CheckEntries()) << c.what;
        const QString out = TestEnv::Home() + "bad-" + c.what + "/";
        EXPECT_FALSE(z.ExtractAll(out)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(out + "good.txt")) << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(TestEnv::Home() + "evil.txt"));
    EXPECT_FALSE(QFileInfo::exists("/tmp/shelfora-evil.txt"));
}

TEST(ZipArchive, DamagedDataAndNonArchivesFail)
{
    const QByteArray content = QByteArray("payload-of-the-archive-").repeated(20);
    const QString zip = Write("damaged.zip", Damage(MakeZip({File("data.bin", content)}), content));
    ZipArchive z;
    ASSERT_TRUE(z.Open(zip));
    ASSERT_TRUE(z.CheckEntries());
    QByteArray bytes;
    EXPECT_FALSE(z.ReadFile("data.bin", bytes));
    EXPECT_FALSE(z.ExtractAll(TestEnv::Home() + "damaged/"));

    ZipArchive none;
    EXPECT_FALSE(none.Open(Write("not.zip", "this is not a zip archive")));
    EXPECT_FALSE(none.ErrorText().isEmpty());
    EXPECT_FALSE(none.Open(TestEnv::Home() + "missing.zip"));
    const QByteArray good = MakeZip({File("a.txt", QByteArray(5000, 'a'))});
    EXPECT_FALSE(none.Open(Write("truncated.zip", good.left(good.size() / 2))));
}

TEST(Signature, Ed25519OverTheBytes)
{
    KeyPair key, other;
    const QByteArray data = MakeZip({File("x", "y")});
    const QByteArray sig = key.Sign(data);
    EXPECT_TRUE(Signature::VerifyEd25519(data, sig, key.PublicBase64()));
    EXPECT_TRUE(Signature::VerifyEd25519Base64(data, QString::fromLatin1(sig.toBase64()), key.PublicBase64()));

    QByteArray tampered = data;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
    EXPECT_FALSE(Signature::VerifyEd25519(tampered, sig, key.PublicBase64()));
    EXPECT_FALSE(Signature::VerifyEd25519(data + "x", sig, key.PublicBase64()));
    EXPECT_FALSE(Signature::VerifyEd25519(data, sig, other.PublicBase64()));
    EXPECT_FALSE(Signature::VerifyEd25519(data, sig, QString()));
    EXPECT_FALSE(Signature::VerifyEd25519(data, sig, "not base64 !!"));
    EXPECT_FALSE(Signature::VerifyEd25519(data, sig.left(63), key.PublicBase64()));
    EXPECT_FALSE(Signature::VerifyEd25519Base64(data, QString(), key.PublicBase64()));
    EXPECT_FALSE(Signature::VerifyEd25519Base64(data, "@@@", key.PublicBase64()));
}

TEST(ZipArchive, ExtractionStopsAtTheSizeLimit)
{
    // Stored and compressed entries alike: the directory's sizes and the bytes that come out.
    const QByteArray big(5000, 'z');
    for (bool store : {true, false}) {
        SCOPED_TRACE(store ? "stored" : "compressed");
        Entry e = File("big.bin", big);
        e.store = store;
        const QString zip = Write("big.zip", MakeZip({File("small.txt", "s"), e}));
        ZipArchive z;
        ASSERT_TRUE(z.Open(zip));
        z.SetSizeLimit(4000);
        EXPECT_FALSE(z.ExtractAll(TestEnv::Home() + "big/"));
        EXPECT_FALSE(QFileInfo::exists(TestEnv::Home() + "big/big.bin"));
        z.SetSizeLimit(5001);
        ASSERT_TRUE(z.ExtractAll(TestEnv::Home() + "big2/")) << z.ErrorText().toStdString();
        QFile f(TestEnv::Home() + "big2/big.bin");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), big);
    }
}

TEST(Signature, SignsWithAPemKeyForTheSigningTool)
{
    const QByteArray pem = Signature::NewEd25519KeyPem();
    ASSERT_TRUE(pem.startsWith("-----BEGIN PRIVATE KEY-----"));
    const QString pub = Signature::PublicKeyBase64(pem);
    const QByteArray sig = Signature::SignEd25519("text", pem);
    EXPECT_TRUE(Signature::VerifyEd25519("text", sig, pub));
    EXPECT_FALSE(Signature::VerifyEd25519("other", sig, pub));
    EXPECT_TRUE(Signature::SignEd25519("text", "not a key").isEmpty());
    EXPECT_TRUE(Signature::PublicKeyBase64("not a key").isEmpty());
}

#include "platform/core/DelimitedText.h"
#include "platform/core/Errors.h"
#include "platform/core/MemIniFile.h"
#include "TestEnv.h"
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

TEST(MemIniFile, MissingFileIsEmpty)
{
    MemIniFile ini(TestEnv::Home() + "nope.ini");
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(ini.ReadString("Main", "x", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Main", "auto_update", 1), 1);
    EXPECT_FALSE(QFile::exists(TestEnv::Home() + "nope.ini"));
}

TEST(MemIniFile, RoundTripKeepsOrderAndValues)
{
    const QString path = TestEnv::WriteFile("params.ini",
        "; comment\n[Main]\r\nsetup_sost=1\r\n  zeta = value with = sign\r\nalpha=Прокси\r\n"
        "garbage line\n[Proxy]\nmode=system\n[main]\nlater=2\nsetup_sost=9\n");
    MemIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), QStringList({"Main", "Proxy"}));
    // Keys and values trimmed, the value is all after the first '='; the first of duplicate keys counts.
    EXPECT_EQ(ini.ReadSection("MAIN"), QStringList({"setup_sost", "zeta", "alpha", "later"}));
    EXPECT_EQ(ini.ReadString("main", "ZETA", ""), "value with = sign");
    EXPECT_EQ(ini.ReadInteger("Main", "setup_sost", 0), 1);
    EXPECT_EQ(ini.ReadString("Main", "alpha", ""), "Прокси");

    ini.WriteString("Proxy", "manual_proxy_name", "proxy.local");
    ini.WriteInteger("Proxy", "manual_proxy_port", 3128);
    ini.WriteBool("Proxy", "manual_use_proxy", true);
    ini.WriteInteger("Main", "setup_sost", 0);
    ini.WriteString("New", "k", "v");
    ini.DeleteKey("Main", "later");
    ini.UpdateFile();

    const QByteArray bytes = ReadAll(path);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("manual_use_proxy=1\n"));

    MemIniFile back(path);
    EXPECT_EQ(back.ReadSections(), QStringList({"Main", "Proxy", "New"}));
    EXPECT_EQ(back.ReadSection("Main"), QStringList({"setup_sost", "zeta", "alpha"}));
    EXPECT_EQ(back.ReadSection("Proxy"), QStringList({"mode", "manual_proxy_name", "manual_proxy_port", "manual_use_proxy"}));
    EXPECT_EQ(back.ReadString("Main", "alpha", ""), "Прокси");
    EXPECT_EQ(back.ReadInteger("Proxy", "manual_proxy_port", 80), 3128);
    EXPECT_TRUE(back.ReadBool("Proxy", "manual_use_proxy", false));
    EXPECT_EQ(back.ReadInteger("Main", "setup_sost", 5), 0);
    EXPECT_TRUE(back.ValueExists("new", "K"));
    EXPECT_FALSE(back.ValueExists("Main", "later"));
    EXPECT_EQ(back.ReadSectionValues("New"), QStringList({"k=v"}));
    back.EraseSection("Proxy");
    EXPECT_FALSE(back.SectionExists("proxy"));
}

TEST(MemIniFile, BlanksAroundTheEqualsSignAndAByteOrderMarkAreNoText)
{
    const QString path = TestEnv::WriteFile("blanks.ini", "\xEF\xBB\xBF[Proxy]\r\nmode = system\r\n\tmanual_proxy_port\t=\t3128 \r\n");
    MemIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), QStringList({"Proxy"}));
    EXPECT_EQ(ini.ReadString("Proxy", "mode", ""), "system");
    EXPECT_EQ(ini.ReadInteger("Proxy", "manual_proxy_port", 80), 3128);
}

TEST(MemIniFile, NumbersAndBooleansFallBackToDefaults)
{
    const QString path = TestEnv::WriteFile("v.ini",
        "[S]\nint= 42 \nneg=-7\nword=abc\nempty=\nfloat=1.5\nbig=99999999999\n"
        "b0=0\nb2=2\nbtrue=true\nbneg=-1\n");
    MemIniFile ini(path);
    struct Case { const char* key; int def; int want; } ints[] = {
        {"int", 1, 42}, {"neg", 1, -7}, {"word", 3, 3}, {"empty", 3, 3},
        {"float", 3, 3}, {"big", 3, 3}, {"missing", 80, 80}};
    for (const auto& c : ints)
        EXPECT_EQ(ini.ReadInteger("S", c.key, c.def), c.want) << c.key;
    struct BCase { const char* key; bool def; bool want; } bools[] = {
        {"b0", true, false}, {"b2", false, true}, {"bneg", false, true},
        {"btrue", false, false}, {"btrue", true, true}, {"word", true, true}, {"missing", true, true}};
    for (const auto& c : bools)
        EXPECT_EQ(ini.ReadBool("S", c.key, c.def), c.want) << c.key;
}

TEST(MemIniFile, ReadsBomUtf16AndWindows1251)
{
    const QString text = "[Раздел]\nключ=значение\n";
    QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE), cp("windows-1251");
    ASSERT_TRUE(cp.isValid());
    const QByteArray variants[] = {
        QByteArray("\xEF\xBB\xBF") + text.toUtf8(),
        text.toUtf8(),
        QByteArray("\xFF\xFE") + QByteArray(le(text)),
        QByteArray("\xFE\xFF") + QByteArray(be(text)),
        QByteArray(cp(text)),
    };
    int n = 0;
    for (const QByteArray& bytes : variants) {
        MemIniFile ini(TestEnv::WriteFile(QString("enc%1.ini").arg(n), bytes));
        EXPECT_EQ(ini.ReadString("раздел", "ключ", "?"), "значение") << "variant " << n;
        ++n;
    }
}

// A settings file and an import file that are not UTF-8 are Windows-1251 to both readers: each of
// the 128 high bytes is the same character in the value MemIniFile reads as in the text the
// delimited text reader gives for the same file.
TEST(MemIniFile, HighBytesDecodeAsInTheDelimitedTextReader)
{
    const struct { int byte; char16_t want; } anchors[] = {
        {0x80, 0x0402}, {0x88, 0x20AC}, {0x98, 0xFFFD}, {0xA8, 0x0401}, {0xB9, 0x2116}, {0xC0, 0x0410}, {0xFF, 0x044F},
    };
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QString path = TestEnv::WriteFile(QString("cp%1.ini").arg(b, 2, 16), QByteArray("[S]\nk=a") + char(b) + "z\n");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text;
        ASSERT_TRUE(DelimitedText::ReadDecoded(f, text));
        const QString fromDelimited = text.section('\n', 1, 1).mid(2);
        ASSERT_EQ(fromDelimited.size(), 3) << "byte " << b;
        EXPECT_EQ(MemIniFile(path).ReadString("S", "k", "?"), fromDelimited) << "byte " << b;
        for (const auto& a : anchors) {
            if (a.byte == b) {
                EXPECT_EQ(fromDelimited[1].unicode(), a.want) << "byte " << b;
            }
        }
    }
}

TEST(MemIniFile, UpdateFileFailureThrowsAndLeavesNoFile)
{
    // A folder that is a plain file cannot take the file, even for root.
    TestEnv::WriteFile("blocker", "x");
    MemIniFile ini(TestEnv::Home() + "blocker/params.ini");
    ini.WriteString("Main", "k", "v");
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.Message().contains("blocker/params.ini")) << e.Message().toStdString();
    }

    // A read-only folder: the former file stays as it was, no temporary file is left.
    const QString dir = TestEnv::Home() + "ro/";
    QDir().mkpath(dir);
    const QString path = TestEnv::WriteFile("ro/params.ini", "[Main]\nk=old\n");
    TestEnv::ClosedFolder closed(dir);
    ASSERT_TRUE(closed.ok) << "no way to close a folder to this process here";
    MemIniFile ro(path);
    ro.WriteString("Main", "k", "new");
    EXPECT_THROW(ro.UpdateFile(), EFileError);
    EXPECT_EQ(ReadAll(path), QByteArray("[Main]\nk=old\n"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"params.ini"}));
}

// A settings file that cannot be written is named in Russian, with the system's cause after it.
TEST(MemIniFile, AFileThatCannotBeMadeIsNamedWithItsCause)
{
    TestEnv::WriteFile("blocker2", "x");
    const QString dir = TestEnv::Home() + "ro2/";
    QDir().mkpath(dir);
    TestEnv::ClosedFolder closed(dir);
    const QString paths[] = {TestEnv::Home() + "blocker2/params.ini", dir + "params.ini"};
    for (const QString& path : paths) {
        if (path.startsWith(dir) && !closed.ok)
            continue;
        MemIniFile ini(path);
        ini.WriteString("Main", "k", "v");
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const EFileError& e) {
            const QString head = "Не удалось создать файл '" + path + "': ";
            EXPECT_TRUE(e.Message().startsWith(head)) << e.Message().toStdString();
            EXPECT_GT(e.Message().size(), head.size() + 3) << "no cause: " << e.Message().toStdString();
        }
    }
}

TEST(MemIniFile, ValueWithLineBreakStaysOneLine)
{
    const QString path = TestEnv::Home() + "nl.ini";
    MemIniFile ini(path);
    ini.WriteString("A", "k", "one\ntwo");
    ini.WriteString("A", "next", "x");
    ini.UpdateFile();
    MemIniFile back(path);
    EXPECT_EQ(back.ReadSection("A"), QStringList({"k", "next"}));
    EXPECT_EQ(back.ReadString("A", "k", ""), "one two");
}

TEST(MemIniFile, IndexesFollowDeletesAndCaseFolding)
{
    MemIniFile ini{QString()};
    QString text = "[Src]\n";
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("Key%1=%1\n").arg(i);
    text += "KEY5=duplicate\n[Ärger]\nß=1\n";
    ini.SetText(text);
    EXPECT_EQ(ini.ReadSection("src").size(), 20000);
    EXPECT_EQ(ini.ReadString("SRC", "key5", ""), "5");
    EXPECT_EQ(ini.ReadString("ärger", "ß", ""), "1");

    // After a delete the later keys are still found at their new places.
    ini.DeleteKey("Src", "key0");
    ini.DeleteKey("Src", "Key10");
    EXPECT_FALSE(ini.ValueExists("Src", "Key0"));
    EXPECT_EQ(ini.ReadString("Src", "Key19999", ""), "19999");
    EXPECT_EQ(ini.ReadString("Src", "Key11", ""), "11");
    ini.WriteString("Src", "key11", "changed");
    EXPECT_EQ(ini.ReadString("Src", "KEY11", ""), "changed");
    EXPECT_EQ(ini.ReadSection("Src").size(), 19998);

    ini.WriteString("Third", "a", "b");
    ini.EraseSection("SRC");
    EXPECT_EQ(ini.ReadSections(), QStringList({"Ärger", "Third"}));
    EXPECT_EQ(ini.ReadString("third", "A", ""), "b");
    ini.WriteString("src", "x", "y");
    EXPECT_EQ(ini.ReadSections(), QStringList({"Ärger", "Third", "src"}));
}

TEST(MemIniFile, ParsingEndsWhenAskedToStop)
{
    QString text = "[Update3]\nver=1181\n[Big]\n";
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("k%1=%1\n").arg(i);
    MemIniFile ini{QString()};
    std::atomic<bool> stop{false};
    EXPECT_TRUE(ini.SetText(text, stop));
    EXPECT_EQ(ini.ReadSection("Big").size(), 5000);
    stop.store(true);
    EXPECT_FALSE(ini.SetText(text, stop));
    EXPECT_LT(ini.ReadSection("Big").size(), 5000);
}

/*
 * Unit tests for the shell's text and file helpers: a counted substring search that can run
 * backward, collapsing of blanks, finding the first letter, rewriting store links, and a folder
 * copy and delete. Each test feeds fixed inputs and compares the results with expected values. The
 * store-link tests write each store's host and suffix into the system settings first, because the
 * rewrite reads them when it runs.
 */
#include "shell/Unit_helper.h"

#include "engine/MParserDll.h"
#include "platform/core/SystemSettings.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(PosNth, ForwardAndBackwardCases)
{
    // One row: sub is searched for in text, n counts hits from zero, and expected is a 1-based
    // position, or 0 for none. Going forward, start is where the search begins. Going backward,
    // the row notes turn start into a last allowed end P = length of text − start + 1. So start 2
    // in "abcabc" gives P = 5, and start 4 in "abc" gives P = 0, which finds nothing.
    struct Case {
        const char* sub;
        const char* text;
        int start;
        bool backward;
        int n;
        int expected;
    };
    const Case cases[] = {
        {"ab", "abb", 1, true, 0, 1},     // backward from the end finds the only hit
        {"aa", "aaaa", 1, false, 1, 2},   // overlapping hits count
        {"aa", "aaaa", 1, false, 2, 3},
        {"aa", "aaaa", 1, false, 3, 0},
        {"b", "abcabc", 3, false, 0, 5},  // search starts at position 3
        {"b", "abcabc", 1, true, 0, 5},   // last occurrence first
        {"b", "abcabc", 1, true, 1, 2},
        {"b", "abcabc", 2, true, 0, 5},   // P = 5: "b" at 5 ends at 5
        {"c", "abcabc", 2, true, 0, 3},   // P = 5: the "c" at 6 is past it
        {"aa", "aaaa", 1, true, 1, 2},    // overlapping backward
        {"x", "abc", 1, false, 0, 0},
        {"", "abc", 1, false, 0, 0},
        {"", "abc", 1, true, 0, 0},
        {"a", "abc", 4, true, 0, 0},      // P < 1
    };
    // A single EXPECT_EQ serves every row, so the streamed inputs show which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(PosNth(QString::fromUtf8(c.sub), QString::fromUtf8(c.text), c.start, c.backward, c.n), c.expected)
            << c.sub << " in " << c.text << " start " << c.start << " back " << c.backward << " n " << c.n;
}

TEST(NormalizeSpaces, CollapsesBlankRunsAndKeepsOuterNoBreakSpace)
{
    // The rows expect a run of spaces and no-break spaces between words to shrink to its first
    // character, so "one" + nbsp + "  two" keeps the nbsp. Tabs, line breaks and spaces at the
    // ends are trimmed, but a no-break space at either end stays, and line breaks inside the text
    // are left alone.
    const QChar nbsp(0x00A0);
    EXPECT_EQ(NormalizeSpaces(QString("one ") + nbsp + "two"), QString("one two"));
    EXPECT_EQ(NormalizeSpaces(QString("one") + nbsp + "  two"), QString("one") + nbsp + "two");
    EXPECT_EQ(NormalizeSpaces(QString(nbsp) + "x" + nbsp), QString(nbsp) + "x" + nbsp);
    EXPECT_EQ(NormalizeSpaces("\t\r\n  a   b \n"), QString("a b"));
    EXPECT_EQ(NormalizeSpaces("a\n\nb"), QString("a\n\nb"));
    EXPECT_EQ(NormalizeSpaces(""), QString());
}

TEST(FirstLetterPos, CyrillicAndLatinButNotYo)
{
    // Positions are 1-based and ё or Ё does not count as a letter. In "12-ё-x" the answer is the x
    // at 6, not the ё at 4; text with no letter gives 0.
    EXPECT_EQ(FirstLetterPos(QString::fromUtf8("12-ё-x")), 6);
    EXPECT_EQ(FirstLetterPos(QString::fromUtf8("978Ё5я")), 6);
    EXPECT_EQ(FirstLetterPos(QString::fromUtf8("9А")), 2);
    EXPECT_EQ(FirstLetterPos("123-456"), 0);
    EXPECT_EQ(FirstLetterPos(""), 0);
}

TEST(RewriteStoreUrl, LowerCasesAndAppendsTheStoreSuffix)
{
    // The rewrite reads each store's host and suffix from the settings, so these four values
    // decide every expected string below.
    SystemSettings::Set(SystemSetting::StoreHostOzon, "ozon.ru");
    SystemSettings::Set(SystemSetting::StoreSuffixOzon, "?p=1");
    SystemSettings::Set(SystemSetting::StoreHostYakaboo, "yakaboo.ua");
    SystemSettings::Set(SystemSetting::StoreSuffixYakaboo, "?y=2");
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"HTTP://WWW.OZON.RU/Context/Detail/ID/5/", "http://www.ozon.ru/context/detail/id/5/?p=1"},
        {"www.ozon.ru/x", "www.ozon.ru/x?p=1"},
        {"Ftp://WWW.OZON.RU/x", "ftp://www.ozon.ru/x"},          // neither http nor www: only lower-cased
        {"http://www.notozon.ru/x", "http://www.notozon.ru/x"},  // not the store's host
        {"http://www.yakaboo.ua/b.html", "http://old.yakaboo.ua/b.html?y=2"},
        {"http://yakaboo.ua/b.html", "http://old.yakaboo.ua/b.html?y=2"},
    };
    for (const Case& c : cases) {
        QString url = QString::fromUtf8(c.in);
        RewriteStoreUrl(url);
        EXPECT_EQ(url, QString::fromUtf8(c.out)) << c.in;
    }
}

// Every row of the store table is tried, each with its own host and suffix; the old-site rule
// follows the row.
TEST(RewriteStoreUrl, EveryStoreOfTheTableIsRecognised)
{
    for (int k = 0; k < MParserDll::kStoreCount; ++k) {
        const MParserDll::SStoreDescriptor& store = MParserDll::Store(MParserDll::EStore(k));
        SystemSettings::Set(store.hostSetting, QString("store%1.test").arg(k));
        SystemSettings::Set(store.suffixSetting, QString("?s=%1").arg(k));
    }
    for (int k = 0; k < MParserDll::kStoreCount; ++k) {
        const bool old = MParserDll::Store(MParserDll::EStore(k)).oldSite;
        for (const char* form : {"http://www.store%1.test/b", "http://store%1.test/b", "www.store%1.test/b"}) {
            QString url = QString(form).arg(k).toUpper();
            RewriteStoreUrl(url);
            QString expected = QString(form).arg(k) + QString("?s=%1").arg(k);
            if (old)
                expected.replace(QString("www.store"), QString("old.store")).replace(QString("//store"), QString("//old.store"));
            EXPECT_EQ(url, expected) << form << " " << k;
        }
    }
    // Puts back the compiled defaults, because every store's host and suffix was overwritten
    // above.
    SystemSettings::Reset();
}

TEST(ShellFileOperation, CopiesFolderContentsDeletesAndRefusesOverlongNames)
{
    TestEnv::WriteFile("src/a.txt", "A");
    TestEnv::WriteFile("src/sub/b.txt", "B");
    TestEnv::WriteFile("dst/a.txt", "old");
    const QString home = TestEnv::Home();
    ASSERT_TRUE(ShellFileOperation(home + "src/*", home + "dst", FO_COPY));
    QFile a(home + "dst/a.txt");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("A")); // overwritten without a question
    EXPECT_TRUE(QFile::exists(home + "dst/sub/b.txt"));

    EXPECT_FALSE(ShellFileOperation(home + "missing/*", home + "dst", FO_COPY));
    // Home plus 300 characters makes a name the call must refuse by returning false.
    const QString longName = home + QString(300, 'x');
    EXPECT_FALSE(ShellFileOperation(longName, home + "dst", FO_COPY));

    ASSERT_TRUE(ShellFileOperation(home + "src", QString(), FO_DELETE));
    EXPECT_FALSE(QDir(home + "src").exists());
}

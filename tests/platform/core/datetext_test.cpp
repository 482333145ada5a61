// Date texts as the catalogue stores them: the fast reader gives what the general parser gives.
#include "platform/core/DateText.h"

#include <gtest/gtest.h>

namespace {

// One test text, and whether ParseStored, the fast reader, must accept it.
struct Form {
    const char* text;
    bool stored;  // one of the stored forms, read without the general parser
};

// Accepted entries allow a one-digit day, month or hour, but the rejected ones show the rest is
// strict: a four-digit year, two-digit minutes, real calendar dates and no stray blanks. So
// '4.3.2026 7:05' goes to the general parser while '4.3.2026 7:05:00' is read fast.
const Form kForms[] = {
    {"14.03.2026", true},
    {"14.03.2026 15:09", true},
    {"14.03.2026 15:09:26", true},
    {"14.03.2026 5:09:26", true},
    {"14.03.2026 05:09:26", true},
    {"01.01.0001", true},
    {"31.12.9999 23:59:59", true},
    {"29.02.2024", true},
    {"4.3.2026", true},
    {"4.3.2026 7:05:00", true},
    {"04.3.2026 7:05:00", true},
    // Not stored forms: the general parser decides (most of them are no date at all).
    {"4.3.2026 7:05", false},
    {"29.02.2023", false},
    {"31.04.2026", false},
    {"14.03.2026 24:00:00", false},
    {"14.03.2026 15:60", false},
    {"14.03.2026 15:09:60", false},
    {"14.03.26", false},
    {"14.03.2026 15", false},
    {"14.03.2026 15:9", false},
    {"14.03.2026  15:09", false},
    {"14.03.2026 15:09:26 ", false},
    {" 14.03.2026", false},
    {"14-03-2026", false},
    {"2026-03-14", false},
    {"2026-03-14T15:09:26", false},
    {"14.03.2026г", false},
    {"завтра", false},
    {"", false},
    {".", false},
    {"1.1.", false},
    {"123.03.2026", false},
    {"14.03.20261", false},
    {"\xd9\xa1\xd9\xa4.03.2026", false},  // Arabic-Indic digits
};

TEST(DateText, TheFastReaderAndTheGeneralParserAgreeOnEveryForm)
{
    for (const Form& f : kForms) {
        const QString s = QString::fromUtf8(f.text);
        QDate d;
        QTime t;
        // The fast reader must accept exactly the entries marked stored.
        EXPECT_EQ(DateText::ParseStored(s, d, t), f.stored) << f.text;
        const QDateTime general = DateText::ParseGeneral(s);
        // Parse must give what ParseGeneral gives on every entry, whether the fast reader took it
        // or not.
        const QDateTime parsed = DateText::Parse(s);
        EXPECT_EQ(parsed.isValid(), general.isValid()) << f.text;
        EXPECT_EQ(parsed, general) << f.text;
        if (f.stored) {
            EXPECT_TRUE(general.isValid()) << f.text;
            // For stored entries, the fast reader's date and time must also equal the general
            // parser's valid result.
            EXPECT_EQ(QDateTime(d, t), general) << f.text;
        }
        // The key of the text must match the key of its parsed value, so both routes order alike.
        EXPECT_EQ(DateText::OrderKey(s), DateText::OrderKey(general)) << f.text;
    }
}

TEST(DateText, WhatFormatWritesReadsBack)
{
    const QDateTime times[] = {QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)), QDateTime(QDate(2026, 3, 14), QTime(0, 0)),
                               QDateTime(QDate(1999, 12, 31), QTime(0, 0, 1))};
    // FormatDateTime's output must be a form ParseStored accepts and must read back to the same
    // time, midnight included.
    for (const QDateTime& t : times) {
        const QString s = DateText::FormatDateTime(t);
        QDate d;
        QTime tm;
        ASSERT_TRUE(DateText::ParseStored(s, d, tm)) << qPrintable(s);
        EXPECT_EQ(QDateTime(d, tm), t);
        EXPECT_EQ(DateText::Parse(s), t);
    }
}

TEST(DateText, OrderKeysOrderAsTheDates)
{
    // Padded, unpadded, seconds-free and ISO texts in true time order; their keys must rise
    // strictly.
    const char* ascending[] = {"31.12.1999 23:59:59", "01.01.2000", "01.01.2000 0:00:01", "01.01.2000 9:59",
                               "01.01.2000 10:00:00", "2.1.2000", "2000-01-03T00:00:00"};
    // Starting from NoDate also checks that every real date's key lies above it.
    qint64 last = DateText::NoDate();
    for (const char* s : ascending) {
        const qint64 k = DateText::OrderKey(QString::fromLatin1(s));
        EXPECT_NE(k, DateText::NoDate()) << s;
        EXPECT_GT(k, last) << s;
        last = k;
    }
    EXPECT_EQ(DateText::OrderKey(QStringLiteral("")), DateText::NoDate());
    EXPECT_EQ(DateText::OrderKey(QStringLiteral("   ")), DateText::NoDate());
    EXPECT_EQ(DateText::OrderKey(QString::fromUtf8("завтра")), DateText::NoDate());
    EXPECT_EQ(DateText::OrderKey(QDateTime()), DateText::NoDate());
}

}

#include "platform/core/Utf8.h"
#include <QString>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace {
// What the fast decoder gives, or nothing when it leaves the bytes to Qt.
std::optional<QString> Common(const QByteArray& bytes)
{
    std::vector<char16_t> out(size_t(bytes.size()) + 1);
    const qsizetype n = Utf8::DecodeCommon(bytes.constData(), bytes.size(), out.data());
    if (n < 0)
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(out.data()), n);
}
}

// The common forms decode as Qt decodes them; every other form is left to Qt: the leads that
// need a range check, the byte-order mark and U+FFFx, four bytes, and anything broken.
TEST(Utf8, TheCommonFormsDecodeAsQtDecodesThemAndTheRestIsLeftToQt)
{
    struct Case { const char* name; QByteArray bytes; bool common; };
    const Case cases[] = {
        {"empty", "", true},
        {"ascii with a nul", QByteArray("a;b\0c\r\n", 7), true},
        {"cyrillic", "Война и мир; Толстой ё Ё", true},
        {"three bytes", "\xE2\x80\x94 \xE2\x84\x96 \xEE\x80\x80", true},
        {"e0 lead", "\xE0\xA4\x85", false},
        {"ed lead", "\xED\x9F\xBF", false},
        {"byte-order mark", "\xEF\xBB\xBF" "a", false},
        {"u+fffd", "\xEF\xBF\xBD", false},
        {"four bytes", "\xF0\x9F\x93\x96", false},
        {"overlong", "\xC0\x80", false},
        {"lone continuation", "a\x80", false},
        {"cut two bytes", "a\xD0", false},
        {"cut three bytes", "\xE2\x80", false},
        {"bad continuation", "\xD0\x41", false},
        {"windows-1251", "\xC2\xEE\xE9\xED\xE0", false},
    };
    for (const Case& c : cases) {
        const auto got = Common(c.bytes);
        EXPECT_EQ(got.has_value(), c.common) << c.name;
        if (got)
            EXPECT_EQ(*got, QString::fromUtf8(c.bytes)) << c.name;
    }
}

// Random bytes, mostly well-formed (surrogates paired or not, U+FFFF, sometimes a byte broken):
// wherever the fast decoder answers it answers as Qt does.
TEST(Utf8, RandomBytesDecodeAsQtDecodesThem)
{
    std::mt19937 rng(20261216);
    const char16_t pool[] = {u'a', u';', u' ', u'\r', u'\n', 0, 0x7F, 0x80, 0x7FF, 0x800, 0x0416, 0x0451, 0x2014,
                             0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFEFF, 0xFFFD, 0xFFFF};
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        QString s;
        const int len = int(rng() % 12);
        for (int i = 0; i < len; ++i)
            s += QChar(rng() % 3 ? pool[rng() % std::size(pool)] : char16_t(rng() % 0x10000));
        const QByteArray qt = s.toUtf8();
        QByteArray bytes = qt;
        if (!bytes.isEmpty() && rng() % 4 == 0)
            bytes[qsizetype(rng() % bytes.size())] = char(rng() % 256); // sometimes broken
        if (const auto got = Common(bytes)) {
            ++decoded;
            ASSERT_EQ(*got, QString::fromUtf8(bytes)) << round;
        }
    }
    EXPECT_GT(decoded, 2000);
}

#include "platform/core/Cp1251.h"
#include "platform/core/DelimitedText.h"

#include <QBuffer>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace DelimitedText;

namespace {
std::string S(const QString& s) { return s.toStdString(); }
std::string Joined(const QStringList& l) { return S(l.join(QStringLiteral("|"))); }
}

TEST(DelimitedText, SeparatorGuess)
{
    struct Case { QString line; QChar want; };
    const Case cases[] = {
        {QStringLiteral("Название;Автор;Год"), ';'},
        {QStringLiteral("Название,Автор;Год"), ','},              // equal counts: the lower code
        {QStringLiteral("Название Автор 1999 abc"), '\t'},         // nothing but plain characters
        {QStringLiteral("\"Название\",\"Автор\""), '"'},           // four quotes against one comma
        {QStringLiteral("Ёлка Ёж;Год"), QChar(0x0401)},            // Ё is not among the plain letters
        {QStringLiteral("Ёлка;Год"), QChar(';')},                     // one each: the lower code
        {QStringLiteral("ёж;ёлка"), QChar(0x0451)},                // two ё against one ;
        {QStringLiteral("a\tb\tc"), '\t'},
        {QStringLiteral("a|b|c;d"), '|'},
        {QString(), '\t'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectSeparator(c.line), c.want) << S(c.line);
}

TEST(DelimitedText, PlainCharacters)
{
    for (QChar c : QStringLiteral(" 09AZazАЯая"))
        EXPECT_TRUE(IsPlainChar(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("Ёё\t;,\"'_-іїÄ"))
        EXPECT_FALSE(IsPlainChar(c)) << int(c.unicode());
}

TEST(DelimitedText, SplittingRule)
{
    struct Case { QString line; QChar sep; std::string want; int count; };
    const Case cases[] = {
        {"a;b;c", ';', "a|b|c", 3},
        {" a ; b ", ';', " a | b ", 2},             // blanks belong to the fields
        {"a;;c", ';', "a||c", 3},
        {"a;b;", ';', "a|b|", 3},                 // a last empty field
        {";", ';', "|", 2},
        {"", ';', "", 0},                         // an empty line gives no field
        {"\"a;b\";c", ';', "a;b|c", 2},
        {"\"say \"\"hi\"\"\";x", ';', "say \"hi\"|x", 2},
        {"\"open;x", ';', "open;x", 1},            // never closed: to the end of the line
        {"\"q\"tail;x", ';', "qtail|x", 2},       // text after the closing quote stays in the field
        {"O'Brien;x", ';', "O'Brien|x", 2},
        {"a\tb", '\t', "a|b", 2},
        {"a\"b;c", ';', "a\"b|c", 2},            // a quote inside a field is plain text
    };
    for (const Case& c : cases) {
        const QStringList f = SplitFields(QString::fromUtf8(c.line.toUtf8()), c.sep);
        EXPECT_EQ(Joined(f), c.want) << S(c.line);
        EXPECT_EQ(f.size(), c.count) << S(c.line);
    }
}

TEST(DelimitedText, RecordsWithQuotedLineEnds)
{
    struct Case { const char* text; std::vector<std::string> records; std::vector<int> lines; };
    const Case cases[] = {
        {"a;b\nc;d\n", {"a|b", "c|d"}, {1, 1}},
        {"\"x\ny\";b\nc;d", {"x\ny|b", "c|d"}, {2, 1}},          // a line break inside quotes stays
        {"\"x\r\ny\ry\";b\r\n", {"x\r\ny\ry|b"}, {3}},           // each kind of line end as written
        {"a;\"p\n\nq\"\n\"\"\"\";z\n", {"a|p\n\nq", "\"|z"}, {3, 1}},
        {"\"open;x\nc;d\n", {"open;x", "c|d"}, {1, 1}},         // never closed: the end of its line
        {"a;b\n\nc;d", {"a|b", "", "c|d"}, {1, 1, 1}},          // an empty line: no field
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        qsizetype pos = 0;
        std::vector<std::string> got;
        std::vector<int> lines;
        while (pos < text.size()) {
            int n = 0;
            got.push_back(Joined(ReadRecord(text, pos, ';', &n)));
            lines.push_back(n);
        }
        EXPECT_EQ(got, c.records) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(DelimitedText, LineEnds)
{
    EXPECT_EQ(SplitLines("a\r\nb\r\n"), QStringList({"a", "b"}));
    EXPECT_EQ(SplitLines("a\nb\n"), QStringList({"a", "b"}));
    EXPECT_EQ(SplitLines("a\rb\r"), QStringList({"a", "b"}));
    EXPECT_EQ(SplitLines("a\nb"), QStringList({"a", "b"}));
    EXPECT_EQ(SplitLines("a\n\nb"), QStringList({"a", "", "b"}));
    EXPECT_EQ(SplitLines("a\r\n\r\nb"), QStringList({"a", "", "b"}));
    EXPECT_EQ(SplitLines(""), QStringList());
    EXPECT_EQ(SplitLines("\n"), QStringList({""}));
}

TEST(DelimitedText, DecodingByMarkAndContent)
{
    const QString text = QStringLiteral("Название;Автор\r\nВойна и мир;Толстой Л. Н. — «№1» ё\r\n");
    QStringEncoder le(QStringConverter::Utf16LE), be(QStringConverter::Utf16BE);
    const QByteArray utf8 = text.toUtf8();
    const QByteArray bom8 = "\xEF\xBB\xBF" + utf8;
    const QByteArray utf16le = "\xFF\xFE" + QByteArray(le(text));
    const QByteArray utf16be = "\xFE\xFF" + QByteArray(be(text));
    EXPECT_EQ(Decode(utf8), text);
    EXPECT_EQ(Decode(bom8), text);
    EXPECT_EQ(Decode(utf16le), text);
    EXPECT_EQ(Decode(utf16be), text);
    // Windows-1251 bytes of the same text (not valid UTF-8).
    QByteArray cp;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) cp += char(u);
        else if (u >= 0x410 && u <= 0x44F) cp += char(0xC0 + (u - 0x410));
        else if (u == 0x2014) cp += char(0x97);
        else if (u == 0xAB) cp += char(0xAB);
        else if (u == 0xBB) cp += char(0xBB);
        else if (u == 0x2116) cp += char(0xB9);
        else if (u == 0x451) cp += char(0xB8);
        else FAIL() << "no byte for " << int(u);
    }
    EXPECT_EQ(Decode(cp), text);
    EXPECT_EQ(Cp1251::Decode("\xA8\xB8\x80\x88"), QStringLiteral("Ёё\u0402€"));
    EXPECT_EQ(Decode(QByteArray()), QString());
    EXPECT_EQ(Decode("plain ascii"), QStringLiteral("plain ascii"));
}

// The file read a piece at a time gives what decoding all its bytes at once gives, wherever the
// pieces end: inside a character, a broken sequence, a surrogate pair or a long run without ASCII.
TEST(DelimitedText, ReadingInPiecesDecodesAsAWhole)
{
    const QString text = QStringLiteral("Название;Автор\r\nВойна и мир;Толстой — «№1» ё \U0001F4D6\n") +
                         QString(40, QChar(0x0416)) + QStringLiteral(";x\n");
    QStringEncoder le(QStringConverter::Utf16LE), be(QStringConverter::Utf16BE);
    QByteArray cp;
    for (QChar c : text)
        cp += c.unicode() < 0x80 ? char(c.unicode()) : c.unicode() >= 0x410 && c.unicode() <= 0x44F ? char(0xC0 + (c.unicode() - 0x410)) : '?';
    struct Case { const char* name; QByteArray bytes; };
    const Case cases[] = {
        {"utf-8", text.toUtf8()},
        {"utf-8 bom", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-8 bom twice", "\xEF\xBB\xBF\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-8 bom inside", "a;b\n\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-8 bom, broken sequences", "\xEF\xBB\xBF" "a\xD0;\xE2\x82;b\n\xF0\x9F\x93" + text.toUtf8() + "\xD0"},
        {"broken utf-8 late: windows-1251", text.toUtf8() + cp},
        {"windows-1251", cp},
        {"utf-16le", "\xFF\xFE" + QByteArray(le(text))},
        {"utf-16be", "\xFE\xFF" + QByteArray(be(text))},
        {"utf-16le, odd last byte", "\xFF\xFE" + QByteArray(le(text)) + "x"},
        {"empty", QByteArray()},
        {"a mark alone", "\xFF\xFE"},
    };
    for (const Case& c : cases) {
        const QString whole = Decode(c.bytes);
        for (qsizetype chunk : {qsizetype(4), qsizetype(5), qsizetype(7), qsizetype(33), qsizetype(4 << 20)}) {
            QByteArray bytes = c.bytes;
            QBuffer buf(&bytes);
            ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
            QString got;
            ASSERT_TRUE(ReadDecoded(buf, got, nullptr, chunk)) << c.name;
            EXPECT_EQ(got, whole) << c.name << ", pieces of " << chunk;
        }
    }
}

#include <gtest/gtest.h>

#include "platform/core/Errors.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/RtfReader.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

using namespace RtfReader;

TEST(RtfReader, CyrillicFromCodePageAndUnicodeEscapes)
{
    const QByteArray cp1251 = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Tahoma;}}\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\'b8\\'a8}";
    // \ansicpg1251 sets the code page through which each \'xx byte is read.
    EXPECT_EQ(ToPlainText(cp1251), QString::fromUtf8("Привет ёЁ"));
    // \u with the default skip of one fallback character, then \uc2 and \uc0.
    const QByteArray uni = "{\\rtf1\\ansi \\u1052?\\u1080?\\u1088? {\\uc2\\u1046\\'3f\\'3f}\\uc0\\u1103 !}";
    EXPECT_EQ(ToPlainText(uni), QString::fromUtf8("Мир Жя!"));
    // Negative \u values are above 0x7FFF; a font's charset chooses its own code page.
    EXPECT_EQ(ToPlainText("{\\rtf1 \\u-3998?}"), QString(QChar(char16_t(65536 - 3998))));
    const QByteArray charset = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial;}}\\f0\\'e9 \\f1\\'e9}";
    // Font f0 has charset 0 and keeps the document's 1252 page, while \fcharset204 makes f1 read
    // the same byte \'e9 as a Cyrillic letter.
    EXPECT_EQ(ToPlainText(charset), QString::fromUtf8("é й"));
}

TEST(RtfReader, FormattingRangesAndParagraphs)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\colortbl ;\\red255\\green0\\blue0;}"
                           "plain {\\b bold} \\i italic\\i0  \\ul under\\ulnone\\par "
                           "\\fs40\\cf1 big red\\line next\\tab tab\\par\\qc centred\\par}";
    Document d = Parse(rtf);
    // Three \par give three paragraphs; the last \par, just before the closing brace, adds no
    // empty fourth one.
    ASSERT_EQ(d.paragraphs.size(), 3u);
    const auto& p0 = d.paragraphs[0];
    EXPECT_EQ(p0.Text(), "plain bold italic under");
    bool sawBold = false, sawItalic = false, sawUnder = false;
    for (const auto& r : p0.runs) {
        if (r.text == "bold") { sawBold = r.bold && !r.italic; }
        if (r.text == "italic") { sawItalic = r.italic && !r.bold; }
        if (r.text == "under") { sawUnder = r.underline; }
        if (r.text.startsWith("plain")) { EXPECT_FALSE(r.bold); }
    }
    EXPECT_TRUE(sawBold);
    EXPECT_TRUE(sawItalic);
    EXPECT_TRUE(sawUnder);
    const auto& p1 = d.paragraphs[1];
    // \line and \tab stay inside the paragraph as '\n' and '\t'.
    EXPECT_EQ(p1.Text(), "big red\nnext\ttab");
    ASSERT_FALSE(p1.runs.empty());
    // \fs counts half-points, and the run keeps the raw 40, not 20 points.
    EXPECT_EQ(p1.runs[0].halfPoints, 40);
    // The colour table's first entry is empty (the leading ';'), so \cf1 picks the red entry.
    EXPECT_EQ(p1.runs[0].color, "#ff0000");
    EXPECT_EQ(d.paragraphs[2].align, 1);

    // Rendered: the bold range is bold in the document, paragraphs are blocks.
    QTextDocument doc;
    LoadInto(&doc, rtf);
    EXPECT_EQ(doc.blockCount(), 3);
    QTextCursor c(&doc);
    // A cursor's charFormat is that of the character before it: position 7 follows the 'b' of
    // "bold", position 2 follows the 'l' of "plain", and position 13 follows the 't' of "italic".
    c.setPosition(int(QString("plain b").size()));
    EXPECT_GE(c.charFormat().fontWeight(), int(QFont::Bold));
    c.setPosition(2);
    EXPECT_LT(c.charFormat().fontWeight(), int(QFont::Bold));
    c.setPosition(int(QString("plain bold it").size()));
    EXPECT_TRUE(c.charFormat().fontItalic());
}

TEST(RtfReader, SkippedDestinationsAndEscapes)
{
    const QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}"
                           "{\\*\\generator Writer;}{\\pict\\pngblip 89504e47}{\\*\\unknowndest hidden}"
                           "a\\\\b\\{c\\}d\\~e{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}\\bin3 {}}z}";
    // The font table, stylesheet, info, \* groups and the picture give no text, and a field shows
    // only its \fldrslt. \~ becomes U+00A0. \bin3 takes the three raw bytes "{}}" after its
    // delimiting space, so those braces do not count, and "z" follows.
    EXPECT_EQ(ToPlainText(rtf), QString::fromUtf8("a\\b{c}d\u00A0elinkz"));
}

TEST(RtfReader, MalformedInputNeverCrashesOrHangs)
{
    struct Case { QByteArray in; QString text; };
    const Case cases[] = {
        {"", ""},
        {"{\\rtf1 abc", "abc"},                     // unclosed
        {"{\\rtf1 a}}}}b", "ab"},                  // extra closing braces
        {"{\\rtf1 x\\'e", "x"},                    // truncated hex
        {"{\\rtf1 x\\'", "x"},
        {"{\\rtf1 x\\", "x"},
        {"{\\rtf1 \\fs999999999999999 big}", "big"}, // huge size
        {"{\\rtf1 \\uc999999 \\u1040 abc}", QString::fromUtf8("А")},
        {"{\\rtf1 \\u99999999999 ?q}", "q"},
        {"{\\rtf1 \\bin999999999 q}", ""},
        {"{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz1 w}", "w"},
        {"{\\rtf1 \\cf77 nocolour}", "nocolour"},
        {"{\\rtf1 " + QByteArray(100000, '{') + "deep", "deep"},
        {"{\\rtf1 " + QByteArray(5000, '{') + "n" + QByteArray(6000, '}') + "m", "nm"},
        {"plain text\nline two", "plain text\nline two"},
    };
    for (const auto& c : cases) {
        const Document d = Parse(c.in);
        // Only the first 60 bytes go into the message, since some inputs are 100000 bytes long.
        EXPECT_EQ(d.PlainText(), c.text) << c.in.left(60).toStdString();
        // Even the empty document must give some HTML.
        EXPECT_FALSE(d.ToHtml().isEmpty());
    }
    // Random bytes: just must end.
    QByteArray noise;
    for (int i = 0; i < 20000; ++i)
        noise += char("{}\\'ab0u-9 \x80\xff*"[(i * 7919) % 15]);
    // The result is dropped; the only check is that Parse returns.
    Parse("{\\rtf1" + noise);
}

TEST(RichTextView, LoadsFilesMarksLinksAndReportsClicks)
{
    RichTextView view;
    // A missing file throws EFileError rather than showing an empty view.
    EXPECT_THROW(view.LoadFromFile(QString(SHELFORA_SOURCE_DIR) + "/dist/no-such.rtf"), EFileError);
    view.resize(500, 300);
    view.LoadRtf("{\\rtf1\\ansi\\ansicpg1251 \\'d1\\'e0\\'e9\\'f2: https://example.org/?t=app_Shelfora.html.\\par "
                 "\\'cf\\'e8\\'f8\\'e8\\'f2\\'e5 author@example.org}");
    // The full stop after the URL is not part of the link, and the e-mail address is found without
    // a mailto: prefix.
    EXPECT_EQ(view.Links(), QStringList({"https://example.org/?t=app_Shelfora.html", "author@example.org"}));
    view.show();
    // The view is shown and events are processed so the layout exists before cursorRect is used.
    QApplication::processEvents();
    QList<std::pair<QString, Qt::MouseButton>> clicks;
    QObject::connect(&view, &RichTextView::linkClicked,
                     [&](const QString& t, Qt::MouseButton b) { clicks.append({t, b}); });
    const int pos = view.LinkPosition("https://example.org/?t=app_Shelfora.html");
    ASSERT_GE(pos, 0);
    QTextCursor c(view.document());
    // Three characters in is inside the link text, and the centre of that cursor rectangle is the
    // click point.
    c.setPosition(pos + 3);
    const QPoint pt = view.cursorRect(c).center();
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
        // A press with button b, then a release with no buttons held, make one click.
        QMouseEvent press(QEvent::MouseButtonPress, pt, view.viewport()->mapToGlobal(pt), b, b, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, pt, view.viewport()->mapToGlobal(pt), b, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &release);
    }
    // Each button's click, left and right, emits one linkClicked, in the order sent.
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0].first, "https://example.org/?t=app_Shelfora.html");
    EXPECT_EQ(clicks[0].second, Qt::LeftButton);
    EXPECT_EQ(clicks[1].second, Qt::RightButton);
}

TEST(ShippedTexts, EveryRtfParsesToRussianText)
{
    const QString dist = QString(SHELFORA_SOURCE_DIR) + "/dist";
    QStringList names;
    // Subdirectories is set so the files under info/ are found too.
    QDirIterator it(dist, {"*.rtf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next();
    for (const char* must : {"readme.rtf", "license.rtf", "info/info_saveattributforrestore.rtf",
                             "info/info_givelistbookstofriend.rtf", "info/info_sortbook.rtf",
                             "info/info_groupbook.rtf", "info/info_import.rtf"})
        EXPECT_TRUE(names.contains(dist + "/" + must)) << must;
    // At least four Cyrillic letters in a row count as Russian text.
    static const QRegularExpression cyr("[А-Яа-яЁё]{4,}");
    for (const QString& n : names) {
        QFile f(n);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << n.toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(IsRtf(bytes)) << n.toStdString();
        EXPECT_EQ(bytes.count('{'), bytes.count('}')) << n.toStdString();
        const QString text = ToPlainText(bytes);
        EXPECT_GT(text.trimmed().size(), 100) << n.toStdString();
        EXPECT_TRUE(cyr.match(text).hasMatch()) << n.toStdString();
        // U+FFFD in the text would mean a byte that the code page could not map.
        EXPECT_FALSE(text.contains(QChar(0xFFFD))) << n.toStdString();
        EXPECT_FALSE(text.contains('\\')) << n.toStdString(); // no control word leaked as text
    }
    QFile readme(dist + "/readme.rtf");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ToPlainText(readme.readAll()).contains("1.18.3"));
    // The licence carries the product-page link the about box reacts to.
    RichTextView view;
    view.LoadFromFile(dist + "/license.rtf");
    bool productLink = false;
    for (const QString& l : view.Links())
        productLink = productLink || l.contains("?t=app_Shelfora.html");
    EXPECT_TRUE(productLink);
    // The page of "Передать другу список моих книг" describes the export as it is: the grid
    // has no way to hide a column.
    QFile give(dist + "/info/info_givelistbookstofriend.rtf");
    ASSERT_TRUE(give.open(QIODevice::ReadOnly));
    const QString giveText = ToPlainText(give.readAll());
    EXPECT_TRUE(giveText.contains("все столбцы таблицы")) << giveText.toStdString();
    for (const char* hide : {"скройте", "скрыть", "спрячьте"})
        EXPECT_FALSE(giveText.contains(QString::fromUtf8(hide), Qt::CaseInsensitive)) << hide;
    QFile guide(dist + "/info/app_Shelfora_help.htm");
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(guide.readAll()).contains("Импорт"));
}

TEST(RichTextView, AddressesAreFoundAsTheAddressPatternFindsThem)
{
    // The one-pass finder against the pattern it replaces, on many short texts made of the
    // characters that matter (the pattern is slow only on long runs).
    static const QRegularExpression re(
        QStringLiteral("((?:https?|ftp)://[^\\s<>\"]+|www\\.[^\\s<>\"]+|mailto:[^\\s<>\"]+|[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,})"),
        QRegularExpression::CaseInsensitiveOption);
    // Schemes, address characters, separators that end a match, and a Cyrillic letter, so random
    // joins hit the pattern's edges.
    const QStringList pieces = {"http://", "HTTPS://", "ftp://", "www.", "mailto:", "a", "bc", "Z9", ".", "-", "_", "@",
                                " ", "<", "\"", ":", "/", ".ru", "x.y", "д", "%+"};
    quint32 seed = 12345;
    // A linear congruential generator with a fixed seed gives the same texts on each run; bits 16
    // to 30 give values from 0 to 32767.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int parts = 1 + int(next() % 10);
        for (int k = 0; k < parts; ++k)
            text += pieces[int(next() % quint32(pieces.size()))];
        QList<std::pair<int, int>> expected;
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            // FindAddresses must return the same (start, length) pairs as capture group 1, in the
            // same order.
            expected.append({int(m.capturedStart(1)), int(m.capturedLength(1))});
        }
        ASSERT_EQ(RichTextView::FindAddresses(text), expected) << text.toStdString();
    }
    const QString mail = "Пишите: a.b-c@mail.example.org, сайт www.example.org.";
    EXPECT_EQ(RichTextView::FindAddresses(mail), (QList<std::pair<int, int>>{{8, 22}, {37, 16}}));
}

/*
 * Tests the table export writer by writing each of its four output kinds and checking the result
 * with outside tools or exact bytes. Workbooks are read back through a Python dump script that
 * uses xlrd, HTML and XML go through xmllint and a byte-for-byte comparison, and tab-separated
 * text is compared byte for byte. Each test builds a writer from a format and a path, calls
 * SetColumns once, then AddRow and AddGroupRow in any mix, then Finish. The last two tests show
 * that the constructor throws EFileError where nothing can be written, and that a writer dropped
 * before Finish leaves an existing file as it was.
 */
#include "platform/core/Errors.h"
#include "platform/core/TableFileWriter.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <algorithm>
#include <sys/stat.h>

namespace {

using F = TableFileWriter::Format;
using K = TableFileWriter::ColumnKind;

// HaveXlrd and ReadXls both run this fixed interpreter, so a Python installed elsewhere makes the
// workbook tests skip.
const char* const kPython = "/usr/bin/python3";

bool HaveXlrd()
{
    // QProcess::execute gives the exit code, or a negative value when the process cannot start or
    // crashes, so only a clean import counts as having xlrd.
    return QProcess::execute(kPython, {"-c", "import xlrd"}) == 0;
}

// Parses the script's standard output as one JSON object per sheet, with name, nrows, ncols and
// cells. Each cell is a pair of xlrd's cell type and its value. With summary, the object holds
// only the first and last rows, which keeps the 70 000-row dump small.
QJsonArray ReadXls(const QString& path, bool summary = false)
{
    QProcess p;
    QStringList args{QStringLiteral(SHELFORA_SOURCE_DIR) + "/tests/support/xls_dump.py", path};
    if (summary)
        args << "--summary";
    p.start(kPython, args);
    p.waitForFinished(120000);
    // A failed run records its error output but still returns whatever was printed. Unparsable
    // output gives an empty array, which the callers' sheet-count ASSERT then stops on.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

int Xmllint(const QString& path, bool html)
{
    // --noout prints nothing but problems, and --html switches to the HTML parser.
    QStringList args{"--noout"};
    if (html)
        args << "--html";
    args << path;
    QProcess p;
    p.start("xmllint", args);
    p.waitForFinished(60000);
    const QByteArray err = p.readAllStandardError();
    // Any error output fails the test, even if the exit code is zero, so warnings count as
    // failures too.
    if (!err.isEmpty())
        ADD_FAILURE() << err.toStdString();
    return p.exitCode();
}

// Cell is filled as text, numeric flag, number. N carries both the value and the text shown for
// it.
TableFileWriter::Cell T(const QString& s) { return TableFileWriter::Cell{s, false, 0}; }
TableFileWriter::Cell N(double d, const QString& s) { return TableFileWriter::Cell{s, true, d}; }

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // An unreadable file gives empty bytes, so comparisons fail instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(TableFileWriter, FileNamesTakeTheKindsExtension)
{
    // The extension is added when there is none and kept when it already matches. Only the last
    // suffix of the file name is replaced, so the dot in /a.b is ignored and cat.v2.txt becomes
    // cat.v2.xml.
    EXPECT_EQ(TableFileWriter::ReplaceExtension("/a/catalog", "xls"), "/a/catalog.xls");
    EXPECT_EQ(TableFileWriter::ReplaceExtension("/a/catalog.xls", "xls"), "/a/catalog.xls");
    EXPECT_EQ(TableFileWriter::ReplaceExtension("/a/catalog.txt", "html"), "/a/catalog.html");
    EXPECT_EQ(TableFileWriter::ReplaceExtension("/a.b/catalog", "xml"), "/a.b/catalog.xml");
    EXPECT_EQ(TableFileWriter::ReplaceExtension("/a/cat.v2.txt", "xml"), "/a/cat.v2.xml");
}

TEST(TableFileWriter, WorkbookCellsAsXlrdReadsThem)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const QString path = TestEnv::Home() + "t.xls";
    {
        // The braces make the writer go out of scope before the file is read back.
        TableFileWriter w(F::Xls, path);
        w.SetColumns({"Название", "Год", "Цена", "Note"}, {K::Text, K::Integer, K::Float, K::Text});
        w.AddRow({T("Война и мир"), N(1869, "1869"), N(450.5, "450.50"), T("«ё» & <b>")});
        // A level-0 group row becomes a row of its own with the text in the first column. That
        // gives 4 rows: captions, two data rows and this group row.
        w.AddGroupRow(0, "Автор : Толстой (1)");
        w.AddRow({T("Café ÿ"), T("не число"), T(""), T("line1\nline2")});
        w.Finish();
    }
    const QJsonArray book = ReadXls(path);
    ASSERT_EQ(book.size(), 1);
    const QJsonObject sh = book[0].toObject();
    EXPECT_EQ(sh["name"].toString(), "Лист1");
    ASSERT_EQ(sh["nrows"].toInt(), 4);
    const QJsonArray cells = sh["cells"].toArray();
    auto cell = [&](int r, int c) { return cells[r].toArray()[c].toArray(); };
    EXPECT_EQ(cell(0, 0)[1].toString(), "Название");
    EXPECT_EQ(cell(0, 2)[1].toString(), "Цена");
    EXPECT_EQ(cell(1, 0)[1].toString(), "Война и мир");
    // xlrd type 2 is a number. A numeric cell stores the value, not its display text.
    EXPECT_EQ(cell(1, 1)[0].toInt(), 2);
    EXPECT_EQ(cell(1, 1)[1].toDouble(), 1869);
    EXPECT_EQ(cell(1, 2)[1].toDouble(), 450.5);
    EXPECT_EQ(cell(1, 3)[1].toString(), "«ё» & <b>");
    EXPECT_EQ(cell(2, 0)[1].toString(), "Автор : Толстой (1)");
    EXPECT_EQ(cell(3, 0)[1].toString(), "Café ÿ"); // compressed (Latin-1) string
    // Text that is not a number stays text even in an Integer column. An empty text in a Float
    // column leaves an empty cell, type 0.
    EXPECT_EQ(cell(3, 1)[1].toString(), "не число");
    EXPECT_EQ(cell(3, 2)[0].toInt(), 0);
    EXPECT_EQ(cell(3, 3)[1].toString(), "line1\nline2");
    // A compound file of whole 512-byte sectors.
    EXPECT_EQ(QFileInfo(path).size() % 512, 0);
    EXPECT_TRUE(ReadAll(path).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
}

TEST(TableFileWriter, WorkbookLimitsGiveMoreSheetsAndCutTexts)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "python3-xlrd is not installed";
    // 70 000 rows: two sheets, each starting with the captions.
    {
        const QString path = TestEnv::Home() + "rows.xls";
        TableFileWriter w(F::Xls, path);
        w.SetColumns({"n", "text"}, {K::Integer, K::Text});
        for (int i = 0; i < 70000; ++i)
            w.AddRow({N(i, QString::number(i)), T(QStringLiteral("строка %1").arg(i))});
        w.Finish();
        const QJsonArray book = ReadXls(path, true);
        ASSERT_EQ(book.size(), 2);
        // A sheet holds at most 65536 rows. The first sheet holds the captions plus data rows 0 to
        // 65534, so its last n is 65534.
        EXPECT_EQ(book[0].toObject()["nrows"].toInt(), 65536);
        // The second sheet repeats the captions and takes the remaining 70000 - 65535 = 4465 rows,
        // 4466 in all.
        EXPECT_EQ(book[1].toObject()["nrows"].toInt(), 70000 - 65535 + 1);
        EXPECT_EQ(book[1].toObject()["name"].toString(), "Лист2");
        EXPECT_EQ(book[1].toObject()["first"].toArray()[1].toString(), "text");
        EXPECT_EQ(book[1].toObject()["last"].toArray()[1].toString(), "строка 69999");
        EXPECT_EQ(book[0].toObject()["last"].toArray()[0].toDouble(), 65534);
    }
    // 300 columns: the columns beyond 256 on a sheet of their own; long and many texts.
    {
        const QString path = TestEnv::Home() + "cols.xls";
        QStringList caps;
        std::vector<K> kinds;
        for (int c = 0; c < 300; ++c) {
            caps << QStringLiteral("к%1").arg(c);
            kinds.push_back(K::Text);
        }
        TableFileWriter w(F::Xls, path);
        w.SetColumns(caps, kinds);
        const QString longText = QString(40000, QChar(0x0416));    // beyond 32 767, two-byte characters
        const QString longLatin = QString(20000, 'x') + "end";     // spans several CONTINUE records
        for (int r = 0; r < 30; ++r) {
            std::vector<TableFileWriter::Cell> row;
            for (int c = 0; c < 300; ++c)
                row.push_back(T(QStringLiteral("р%1к%2").arg(r).arg(c)));
            if (r == 0) {
                row[0] = T(longText);
                row[299] = T(longLatin);
            }
            w.AddRow(row);
        }
        w.Finish();
        const QJsonArray book = ReadXls(path);
        ASSERT_EQ(book.size(), 2);
        // 300 columns split into 256 on the first sheet and 44 on the second, whose first caption
        // is к256.
        EXPECT_EQ(book[0].toObject()["ncols"].toInt(), 256);
        EXPECT_EQ(book[1].toObject()["ncols"].toInt(), 44);
        const QJsonArray c0 = book[0].toObject()["cells"].toArray();
        const QJsonArray c1 = book[1].toObject()["cells"].toArray();
        // A 40 000-character text is cut to the first 32767 characters.
        EXPECT_EQ(c0[1].toArray()[0].toArray()[1].toString(), QString(32767, QChar(0x0416)));
        // The 20003-character Latin text stays whole on the second sheet, as column 43.
        EXPECT_EQ(c1[1].toArray()[43].toArray()[1].toString(), longLatin);
        EXPECT_EQ(c1[0].toArray()[0].toArray()[1].toString(), "к256");
        // Both sheets hold the captions plus all 30 rows, so index 30 is the last row on each.
        EXPECT_EQ(c0[30].toArray()[255].toArray()[1].toString(), "р29к255");
        EXPECT_EQ(c1[30].toArray()[43].toArray()[1].toString(), "р29к299");
    }
}

TEST(TableFileWriter, HtmlAndXmlAreWellFormedAndEscaped)
{
    // The input holds markup characters, an already escaped &amp;, the control characters 0x01 and
    // 0x0b, a no-break space and a lone surrogate.
    const QString nasty = QStringLiteral("<b>&amp;\"quotes\" 'a' \x01\x0b ok\u00A0ё") + QChar(0xD800) + "x";
    for (F f : {F::Html, F::Xml}) {
        const QString path = TestEnv::Home() + (f == F::Html ? "t.html" : "t.xml");
        // The third argument is a title. In markup it becomes the page title or the table's name
        // attribute, and it is escaped.
        TableFileWriter w(f, path, "view <1>");
        // The third list gives XML element names. A name starting with a digit gets a leading
        // underscore, so 1year becomes _1year.
        w.SetColumns({"Название & <x>", "Год"}, {K::Text, K::Integer}, {"name", "1year"});
        w.AddGroupRow(1, nasty);
        w.AddRow({T(nasty), N(5, "5")});
        w.AddRow({T("a\r\nb")});
        w.Finish();
        EXPECT_EQ(Xmllint(path, false), 0);
        if (f == F::Html) {
            EXPECT_EQ(Xmllint(path, true), 0);
        }
        const QString text = QString::fromUtf8(ReadAll(path));
        // &amp; is escaped again as &amp;amp;. Both control characters are dropped, leaving the
        // two spaces that stood around them before ok.
        EXPECT_TRUE(text.contains("&lt;b&gt;&amp;amp;&quot;quotes&quot; &apos;a&apos;  ok\u00A0ё"));
        EXPECT_FALSE(text.contains(QChar(0x01)));
    }
}

// The exact bytes of both markup kinds: entities, non-ASCII and a pair of surrogates kept as
// UTF-8, lone surrogates and characters XML does not allow dropped, every line break of a web
// page one <br/> (also when a dropped character stood inside "\r\n"), a missing cell empty, and
// rows past the megabyte the output is written by.
TEST(TableFileWriter, HtmlAndXmlBytes)
{
    // Expected result: the emoji's surrogate pair, tab, U+FFFD and U+E000 are kept. Both lone
    // surrogates, 0x01, 0x0b and U+FFFE are dropped.
    const QString odd = QStringLiteral(u"<b>&\"'ё\u00A0😀") + QChar(0xD800) + "x" + QChar(0xDC00) +
                        QStringLiteral(u"\x01\x0b\t\uFFFE\uFFFD\uE000y");
    // In HTML each of \r\n, \r and \n becomes one <br/>. \r, 0x01, \n joins into one break once
    // 0x01 is dropped, as does \r, U+DFFF, \n. XML keeps the breaks as they are.
    const QString breaks = QStringLiteral(u"a\r\nb\rc\nd\r\x01\ne\r") + QChar(0xDFFF) + "\nf";
    const QString longText = QStringLiteral(u"Длинный текст ячейки & ещё, ") + QString(60, QChar(0x44F));
    // About 20 000 rows of mostly two-byte text push the output past 2 MiB.
    constexpr int kLongRows = 20000;
    for (F f : {F::Html, F::Xml}) {
        const bool html = f == F::Html;
        const QString path = TestEnv::Home() + (html ? "b.html" : "b.xml");
        TableFileWriter w(f, path, "view <1>");
        w.SetColumns({"Название & <x>", "Год"}, {K::Text, K::Integer}, {"name", "1year"});
        // In HTML a level-1 group row spans every column, in bold, indented 20px. In XML it
        // becomes a group element with a level attribute.
        w.AddGroupRow(1, "g & \r\n h");
        w.AddRow({T(odd), N(5, "5")});
        // This row gives fewer cells than columns. The missing Год cell is written empty.
        w.AddRow({T(breaks)});
        w.AddRow({T("plain"), T("")});
        for (int i = 0; i < kLongRows; ++i)
            w.AddRow({T(longText), T(QString::number(i))});
        w.Finish();
        const QString longEscaped = QStringLiteral(u"Длинный текст ячейки &amp; ещё, ") + QString(60, QChar(0x44F));
        QString expected;
        if (html) {
            expected = QStringLiteral(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                                      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                                      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\n"
                                      "<title>view &lt;1&gt;</title>\n</head>\n<body>\n"
                                      "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<thead>\n"
                                      "<tr><th>Название &amp; &lt;x&gt;</th><th>Год</th></tr>\n</thead>\n<tbody>\n"
                                      "<tr class=\"group\"><td colspan=\"2\" style=\"padding-left:20px\"><b>g &amp; <br/> h</b></td></tr>\n"
                                      "<tr><td>&lt;b&gt;&amp;&quot;&apos;ё\u00A0😀x\t\uFFFD\uE000y</td><td>5</td></tr>\n"
                                      "<tr><td>a<br/>b<br/>c<br/>d<br/>e<br/>f</td><td></td></tr>\n"
                                      "<tr><td>plain</td><td></td></tr>\n");
            for (int i = 0; i < kLongRows; ++i)
                expected += "<tr><td>" + longEscaped + "</td><td>" + QString::number(i) + "</td></tr>\n";
            expected += "</tbody>\n</table>\n</body>\n</html>\n";
        } else {
            expected = QStringLiteral(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table name=\"view &lt;1&gt;\">\n"
                                      "<columns>\n<column name=\"name\">Название &amp; &lt;x&gt;</column>\n"
                                      "<column name=\"_1year\">Год</column>\n</columns>\n<rows>\n"
                                      "<group level=\"1\">g &amp; \r\n h</group>\n"
                                      "<row><name>&lt;b&gt;&amp;&quot;&apos;ё\u00A0😀x\t\uFFFD\uE000y</name><_1year>5</_1year></row>\n"
                                      "<row><name>a\r\nb\rc\nd\r\ne\r\nf</name><_1year></_1year></row>\n"
                                      "<row><name>plain</name><_1year></_1year></row>\n");
            for (int i = 0; i < kLongRows; ++i)
                expected += "<row><name>" + longEscaped + "</name><_1year>" + QString::number(i) + "</_1year></row>\n";
            expected += "</rows>\n</table>\n";
        }
        const QByteArray got = ReadAll(path), want = expected.toUtf8();
        // 2 << 20 is 2 097 152 bytes, so the output passes the one-megabyte write point at least
        // twice.
        ASSERT_GT(want.size(), 2 << 20);
        EXPECT_EQ(got.size(), want.size()) << (html ? "html" : "xml");
        // std::mismatch reports the offset of the first differing byte, so a failure shows where
        // the output went wrong.
        EXPECT_TRUE(got == want) << (html ? "html" : "xml") << ": first difference at byte "
                                 << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    }
}

TEST(TableFileWriter, TextIsTabSeparatedWithCaptions)
{
    const QString path = TestEnv::Home() + "t.txt";
    TableFileWriter w(F::Text, path);
    w.SetColumns({"Название", "Год"}, {K::Text, K::Integer});
    // Fields that the import would split otherwise are quoted, inner quotes doubled.
    w.AddRow({T("a\tb\nc"), N(1, "1")});
    w.AddRow({T("\"q\" x"), T("in\"side")});
    w.AddRow({T("cr\ronly"), T("crlf\r\n")});
    w.AddGroupRow(0, "g");
    w.Finish();
    // Expected bytes: a UTF-8 byte order mark, then tab-separated fields with \r\n after each row.
    // Fields holding a tab, \n or \r are quoted, and so is one starting with a quote, with its
    // quotes doubled. in"side stays bare. The group row writes g, then an empty second column.
    EXPECT_EQ(ReadAll(path), QByteArray("\xEF\xBB\xBF") + QString("Название\tГод\r\n\"a\tb\nc\"\t1\r\n"
                                                                  "\"\"\"q\"\" x\"\tin\"side\r\n"
                                                                  "\"cr\ronly\"\t\"crlf\r\n\"\r\n"
                                                                  "g\t\r\n")
                                                              .toUtf8());
}

TEST(TableFileWriter, FailuresLeaveNoFile)
{
    // A missing folder makes the constructor throw. No part of the path is created.
    EXPECT_THROW(TableFileWriter(F::Xls, TestEnv::Home() + "no/such/dir/x.xls"), EFileError);
    EXPECT_FALSE(QFileInfo::exists(TestEnv::Home() + "no"));
    // A folder that cannot be written.
    const QString dir = TestEnv::Home() + "ro";
    QDir().mkpath(dir);
    TestEnv::ClosedFolder closed(dir);
    // The test needs the folder closed to writing for this process and stops when that cannot be
    // done.
    ASSERT_TRUE(closed.ok) << "no way to close a folder to this process here";
    EXPECT_THROW(TableFileWriter(F::Xml, dir + "/x.xml"), EFileError);
    // Throwing here also leaves no x.xml in the folder.
    EXPECT_FALSE(QFile::exists(dir + "/x.xml"));
}

TEST(TableFileWriter, AnUnfinishedWriterLeavesTheOldFile)
{
    // WriteFile returns the full path of the file it wrote.
    const QString path = TestEnv::WriteFile("old.html", "old");
    {
        TableFileWriter w(F::Html, path);
        w.SetColumns({"a"}, {K::Text});
        w.AddRow({T("new")});
        // no Finish: an error stopped the export
    }
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    // Only one file whose name starts with old.html is left, so the unfinished output is not kept
    // under any name with that prefix.
    EXPECT_TRUE(QDir(TestEnv::Home()).entryList({"old.html*"}, QDir::Files).size() == 1);
}

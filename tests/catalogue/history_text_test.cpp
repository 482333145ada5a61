// The history texts that are read back are defined once: the writer's events make them with the
// definitions the report of books held too long and a reader's history match them by.
#include "ops/CatalogueOperations.h"
#include "ops/HistoryText.h"
#include "platform/core/SqlConnection.h"
#include "platform/ui/GridFilter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// What SQLite's LIKE says of a text and a pattern (with '\' as the escape character).
bool Like(SqlConnection& con, const QString& text, const QString& pattern)
{
    SqlQuery q(&con);
    q.SetSQL(QStringLiteral("SELECT :text LIKE :pattern ESCAPE '\\'"));
    q.Bind(QStringLiteral("text"), text);
    q.Bind(QStringLiteral("pattern"), pattern);
    q.Open();
    return q.Value(0, 0).toLongLong() == 1;
}

} // namespace

TEST(HistoryText, TheEventsWriteTheTextsTheReadersMatch)
{
    SqlConnection con;
    con.Open(QStringLiteral(":memory:"), false);
    const struct
    {
        const char* reader;
        const char* other; // a reader whose name the pattern must not take for this one
        const char* date;
        const char* lent;
    } cases[] = {
        {"Иванов И. И.", "Иванов И. П.", "01.04.2026", "Книга отдана: Иванов И. И. до: 01.04.2026"},
        {"О'Брайен 100%", "О'Брайен 1005", "", "Книга отдана: О'Брайен 100% до: (дата не указана)"},
        {"a_b", "axb", "20.03.2026 18:30:00", "Книга отдана: a_b до: 20.03.2026 18:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        const QString reader = QString::fromUtf8(c.reader);
        const SHistoryEvent lent = HistoryEvent::BookLent(reader, QString::fromUtf8(c.date));
        const SHistoryEvent returned = HistoryEvent::BookReturned(QStringLiteral("Шкаф 3"), reader);
        EXPECT_EQ(lent.comment, QString::fromUtf8(c.lent));
        EXPECT_EQ(returned.comment, QStringLiteral("Книга возвращена в:Шкаф 3, от:") + reader);
        EXPECT_TRUE(lent.comment.startsWith(HistoryText::LentPrefix()));

        // The report takes the lending and nothing else.
        EXPECT_TRUE(Like(con, lent.comment, HistoryText::LentLikePattern()));
        EXPECT_FALSE(Like(con, returned.comment, HistoryText::LentLikePattern()));
        // A reader's history takes both rows that name the reader, and not another reader's.
        const QString mine = HistoryText::ReaderLikePattern(GridFilter::EscapeLike(reader));
        EXPECT_TRUE(Like(con, lent.comment, mine));
        EXPECT_TRUE(Like(con, returned.comment, mine));
        const QString other = QString::fromUtf8(c.other);
        EXPECT_FALSE(Like(con, HistoryEvent::BookLent(other, QString()).comment, mine));
        EXPECT_FALSE(Like(con, HistoryEvent::BookReturned(QStringLiteral("Шкаф 3"), other).comment, mine));
    }
    EXPECT_EQ(HistoryText::LentLikePattern(), QStringLiteral("Книга отдана:%"));
}

// The texts are spelled in the definition alone: a writer or a reader that spelled them again
// would drift from the others when one is changed.
TEST(HistoryText, TheTextsAreSpelledInTheDefinitionAlone)
{
    const QString src = QStringLiteral(SHELFORA_SOURCE_DIR) + "/src/";
    const QString home = QStringLiteral("ops/HistoryText.h");
    QStringList spelled;
    bool reportSeen = false;
    QDirIterator it(src, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(src).relativeFilePath(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (const char* t : {"Книга отдана", "Книга возвращена"})
            if (text.contains(QString::fromUtf8(t)) && rel != home)
                spelled << rel + ": " + QString::fromUtf8(t);
        // The report runs its query through the SQL layer, as the rest of the program does.
        if (rel == QLatin1String("catalogue/HistoryPage_Report.cpp")) {
            reportSeen = true;
            if (text.contains(QRegularExpression("\\bsqlite3_")))
                spelled << rel + ": sqlite3_";
        }
    }
    EXPECT_TRUE(reportSeen);
    EXPECT_TRUE(spelled.isEmpty()) << spelled.join("\n").toStdString();
}

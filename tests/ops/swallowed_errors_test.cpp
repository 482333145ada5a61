// A view that cannot read its rows again after a write that went through is let go, the write
// kept; but never without a trace: a line in "shelfora.swallowed" says which view and why.
#include "ops/CatalogueOperations.h"

#include "platform/core/ClientDataSet.h"
#include "platform/core/SqlConnection.h"
#include "TestEnv.h"
#include "ReadText.h"
#include "shell/Unit_dmData.h"

#include <QFile>
#include <QStringList>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

QStringList g_lines;

void Keep(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && context.category && QByteArray(context.category) == "shelfora.swallowed")
        g_lines << text;
}

// Takes Qt's messages for the lifetime of the object.
struct MessagesKept
{
    QtMessageHandler previous;
    MessagesKept() : previous(qInstallMessageHandler(Keep)) { g_lines.clear(); }
    ~MessagesKept() { qInstallMessageHandler(previous); }
};

class SwallowedErrors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = TestEnv::Home() + "swallowed.sflr";
        QFile::remove(m_path);
        const QString sql = QStringLiteral(SHELFORA_SOURCE_DIR) + "/dist/sql/";
        {
            SqlConnection make;
            make.Open(m_path, false);
            make.ExecSQL(ReadText(sql + "01_schema.sql"));
            make.ExecSQL(ReadText(sql + "02_fields.sql"));
        }
        ASSERT_EQ(UpgradeDatabase(m_path), 0);
        con.Open(m_path, true);
        con.ExecSQL("INSERT INTO readers (fio) VALUES ('Иванов И. И.')");
        con.ExecSQL("INSERT INTO books (name) VALUES ('Первая')");
    }

    // A data set over a copy of table that is dropped once open: it can read no row again.
    std::unique_ptr<ClientDataSet> StaleView(const QString& table)
    {
        con.ExecSQL("CREATE TABLE stale_" + table + " AS SELECT * FROM " + table);
        auto ds = std::make_unique<ClientDataSet>();
        ds->SetConnection(&con);
        ds->SetTableName("stale_" + table);
        ds->Open();
        con.ExecSQL("DROP TABLE stale_" + table);
        return ds;
    }

    QString m_path;
    SqlConnection con;
};

} // namespace

TEST_F(SwallowedErrors, AViewThatCannotReadAgainAfterAWriteLeavesALine)
{
    struct Case
    {
        const char* table;
        std::function<void(CatalogueOperations&)> write;
        const char* written;
    };
    const std::vector<Case> cases{
        {"readers", [](CatalogueOperations& ops) { ops.ChangeReader(1, {{"phone", "456"}}); },
         "SELECT phone FROM readers WHERE id = 1"},
        {"books",
         [](CatalogueOperations& ops) {
             CatalogueOperations::ImportSession s(ops);
             s.AddBook({{"name", "Вторая"}, {"place_storage", "Импорт"}});
             s.Commit();
         },
         "SELECT name FROM books WHERE id = 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        std::unique_ptr<ClientDataSet> view = StaleView(c.table);
        SCatalogueDataSets sets;
        (QString(c.table) == "readers" ? sets.readers : sets.books) = view.get();
        CatalogueOperations ops(con, sets);
        MessagesKept kept;
        ASSERT_NO_THROW(c.write(ops));

        SqlQuery q(&con);
        q.SetSQL(c.written);
        q.Open();
        q.First();
        EXPECT_FALSE(q.Eof()); // the write stays
        ASSERT_EQ(g_lines.size(), 1) << g_lines.join("\n").toStdString();
        EXPECT_TRUE(g_lines[0].contains("stale_" + QString(c.table))) << g_lines[0].toStdString();
        EXPECT_TRUE(g_lines[0].contains("no such table")) << g_lines[0].toStdString();
    }
}

// The catalogue's tables are written in one place. (Which folder may include which is the
// build's: each layer is a library that sees only the folders below it.)
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

// Every write of the catalogue's tables goes through the operations unit; only the schema
// upgrade writes them elsewhere.
TEST(Layering, CatalogueTablesAreWrittenOnlyByTheOperationsAndTheUpgrade)
{
    const QString src = QStringLiteral(SHELFORA_SOURCE_DIR) + "/src/";
    const QRegularExpression write(
        QStringLiteral("\\b(INSERT\\s+INTO|UPDATE|DELETE\\s+FROM|ALTER\\s+TABLE)\\s+[\\[\"]?"
                       "(books|h_books|readers|wish_list|tables_fields)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    QDirIterator it(src, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith("/catalogue/ops/CatalogueOperations.cpp"))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        QString text = QString::fromUtf8(f.readAll());
        if (path.endsWith("/shell/Unit_dmData.cpp")) {
            // The upgrade's function body is left out, the rest of the file is searched.
            const int start = text.indexOf("int UpgradeDatabase(const QString& path)");
            const int end = start < 0 ? -1 : text.indexOf("\n}\n", start);
            ASSERT_GE(end, 0);
            text.remove(start, end - start);
        }
        for (auto m = write.globalMatch(text); m.hasNext();)
            found << QDir(src).relativeFilePath(path) + ": " + m.next().captured(0);
    }
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

// The shell (start-up, data module, its own windows) knows no catalogue or lookup window: it
// reaches them through AppWindows and the links the main window registers.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

QSet<QString> HeadersIn(const QString& folder)
{
    QSet<QString> names;
    for (const QString& n : QDir(folder).entryList({"*.h"}, QDir::Files))
        names.insert(n);
    return names;
}

}

TEST(Layering, NoShellFileIncludesAWindowHeaderOfTheCatalogueOrTheLookup)
{
    const QString src = QStringLiteral(SHELFORA_SOURCE_DIR) + "/src/";
    QSet<QString> windowHeaders = HeadersIn(src + "catalogue") + HeadersIn(src + "lookup/windows");
    ASSERT_TRUE(windowHeaders.contains("Unit_frmMain.h"));
    // The catalogue's writes are a QtCore library of their own that the data module makes.
    windowHeaders.remove("CatalogueOperations.h");
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                     QRegularExpression::MultilineOption);
    const QDir shell(src + "shell");
    const QStringList files = shell.entryList({"*.h", "*.cpp"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    QStringList found;
    for (const QString& name : files) {
        QFile f(shell.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = include.globalMatch(text); it.hasNext();) {
            const QString h = it.next().captured(1);
            if (windowHeaders.contains(h))
                found << name + " -> " + h;
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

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
        if (path.endsWith("/catalogue/CatalogueOperations.cpp"))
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

// The catalogue's tables are written in one place, every include names the folder of its layer,
// the data module is reached only by the start-up and the composition, and the main window's
// header is included only by the main window. (Which folder may include
// which is the build's: each layer is a library that sees only the folders below it.)
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <map>
#include <set>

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
        if (path.endsWith("/ops/CatalogueOperations.cpp"))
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

// A write reaches the views through the operations' signals alone: no window moves, re-reads or
// reopens a data set of the books, the history, the readers or the wish list after its write, nor
// refreshes the menus or collapses the groups by hand. The operations move the data sets (the
// rows written), the data module and the pages' answers to booksChanged, readersChanged and
// wishListChanged do the rest. Allowed beside them:
//   ops/                           the operations tell the data sets their rows;
//   shell/Unit_dmData.*            the data module opens and reopens the data sets, and shows an import;
//   catalogue/Unit_frmMain_DataModule.cpp  the main window's answers to the reopen stages;
//   the catalogue file commands of Unit_frmMain_Files.cpp and the start (FormCreate): opening,
//     switching or closing a catalogue file is no write, the views are shown anew;
//   the lines that declare or define one of those methods.
TEST(Layering, NoWindowRefreshesTheCatalogueAfterAWrite)
{
    const QString src = QStringLiteral(SHELFORA_SOURCE_DIR) + "/src/";
    const QRegularExpression touch(QStringLiteral(
        "\\b(?:(?:RefreshWishList|ReopenDataSets|RefreshMenus|CollapseAfterImport|CollapseAllGroups|"
        "CollapseGroupsAndRefreshMenus)\\s*\\("
        "|\\w+\\s*(?:->|\\.)\\s*(?:Refresh|RefreshRecord)\\s*\\("
        "|(?:m_cdsWishList|wishList|WishListData\\(\\))\\s*->\\s*(?:Refresh|RefreshRecord|Open|Close|Last|First|Locate)\\s*\\("
        "|(?:m_cdsBooks|m_cdsHBooks|m_cdsReaders)\\s*->\\s*(?:Open|Close|Last|First)\\s*\\()"));
    const QRegularExpression declaration(
        QStringLiteral("^\\s*(?:virtual\\s+)?(?:void|bool)\\s+(?:\\w+::)?\\w+\\s*\\([^;{]*\\)\\s*(?:const\\s*)?(?:override\\s*)?(?:=\\s*0\\s*)?;?\\s*$"));
    const std::map<QString, QStringList> allowedFunctions{
        {"catalogue/Unit_frmMain_Files.cpp",
         {"AttachViews", "CloseCatalogue", "SwitchCatalogue", "m_dxBarButton_OpenDBFromBackupClick", "OpenDemoDB",
          "m_dxBarButton_CloseCureentDBClick", "m_dxBarButton_DoBackupAsMainDBClick"}},
        {"catalogue/Unit_frmMain.cpp", {"FormCreate"}},
    };
    QStringList found;
    int windows = 0;
    QDirIterator it(src, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(src).relativeFilePath(path);
        if (rel.startsWith("ops/") || rel.startsWith("shell/Unit_dmData.") || rel == "catalogue/Unit_frmMain_DataModule.cpp")
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        QString text = QString::fromUtf8(f.readAll());
        if (rel.startsWith("catalogue/Unit_frm") || rel.startsWith("lookup/Unit_frm"))
            ++windows;
        if (const auto a = allowedFunctions.find(rel); a != allowedFunctions.end()) {
            for (const QString& name : a->second) {
                const int start = text.indexOf(QRegularExpression("\\n\\w+ TfrmMain::" + name + "\\("));
                const int end = start < 0 ? -1 : text.indexOf("\n}\n", start);
                ASSERT_GE(end, 0) << name.toStdString();
                text.remove(start, end - start);
            }
        }
        const QStringList lines = text.split('\n');
        for (const QString& line : lines) {
            if (declaration.match(line).hasMatch())
                continue;
            for (auto m = touch.globalMatch(line); m.hasNext();)
                found << rel + ": " + m.next().captured(0);
        }
    }
    EXPECT_GT(windows, 20);
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

// The windows are handed what they read of the data module (through their host or at their
// making): only the start-up, the composition (the main window's files) and the data module's own
// files name it.
TEST(Layering, OnlyTheStartUpAndTheCompositionReachTheDataModule)
{
    const QString src = QStringLiteral(SHELFORA_SOURCE_DIR) + "/src/";
    const auto allowed = [](const QString& rel) {
        return rel == "shell/Unit_WinMain.cpp" || rel.startsWith("app/") || rel == "catalogue/AppWindows.cpp"
            || (rel.startsWith("catalogue/Unit_frmMain") && (rel.endsWith(".h") || rel.endsWith(".cpp")))
            || rel.startsWith("shell/Unit_dmData");
    };
    QStringList found;
    int files = 0;
    QDirIterator it(src, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(src).relativeFilePath(path);
        if (allowed(rel))
            continue;
        ++files;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        const QStringList lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains("dmData"))
                found << rel + ":" + QString::number(i + 1) + ": " + lines[i].trimmed();
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

// The catalogue dialogs are handed the main window as CatalogueHost: none includes the main
// window's header, so no include circle runs through it (it includes no dialog header either).
TEST(Layering, OnlyTheMainWindowAndTheCompositionIncludeTheMainWindow)
{
    const QString src = QStringLiteral(SHELFORA_SOURCE_DIR) + "/src/";
    const QRegularExpression include(QStringLiteral("#include\\s+\"(?:\\w+/)*(Unit_frm\\w+)\\.h\""));
    QStringList found;
    QDirIterator it(src, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString header = m.next().captured(1);
            const bool mainWindowFile = name.startsWith("Unit_frmMain") || name == "AppWindows.cpp";
            if (header == "Unit_frmMain" && !mainWindowFile)
                found << name + " includes Unit_frmMain.h";
            if (name == "Unit_frmMain.h")
                found << "Unit_frmMain.h includes " + header + ".h";
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

// A reader sees a header's layer from the line that includes it: every quoted include of the
// program names its path from src/ ("platform/core/ClientDataSet.h"), and that file exists.
TEST(Layering, EveryIncludeNamesTheFolderOfItsLayer)
{
    const QString src = QStringLiteral(SHELFORA_SOURCE_DIR) + "/src/";
    const QRegularExpression include(QStringLiteral("#include\\s+\"([^\"]+)\""));
    QStringList found;
    int includes = 0;
    QDirIterator it(src, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString header = m.next().captured(1);
            ++includes;
            if (!header.contains('/') || !QFileInfo::exists(src + header))
                found << QDir(src).relativeFilePath(path) + ": \"" + header + "\"";
        }
    }
    EXPECT_GT(includes, 300);
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

// No circle of more than two files in the include graph of src/: a header and its source are one
// file, and a source without a header of its own (BooksPage_SortGroup.cpp, Unit_dmData_Update.cpp)
// belongs to the header of its folder whose name it extends. An include names its file by its
// path from src/ or by its file name alone.
//
// The pairs that remain, each a window or model with its own worker or part:
//   GridTableView - GridModel: the model is the view's item model over the view's columns,
//     styles and compare rules; the view makes it.
//   Unit_thAppUpdate - Unit_frmUpdateProcess: the update worker drives its download window;
//     the window asks the workers to stop when its owner closes.
//   Unit_frmAddBookSearchResult - Unit_frmAutoSearchBooksInWeb: the batch step opens the
//     edit result window, which hands the chosen value back to the step.
TEST(Layering, NoIncludeCircleOfMoreThanTwoFiles)
{
    const QString src = QStringLiteral(SHELFORA_SOURCE_DIR) + "/src/";
    std::map<QString, QString> texts; // path from src/ -> text
    std::set<QString> headers;        // path from src/ without ".h"
    std::map<QString, QStringList> headersByName;
    QDirIterator it(src, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString rel = QDir(src).relativeFilePath(path);
        texts[rel] = QString::fromUtf8(f.readAll());
        if (rel.endsWith(".h")) {
            headers.insert(rel.chopped(2));
            headersByName[QFileInfo(rel).fileName()] << rel;
        }
    }
    ASSERT_FALSE(texts.empty());

    // The file a source or header belongs to, by its path without the extension.
    const auto unitOf = [&](const QString& rel) {
        const QString base = rel.left(rel.lastIndexOf('.'));
        if (rel.endsWith(".h") || headers.count(base))
            return base;
        const QString dir = QFileInfo(base).path();
        QString best = base;
        for (const QString& h : headers)
            if (QFileInfo(h).path() == dir && base.startsWith(h) && h.size() > (best == base ? 0 : best.size()))
                best = h;
        return best;
    };
    // The header an include names: by its path from src/, else by its file name (one in the
    // including file's folder first).
    const auto resolve = [&](const QString& from, const QString& name) -> QString {
        if (texts.count(name))
            return name;
        const auto byName = headersByName.find(QFileInfo(name).fileName());
        if (byName == headersByName.end())
            return QString();
        for (const QString& h : byName->second)
            if (QFileInfo(h).path() == QFileInfo(from).path())
                return h;
        return byName->second.front();
    };

    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""), QRegularExpression::MultilineOption);
    std::map<QString, std::set<QString>> edges;
    for (const auto& [rel, text] : texts) {
        const QString from = unitOf(rel);
        edges[from];
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString target = resolve(rel, m.next().captured(1));
            if (!target.isEmpty() && unitOf(target) != from)
                edges[from].insert(unitOf(target));
        }
    }

    std::map<QString, std::set<QString>> reach;
    for (const auto& [unit, next] : edges) {
        std::set<QString>& seen = reach[unit];
        QStringList todo(next.begin(), next.end());
        while (!todo.isEmpty()) {
            const QString u = todo.takeLast();
            const auto e = edges.find(u);
            if (seen.insert(u).second && e != edges.end())
                for (const QString& w : e->second)
                    todo << w;
        }
    }
    QStringList found;
    std::set<QString> reported;
    for (const auto& [unit, seen] : reach) {
        if (reported.count(unit))
            continue;
        QStringList group{unit};
        for (const QString& other : seen)
            if (const auto back = reach.find(other); other != unit && back != reach.end() && back->second.count(unit))
                group << other;
        for (const QString& g : group)
            reported.insert(g);
        if (group.size() > 2) {
            group.sort();
            found << group.join(" - ");
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

// The main window composes its pages and delegates to them: at most 40 methods in its public
// sections (inline ones and the constructor count), no public data; and the grid pages are
// handed what they read, they never reach for the global data module.
namespace {

struct SPublicPart
{
    QStringList methods;
    QStringList data;
};

// The declarations in the public sections of a class in a header's text.
SPublicPart PublicPartOf(QString text, const QString& className)
{
    text.remove(QRegularExpression(QStringLiteral("//[^\n]*")));
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    text.remove(QRegularExpression(QStringLiteral("^\\s*#[^\n]*"), QRegularExpression::MultilineOption));
    SPublicPart out;
    const QRegularExpression head(QStringLiteral("\\bclass\\s+") + className + QStringLiteral("\\b[^;{]*\\{"));
    const auto m = head.match(text);
    if (!m.hasMatch())
        return out;
    const QRegularExpression access(QStringLiteral("\\b(public|protected|private)(\\s+slots)?\\s*$"));
    const QRegularExpression templateArgs(QStringLiteral("<[^<>]*>"));
    bool isPublic = false; // a class starts private
    QString stmt;
    auto take = [&](QString s) {
        s = s.simplified();
        if (s.isEmpty() || !isPublic)
            return;
        for (const char* skip : {"using ", "friend ", "enum ", "struct ", "class ", "typedef ", "static_assert"})
            if (s.startsWith(QLatin1String(skip)))
                return;
        QString bare = s;
        while (bare.contains(templateArgs))
            bare.remove(templateArgs);
        const int paren = bare.indexOf('(');
        const int assign = bare.indexOf('=');
        if (paren >= 0 && (assign < 0 || paren < assign))
            out.methods << s;
        else
            out.data << s;
    };
    int depth = 1;
    for (int i = int(m.capturedEnd()); i < text.size() && depth > 0; ++i) {
        const QChar c = text[i];
        if (c == '{') {
            // An inline body ends a method's declaration; the braces of a member's initializer
            // belong to its statement.
            QString bare = stmt;
            while (bare.contains(templateArgs))
                bare.remove(templateArgs);
            const int paren = bare.indexOf('(');
            const int assign = bare.indexOf('=');
            const bool body = paren >= 0 && (assign < 0 || paren < assign);
            int inner = 1;
            int j = i + 1;
            for (; j < text.size() && inner > 0; ++j)
                inner += text[j] == '{' ? 1 : text[j] == '}' ? -1 : 0;
            if (body) {
                take(stmt);
                stmt.clear();
            } else {
                stmt += text.mid(i, j - i);
            }
            i = j - 1;
            continue;
        }
        if (c == '}') {
            --depth;
            continue;
        }
        if (c == ';') {
            take(stmt);
            stmt.clear();
            continue;
        }
        if (c == ':' && (i + 1 >= text.size() || text[i + 1] != ':') && (i == 0 || text[i - 1] != ':')) {
            const auto a = access.match(stmt);
            if (a.hasMatch()) {
                isPublic = a.captured(1) == QLatin1String("public");
                stmt.clear();
                continue;
            }
        }
        stmt += c;
    }
    return out;
}

} // namespace

TEST(Layering, TheMainWindowDelegatesToItsPages)
{
    const QString src = QStringLiteral(SHELFORA_SOURCE_DIR) + "/src/";
    QFile header(src + "catalogue/Unit_frmMain.h");
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const SPublicPart part = PublicPartOf(QString::fromUtf8(header.readAll()), QStringLiteral("TfrmMain"));
    // The parse sees the class: its constructor and the window getters are public.
    ASSERT_TRUE(part.methods.join('\n').contains(QLatin1String("explicit TfrmMain(")));
    ASSERT_TRUE(part.methods.join('\n').contains(QLatin1String("MadeWindowNames()")));
    EXPECT_LE(part.methods.size(), 40) << part.methods.join("\n").toStdString();
    EXPECT_TRUE(part.data.isEmpty()) << part.data.join("\n").toStdString();

    // The parse itself: a method with an inline body, one with a default argument, a data
    // member with an initializer and a private section.
    const SPublicPart probe = PublicPartOf(QStringLiteral("class T : public Q {\n Q_OBJECT\npublic:\n"
                                                          "  int A() const { return m_a; }\n"
                                                          "  void B(int x = 1);\n  std::function<void()> m_f;\n"
                                                          "  int m_a = 1;\nprivate:\n  void C();\n};"),
                                           QStringLiteral("T"));
    EXPECT_EQ(probe.methods.size(), 2) << probe.methods.join("\n").toStdString();
    EXPECT_EQ(probe.data.size(), 2) << probe.data.join("\n").toStdString();

    // The pages.
    QStringList pages;
    QStringList found;
    QDirIterator it(src + "catalogue", {"*Page*.cpp", "*Page*.h"}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        if (name == QLatin1String("PageLabels.h"))
            continue;
        pages << name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        if (QString::fromUtf8(f.readAll()).contains(QRegularExpression(QStringLiteral("\\bdmData\\b"))))
            found << name;
    }
    pages.sort();
    for (const char* expected : {"BooksPage.cpp", "BooksPage.h", "GridPage.cpp", "GridPage.h", "HistoryPage.cpp",
                                 "HistoryPage.h", "ReadersPage.cpp", "ReadersPage.h"})
        EXPECT_TRUE(pages.contains(QLatin1String(expected))) << expected;
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

// A catch that lets an error go says so (platform/core/Swallowed.h): no catch body in src/ is
// empty or holds only a comment.
TEST(Layering, NoCatchLetsAnErrorGoWithoutALine)
{
    const QString src = QStringLiteral(SHELFORA_SOURCE_DIR) + "/src/";
    const QRegularExpression catchOpen(QStringLiteral("\\bcatch\\s*\\([^)]*\\)\\s*\\{"));
    const QRegularExpression comments(QStringLiteral("//[^\\n]*|/\\*.*?\\*/"),
                                      QRegularExpression::DotMatchesEverythingOption);
    QStringList found;
    QDirIterator it(src, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = catchOpen.globalMatch(text); m.hasNext();) {
            const auto c = m.next();
            int depth = 1;
            qsizetype end = c.capturedEnd();
            for (; end < text.size() && depth > 0; ++end)
                depth += text[end] == u'{' ? 1 : (text[end] == u'}' ? -1 : 0);
            QString body = text.mid(c.capturedEnd(), end - 1 - c.capturedEnd());
            if (body.remove(comments).trimmed().isEmpty())
                found << QDir(src).relativeFilePath(path) + ":" + QString::number(text.left(c.capturedStart()).count(u'\n') + 1);
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

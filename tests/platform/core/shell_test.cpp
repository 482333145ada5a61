#include <gtest/gtest.h>

#include "platform/core/Shell.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

namespace {
QByteArray Read(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(Shell, CopyFolderContentsRecursivelyAndOverwrite)
{
    TestEnv::WriteFile("nd/readme.rtf", "new readme");
    TestEnv::WriteFile("nd/info/a.rtf", "page a");
    TestEnv::WriteFile("nd/info/sub/b.rtf", "page b");
    TestEnv::WriteFile("prog/info/a.rtf", "old page a");
    TestEnv::WriteFile("prog/keep.txt", "kept");
    const QString h = TestEnv::Home();
    EXPECT_EQ(Shell::CopyFiles(h + "nd/info/*", h + "prog/info"), 0);
    EXPECT_EQ(Read(h + "prog/info/a.rtf"), "page a");
    EXPECT_EQ(Read(h + "prog/info/sub/b.rtf"), "page b");
    EXPECT_EQ(Read(h + "prog/keep.txt"), "kept");
    // Contents into a folder that does not exist yet.
    EXPECT_EQ(Shell::CopyFiles(h + "nd/*", h + "fresh/deep"), 0);
    EXPECT_EQ(Read(h + "fresh/deep/readme.rtf"), "new readme");
    EXPECT_EQ(Read(h + "fresh/deep/info/sub/b.rtf"), "page b");
}

TEST(Shell, CopyFileIntoFolderOrOntoName)
{
    TestEnv::WriteFile("src/readme.rtf", "v2");
    TestEnv::WriteFile("dst/readme.rtf", "v1");
    const QString h = TestEnv::Home();
    EXPECT_EQ(Shell::CopyFiles(h + "src/readme.rtf", h + "dst"), 0);
    EXPECT_EQ(Read(h + "dst/readme.rtf"), "v2");
    EXPECT_EQ(Shell::CopyFiles(h + "src/readme.rtf", h + "dst/other.rtf"), 0);
    EXPECT_EQ(Read(h + "dst/other.rtf"), "v2");
    // Onto itself: nothing lost.
    EXPECT_EQ(Shell::CopyFiles(h + "dst/other.rtf", h + "dst/other.rtf"), 0);
    EXPECT_EQ(Read(h + "dst/other.rtf"), "v2");
    // A folder copied into an existing folder lands under its own name.
    TestEnv::WriteFile("tree/x/y.txt", "y");
    EXPECT_EQ(Shell::CopyFiles(h + "tree/x", h + "dst"), 0);
    EXPECT_EQ(Read(h + "dst/x/y.txt"), "y");
}

TEST(Shell, FailuresAreReportedNotHidden)
{
    const QString h = TestEnv::Home();
    TestEnv::WriteFile("f/a.txt", "a");
    TestEnv::WriteFile("ro/a.txt", "old");
    struct Case { QString src, dst; };
    const Case cases[] = {
        {h + "missing.txt", h + "f"},
        {h + "missing/*", h + "f"},
        {h + "f/*", h + "f/inner"}, // into itself
        {QString(), h + "f"},
        {h + "f/a.txt", QString()},
    };
    for (const auto& c : cases)
        EXPECT_NE(Shell::CopyFiles(c.src, c.dst), 0) << c.src.toStdString() << " -> " << c.dst.toStdString();
    TestEnv::ClosedFolder closed(h + "ro");
    ASSERT_TRUE(closed.ok) << "no way to close a folder to this process here";
    EXPECT_NE(Shell::CopyFiles(h + "f/a.txt", h + "ro"), 0);
    EXPECT_EQ(Read(h + "ro/a.txt"), "old");
}

TEST(Shell, DeleteFileFolderAndContents)
{
    const QString h = TestEnv::Home();
    TestEnv::WriteFile("d/a.txt", "a");
    TestEnv::WriteFile("d/sub/b.txt", "b");
    TestEnv::WriteFile("c/x.txt", "x");
    TestEnv::WriteFile("c/y/z.txt", "z");
    TestEnv::WriteFile("single.txt", "s");
    EXPECT_EQ(Shell::DeleteFiles(h + "single.txt"), 0);
    EXPECT_FALSE(QFile::exists(h + "single.txt"));
    EXPECT_EQ(Shell::DeleteFiles(h + "d"), 0);
    EXPECT_FALSE(QDir(h + "d").exists());
    EXPECT_EQ(Shell::DeleteFiles(h + "c/*"), 0);
    EXPECT_TRUE(QDir(h + "c").exists());
    EXPECT_TRUE(QDir(h + "c").isEmpty());
    EXPECT_NE(Shell::DeleteFiles(h + "d"), 0);
    EXPECT_NE(Shell::DeleteFiles(""), 0);
    EXPECT_NE(Shell::DeleteFiles("   "), 0);
}

TEST(Shell, OpenAndStartGoThroughReplaceableHooks)
{
    Shell::Recorder rec;
    EXPECT_TRUE(Shell::Open("https://example.org/?t=app_Shelfora.html"));
    EXPECT_TRUE(Shell::StartProgram("/opt/shelfora/shelfora"));
    ASSERT_EQ(rec.opened.size(), 1);
    EXPECT_EQ(rec.opened[0], "https://example.org/?t=app_Shelfora.html");
    ASSERT_EQ(rec.started.size(), 1);
    EXPECT_EQ(rec.started[0], "/opt/shelfora/shelfora");
}

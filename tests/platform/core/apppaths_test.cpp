// Lock files without XDG_RUNTIME_DIR go to a folder of this user alone.
#include "platform/core/AppPaths.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(AppPaths, WithoutXdgRuntimeDirTheLocksGoToAFolderOfThisUser)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    qunsetenv("XDG_RUNTIME_DIR");
    // TMPDIR points at a fresh temporary folder, so RuntimeDir makes its per-user folder there;
    // for uid 1000 that is "<tmp>/shelfora-1000/".
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString expected = tmp.path() + "/shelfora-" + QString::number(getuid()) + '/';
    EXPECT_EQ(AppPaths::RuntimeDir(), expected);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the permission bits are compared: 0700 lets the owner alone read, write and enter the
    // folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_NE(AppPaths::RuntimeDir(), QStringLiteral("/tmp/"));
}

TEST(AppPaths, AFolderPlantedAsALinkIsNotUsed)
{
    QTemporaryDir tmp, elsewhere;
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qputenv("HOME", QFile::encodeName(elsewhere.path()));
    const QString planted = tmp.path() + "/shelfora-" + QString::number(getuid());
    // The link stands exactly where RuntimeDir would make its folder, so the test shows whether it
    // follows the link.
    ASSERT_TRUE(QFile::link(elsewhere.path(), planted));
    const QString dir = AppPaths::RuntimeDir();
    EXPECT_FALSE(dir.startsWith(planted)) << qPrintable(dir);
    // With the planted name refused, the folder comes from HOME, which here is elsewhere.
    EXPECT_TRUE(dir.startsWith(elsewhere.path() + "/.cache/")) << qPrintable(dir);
}

TEST(AppPaths, XdgRuntimeDirWins)
{
    QTemporaryDir rt;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(rt.path()));
    // The path is returned with a trailing slash added.
    EXPECT_EQ(AppPaths::RuntimeDir(), rt.path() + '/');
}

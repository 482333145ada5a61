#pragma once
// Runs tests of this executable again in a child process whose libcurl.so.4 is a damaged file,
// as on a system with a broken library: there the first request finds that libcurl cannot be
// loaded. (The library is loaded once per process, so a process of its own is needed.)
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DamagedCurl {

// The folder of the damaged library in the child; empty in every other run, where the tests
// meant for the child are skipped.
inline QString Folder()
{
    return qEnvironmentVariable("SHELFORA_TEST_DAMAGED_CURL");
}

// Runs the tests that match filter in such a child: they must run and pass.
inline void RunInChild(const QString& filter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile lib(dir.filePath("libcurl.so.4"));
    ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
    lib.write(QByteArray(4096, 'x'));
    lib.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString paths = env.value("LD_LIBRARY_PATH");
    env.insert("LD_LIBRARY_PATH", paths.isEmpty() ? dir.path() : dir.path() + ":" + paths);
    env.insert("SHELFORA_TEST_DAMAGED_CURL", dir.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    ASSERT_TRUE(p.waitForFinished(120000));
    const std::string out = QString::fromLocal8Bit(p.readAll()).toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(out.find("[  SKIPPED ]"), std::string::npos) << out;
}

}

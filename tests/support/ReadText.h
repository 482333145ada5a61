#pragma once
// A text file's contents as UTF-8; a file that cannot be opened fails the test.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

inline QString ReadText(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

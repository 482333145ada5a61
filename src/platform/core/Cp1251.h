#pragma once
// Windows-1251, the code page of the program's older text files: the one decoder of every
// reader that takes a file which is not UTF-8 for it.
#include <QByteArrayView>
#include <QString>

namespace Cp1251 {

// Every byte is one character; 0x98, the one byte the code page leaves unassigned, is U+FFFD.
QString Decode(QByteArrayView bytes);

}

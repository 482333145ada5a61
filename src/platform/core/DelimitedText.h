#pragma once
// Reading delimited text files: decoding of the bytes, lines, the guess of the column separator
// and the splitting of a line into fields.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

class QIODevice;

namespace DelimitedText {

// A UTF-8 or UTF-16 (either byte order) byte-order mark decides the encoding; without one the
// bytes are UTF-8 when they are valid UTF-8, otherwise Windows-1251.
QString Decode(const QByteArray& bytes);
// Reads the device to its end and decodes it as Decode decodes its bytes, a piece at a time, so
// the bytes and the text are never held at once; false, with error set, when a read fails.
bool ReadDecoded(QIODevice& dev, QString& text, QString* error = nullptr, qsizetype chunk = 4 << 20);

// Lines end at CR LF, LF or CR; a line end at the very end adds no empty line.
QStringList SplitLines(const QString& text);

// Blank, digits, Latin letters A-Z and a-z, Cyrillic U+0410 to U+044F.
bool IsPlainChar(QChar c);
// The most frequent character that is not plain; a tie goes to the lower code; tab when none.
QChar DetectSeparator(const QString& firstLine);

// Fields separated by sep only (blanks belong to the fields). A field beginning with a double
// quote runs to its closing quote, the quotes are dropped and two quotes inside stand for one;
// text after the closing quote up to the separator belongs to the field, and a quote that is
// never closed runs to the end of the line. A separator at the end gives a last empty field;
// an empty line gives no field.
QStringList SplitFields(const QString& line, QChar sep);

// The record of a whole text that starts at pos, split as SplitFields splits a line, except that a
// quoted field runs across line ends to its closing quote and keeps them; a quote that is never
// closed runs to the end of its line. pos moves past the record's line end; lines (when given)
// gets the number of lines the record took (1 for a record on one line).
QStringList ReadRecord(const QString& text, qsizetype& pos, QChar sep, int* lines = nullptr);

// A field as it stands in the text, from its first character to its separator or line end.
struct FieldSpan
{
    qsizetype begin = 0;
    qsizetype end = 0;
};
// ReadRecord's split without making the fields: their spans in text, in out (emptied first).
void ReadRecordSpans(QStringView text, qsizetype& pos, QChar sep, std::vector<FieldSpan>& out, int* lines = nullptr);
// A span's text stands as it is unless it begins with a quote.
inline bool IsPlainField(QStringView raw) { return raw.isEmpty() || raw[0] != QLatin1Char('"'); }
// The field a span stands for, its quotes resolved as ReadRecord resolves them.
QString FieldText(QStringView raw);

}

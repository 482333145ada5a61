#include "DelimitedText.h"

#include <QStringDecoder>
#include <map>

namespace DelimitedText {

namespace {
// Windows-1251, bytes 0x80 to 0xBF (0xC0 to 0xFF are U+0410 to U+044F); 0x98 is unassigned.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};
}

QString DecodeWindows1251(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        if (b < 0x80)
            d[i] = QChar(b);
        else if (b >= 0xC0)
            d[i] = QChar(char16_t(0x0410 + (b - 0xC0)));
        else
            d[i] = QChar(kCp1251High[b - 0x80]);
    }
    return out;
}

QString Decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool le = uchar(bytes[0]) == 0xFF;
        QStringDecoder dec(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return dec.decode(QByteArrayView(bytes.constData() + 2, bytes.size() - 2));
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    return DecodeWindows1251(bytes);
}

QStringList SplitLines(const QString& text)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            out << text.mid(start, i - start);
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        out << text.mid(start);
    return out;
}

bool IsPlainChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x0410 && u <= 0x044F);
}

QChar DetectSeparator(const QString& firstLine)
{
    std::map<char16_t, int> counts; // ascending code order
    for (QChar c : firstLine)
        if (!IsPlainChar(c))
            ++counts[c.unicode()];
    QChar best = QChar('\t');
    int bestCount = 0;
    for (const auto& [code, count] : counts)
        if (count > bestCount) {
            best = QChar(code);
            bestCount = count;
        }
    return best;
}

QStringList ReadRecord(const QString& text, qsizetype& pos, QChar sep, int* lines)
{
    QStringList out;
    const qsizetype n = text.size();
    int ends = 0;
    auto atEnd = [&](qsizetype i) { return text[i] == '\r' || text[i] == '\n'; };
    auto skipEnd = [&](qsizetype& i) { i += text[i] == '\r' && i + 1 < n && text[i + 1] == '\n' ? 2 : 1; };
    qsizetype i = pos;
    if (i < n && atEnd(i)) {
        skipEnd(i); // an empty line: no field
    } else if (i < n) {
        for (;;) {
            QString f;
            if (text[i] == '"') {
                // The closing quote may lie on a later line: the line breaks belong to the field.
                qsizetype j = i + 1;
                bool closed = false;
                int inner = 0;
                while (j < n) {
                    if (text[j] == '"') {
                        if (j + 1 < n && text[j + 1] == '"') {
                            f += '"';
                            j += 2;
                            continue;
                        }
                        closed = true;
                        ++j;
                        break;
                    }
                    if (atEnd(j))
                        inner += text[j] == '\n' || j + 1 >= n || text[j + 1] != '\n';
                    f += text[j++];
                }
                if (!closed) {
                    // A quote that is never closed runs to the end of its line only.
                    inner = 0;
                    f.clear();
                    j = i + 1;
                    while (j < n && !atEnd(j)) {
                        f += text[j];
                        j += text[j] == '"' && j + 1 < n && text[j + 1] == '"' ? 2 : 1;
                    }
                }
                ends += inner;
                i = j;
                const qsizetype from = i;
                while (i < n && text[i] != sep && !atEnd(i))
                    ++i;
                f += QStringView(text).mid(from, i - from);
            } else {
                const qsizetype from = i;
                while (i < n && text[i] != sep && !atEnd(i))
                    ++i;
                f = text.mid(from, i - from);
            }
            out << f;
            if (i >= n)
                break;
            if (atEnd(i)) {
                skipEnd(i);
                break;
            }
            ++i; // the separator
            if (i >= n || atEnd(i)) {
                out << QString();
                if (i < n)
                    skipEnd(i);
                break;
            }
        }
    }
    pos = i;
    if (lines)
        *lines = ends + 1;
    return out;
}

QStringList SplitFields(const QString& line, QChar sep)
{
    qsizetype pos = 0;
    return ReadRecord(line, pos, sep);
}

}

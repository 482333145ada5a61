#include "platform/core/DelimitedText.h"

#include "platform/core/Cp1251.h"
#include "platform/core/LargePages.h"
#include "platform/core/Utf8.h"

#include <QIODevice>
#include <QStringDecoder>
#include <cstring>
#include <map>

namespace DelimitedText {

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
    return Cp1251::Decode(bytes);
}

bool ReadDecoded(QIODevice& dev, QString& text, QString* error, qsizetype chunk)
{
    text = QString();
    auto failed = [&] {
        if (error)
            *error = dev.errorString();
        text = QString();
        return false;
    };
    if (dev.isSequential()) {
        // No second pass over a stream: its bytes are held while they are decoded.
        text = Decode(dev.readAll());
        return true;
    }
    chunk = qMax<qsizetype>(chunk, 4);
    const qint64 origin = dev.pos();
    const QByteArray head = dev.peek(3);
    enum class Kind { Utf8Bom, Utf16, Utf8, Cp1251 } kind = Kind::Utf8;
    qint64 skip = 0;
    bool le = false;
    if (head.startsWith("\xEF\xBB\xBF")) {
        kind = Kind::Utf8Bom;
        skip = 3;
    } else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        kind = Kind::Utf16;
        le = uchar(head[0]) == 0xFF;
        skip = 2;
    }
    // One pass over the bytes, each piece decoded straight into text. UTF-8 and Windows-1251
    // pieces end after an ASCII byte, so no character or broken sequence is cut; UTF-16 keeps its
    // state. No encoding gives more UTF-16 units than bytes, so the text is sized by the file
    // once (pages never written are never taken) and trimmed after. broken: UTF-8 without a mark
    // proved invalid, the pass stopped.
    const bool mayFallBack = skip == 0;
    auto pass = [&](Kind k, bool& broken) -> bool {
        broken = false;
        if (!dev.seek(origin + skip))
            return false;
        const bool utf16 = k == Kind::Utf16;
        QStringDecoder dec = utf16 ? QStringDecoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE)
                                   : QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // A mark at the start of a later UTF-8 piece is text, as it is inside the whole.
        QStringDecoder later(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = QString(qsizetype(qMax<qint64>(dev.size() - origin - skip, 0)) + 4, Qt::Uninitialized);
        qsizetype at = 0, ready = 0; // ready: units whose pages are mapped
        bool first = true;
        QByteArray buf;
        qsizetype carry = 0;
        for (;;) {
            buf.resize(carry + chunk);
            const qint64 got = dev.read(buf.data() + carry, chunk);
            if (got < 0)
                return false;
            const qsizetype have = carry + qsizetype(got);
            qsizetype cut = have;
            if (got > 0 && !utf16) {
                while (cut > 0 && uchar(buf[cut - 1]) >= 0x80)
                    --cut;
                if (cut == 0) {
                    carry = have; // no ASCII byte yet: read on
                    continue;
                }
            }
            const QByteArrayView part(buf.constData(), cut);
            if (at + part.size() + 4 > text.size()) {
                text.resize(at + part.size() + 4); // the file grew while it was read
                ready = std::min(ready, at);
            }
            // The pages the piece may write, taken in one call: a fault a page costs more than
            // the decoding. Past what is written they go with the trim at the end.
            if (const qsizetype upTo = std::min(at + part.size(), text.size()); upTo > ready) {
                LargePages::Prefault(text.data() + ready, size_t(upTo - ready) * sizeof(QChar));
                ready = upTo;
            }
            if (k == Kind::Cp1251) {
                const QString piece = Cp1251::Decode(part);
                std::copy(piece.cbegin(), piece.cend(), text.begin() + at);
                at += piece.size();
            } else {
                QChar* const begin = text.data();
                // A piece of only the common forms holds nothing the decoder would treat apart.
                const qsizetype common = utf16 ? -1 : Utf8::DecodeCommon(part.data(), part.size(),
                                                                         reinterpret_cast<char16_t*>(begin + at));
                if (common >= 0)
                    at += common;
                else
                    at = (first || utf16 ? dec : later).appendToBuffer(begin + at, part) - begin;
            }
            first = false;
            if (mayFallBack && k == Kind::Utf8 && (dec.hasError() || later.hasError())) {
                broken = true;
                return true;
            }
            carry = have - cut;
            if (carry)
                std::memmove(buf.data(), buf.constData() + cut, size_t(carry));
            if (got == 0)
                break;
        }
        text.resize(at);
        text.squeeze();
        return true;
    };
    if (kind == Kind::Utf8Bom)
        kind = Kind::Utf8;
    bool broken = false;
    if (!pass(kind, broken))
        return failed();
    if (broken && !pass(Kind::Cp1251, broken))
        return failed();
    return true;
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

void ReadRecordSpans(QStringView text, qsizetype& pos, QChar sep, std::vector<FieldSpan>& out, int* lines)
{
    out.clear();
    const qsizetype n = text.size();
    int ends = 0;
    auto atEnd = [&](qsizetype i) { return text[i] == '\r' || text[i] == '\n'; };
    auto skipEnd = [&](qsizetype& i) { i += text[i] == '\r' && i + 1 < n && text[i + 1] == '\n' ? 2 : 1; };
    auto pair = [&](qsizetype j) { return j + 1 < n && text[j + 1] == '"'; };
    qsizetype i = pos;
    if (i < n && atEnd(i)) {
        skipEnd(i); // an empty line: no field
    } else if (i < n) {
        for (;;) {
            const qsizetype begin = i;
            if (text[i] == '"') {
                // The closing quote may lie on a later line: the line breaks belong to the field.
                qsizetype j = i + 1;
                bool closed = false;
                int inner = 0;
                while (j < n) {
                    if (text[j] == '"') {
                        if (pair(j)) {
                            j += 2;
                            continue;
                        }
                        closed = true;
                        ++j;
                        break;
                    }
                    if (atEnd(j))
                        inner += text[j] == '\n' || j + 1 >= n || text[j + 1] != '\n';
                    ++j;
                }
                if (!closed) {
                    // A quote that is never closed runs to the end of its line only.
                    inner = 0;
                    j = i + 1;
                    while (j < n && !atEnd(j))
                        j += text[j] == '"' && pair(j) ? 2 : 1;
                }
                ends += inner;
                i = j;
            }
            while (i < n && text[i] != sep && !atEnd(i))
                ++i;
            out.push_back({begin, i});
            if (i >= n)
                break;
            if (atEnd(i)) {
                skipEnd(i);
                break;
            }
            ++i; // the separator
            if (i >= n || atEnd(i)) {
                out.push_back({i, i});
                if (i < n)
                    skipEnd(i);
                break;
            }
        }
    }
    pos = i;
    if (lines)
        *lines = ends + 1;
}

QString FieldText(QStringView raw)
{
    if (IsPlainField(raw))
        return raw.toString();
    QString f;
    f.reserve(raw.size());
    const qsizetype n = raw.size();
    for (qsizetype j = 1; j < n;) {
        if (raw[j] == '"') {
            if (j + 1 < n && raw[j + 1] == '"') {
                f += QLatin1Char('"');
                j += 2;
                continue;
            }
            // Closed: what follows the quote up to the separator belongs to the field.
            f += raw.mid(j + 1);
            return f;
        }
        f += raw[j++];
    }
    return f;
}

QStringList ReadRecord(const QString& text, qsizetype& pos, QChar sep, int* lines)
{
    std::vector<FieldSpan> spans;
    ReadRecordSpans(text, pos, sep, spans, lines);
    QStringList out;
    out.reserve(qsizetype(spans.size()));
    const QStringView all(text);
    for (const FieldSpan& s : spans)
        out << FieldText(all.mid(s.begin, s.end - s.begin));
    return out;
}

QStringList SplitFields(const QString& line, QChar sep)
{
    qsizetype pos = 0;
    return ReadRecord(line, pos, sep);
}

}

/*
 * Implements the 1-based text helpers that the page parsers use to cut up store pages. Pos and
 * PosNth find markers, Mid and Between take the text between them, and the remaining helpers tidy
 * the result. Between is built on Pos and Mid, so it keeps their rule that 0 means not found.
 */
#include "engine/EngineText.h"

namespace {

// Returns the value of one hexadecimal digit in either case, or -1 for any other character, which
// makes TextToIntDef give its default.
int HexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

}  // namespace

namespace EngineText {

// Text to integer in the manner of the platform's conversion with a default: leading blanks,
// a sign, decimal digits or hexadecimal after "$", "x", "X" or "0x"; anything else gives def.
int TextToIntDef(const QString& s, int def)
{
    // Only U+0020 is skipped here; a tab or any trailing blank reaches the digit loop and gives
    // def.
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < s.size() && (s.at(i) == QLatin1Char('$') || s.at(i) == QLatin1Char('x') || s.at(i) == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s.at(i) == QLatin1Char('0') && (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "-" or "$", gives def, as does an empty
    // string.
    if (i >= s.size())
        return def;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const int d = base == 16 ? HexDigit(s.at(i)) : (s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9' ? s.at(i).unicode() - '0' : -1);
        if (d < 0)
            return def;
        v = v * base + d;
        // Stops as soon as the value needs more than 32 bits, so v cannot overflow however many
        // digits follow.
        if (v > 0xFFFFFFFFLL)
            return def;
    }
    // Decimal keeps the signed range: "-2147483648" passes, but "2147483648" gives def.
    if (base == 10 && v > 0x7FFFFFFFLL + (negative ? 1 : 0))
        return def;
    const qint64 r = negative ? -v : v;
    // Hexadecimal may fill all 32 bits and wraps through the unsigned type: "$FFFFFFFF" gives -1.
    return int(quint32(r));
}

int Pos(const QString& sub, const QString& text, int from)
{
    // Example: Pos("b", "abc", 1) finds index 1 and returns 2; a from past the end returns 0.
    if (from < 1 || sub.isEmpty() || from > text.size())
        return 0;
    const qsizetype i = text.indexOf(sub, from - 1);
    return i < 0 ? 0 : int(i + 1);
}

int PosNth(const QString& sub, const QString& text, int start, bool backward, int n)
{
    if (sub.isEmpty() || n < 0)
        return 0;
    if (!backward) {
        if (start < 1)
            start = 1;
        qsizetype p = start - 1;
        for (int i = 0; i <= n; ++i) {
            // indexOf is 0-based: searching from index p is "at or after position p + 1".
            const qsizetype idx = text.indexOf(sub, p);
            if (idx < 0)
                return 0;
            // p is now the 1-based position of this hit; read as a 0-based index, it starts the
            // next search one character later.
            p = idx + 1;
        }
        return int(p);
    }
    // Example: text "abcab", sub "ab", start 1: last is 5, so the first candidate starts at index
    // 3. With n 0 the result is 4; with n 1 the step back finds index 0 and the result is 1.
    const qsizetype last = text.size() - qsizetype(start) + 1;  // occurrences end at or before it
    if (last < 1)
        return 0;
    qsizetype from = last - sub.size();  // 0-based start of the last candidate
    int found = 0;
    while (from >= 0) {
        const qsizetype idx = text.lastIndexOf(sub, from);
        if (idx < 0)
            return 0;
        if (found == n)
            return int(idx + 1);
        ++found;
        from = idx - 1;
    }
    return 0;
}

int ToInt(const QString& digits)
{
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? v : 0;
}

QString Mid(const QString& text, int a, int b)
{
    if (a < 1 || b <= a)
        return QString();
    // Example: Mid("hello", 2, 4) gives "el".
    return text.mid(a - 1, b - a);
}

QString Trim(const QString& text)
{
    qsizetype s = 0;
    qsizetype e = text.size();
    while (s < e && text.at(s).unicode() <= 0x20)
        ++s;
    while (e > s && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(s, e - s);
}

QString NormalizeSpaces(const QString& text)
{
    const QString t = Trim(text);
    QString out;
    out.reserve(t.size());
    bool prevBlank = false;
    for (QChar c : t) {
        const bool blank = c.unicode() == 0x20 || c.unicode() == 0xA0;
        if (!(blank && prevBlank))
            out.append(c);
        prevBlank = blank;
    }
    return out;
}

QString Replace(QString text, const QString& a, const QString& b)
{
    if (a.isEmpty())
        return text;
    return text.replace(a, b, Qt::CaseSensitive);
}

QString DropFinalComma(const QString& text)
{
    if (text.endsWith(QLatin1Char(',')))
        return text.left(text.size() - 1);
    return text;
}

Cut Between(const QString& text, const QString& startMarker, const QString& endMarker, int from)
{
    Cut c;
    c.start = Pos(startMarker, text, from);
    if (c.start == 0)
        return c;
    const int valueStart = c.start + int(startMarker.size());
    c.end = Pos(endMarker, text, valueStart);
    if (c.end == 0)
        return c;
    // Example: text "a<b>x</b>", markers "<b>" and "</b>", from 1: start is 2, the value begins at
    // 5, end is 6, value is "x". If the end marker is missing, start stays set and value stays
    // empty.
    c.value = Mid(text, valueStart, c.end);
    return c;
}

}

#pragma once
// Small text helpers of the page parsers. Positions are 1-based; 0 means not found.
#include <QString>

namespace EngineText {

// First occurrence of sub that begins at or after position from; a from below 1 finds nothing.
int Pos(const QString& sub, const QString& text, int from);
// The occurrence n (0 = first) of sub. Forward: from position start on, each further search one
// character after the previous hit. Backward: start counts from the end (1 = the whole text),
// occurrences that end at or before the position length - start + 1, from the last one back.
// Overlapping occurrences count; an empty sub gives 0.
int PosNth(const QString& sub, const QString& text, int start, bool backward, int n);
// A figure's digits to an integer: 0 when empty, not a number or too big for an int.
int ToInt(const QString& digits);
// Text from position a to position b - 1 (1-based; empty when b <= a).
QString Mid(const QString& text, int a, int b);
// Removes leading and trailing characters up to U+0020.
QString Trim(const QString& text);
// Trims, then every run of blanks and no-break spaces becomes its first character.
QString NormalizeSpaces(const QString& text);
// Every occurrence of a by b, case-sensitive, one pass from left to right.
QString Replace(QString text, const QString& a, const QString& b);
// Text to integer in the manner of the platform's conversion with a default: leading blanks,
// a sign, decimal digits or hexadecimal after "$", "x", "X" or "0x"; anything else gives def.
int TextToIntDef(const QString& s, int def);
// Removes one trailing comma.
QString DropFinalComma(const QString& text);

// Start and end of a value between two markers; found() only when both were.
struct Cut {
    int start = 0;  // position of the start marker
    int end = 0;    // position of the end marker
    QString value;  // text between them
    bool found() const { return start > 0 && end > 0; }
};
// Start marker searched from from, end marker searched after it.
Cut Between(const QString& text, const QString& startMarker, const QString& endMarker, int from);

}

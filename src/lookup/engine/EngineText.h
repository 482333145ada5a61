#pragma once
// Small text helpers of the page parsers. Positions are 1-based; 0 means not found.
#include <QString>

namespace EngineText {

// First occurrence of sub that begins at or after position from; a from below 1 finds nothing.
int Pos(const QString& sub, const QString& text, int from);
// Text from position a to position b - 1 (1-based; empty when b <= a).
QString Mid(const QString& text, int a, int b);
// Removes leading and trailing characters up to U+0020.
QString Trim(const QString& text);
// Trims, then every run of blanks and no-break spaces becomes its first character.
QString NormalizeSpaces(const QString& text);
// Every occurrence of a by b, case-sensitive, one pass from left to right.
QString Replace(QString text, const QString& a, const QString& b);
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

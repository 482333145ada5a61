#pragma once
// What the store page parsers share: the crumb separator, the cleanings of a cut value and the
// rows of a details table ({key, label, cleaning}), so that a store's table is data, not code.
#include "engine/EngineText.h"
#include "engine/MParserDll.h"

#include <QString>

namespace ParserRows {

// Follows every crumb of a trail: "»" and two blanks.
inline const QString kCrumbSeparator = QStringLiteral("»  ");

using Cleaning = QString (*)(const MParserDll& engine, const QString& value);

inline QString StripNorm(const MParserDll& e, const QString& v) { return EngineText::NormalizeSpaces(e.StripTags(v, false)); }
// The value begins inside the opening tag of its cell: its attributes go too.
inline QString StripInsideNorm(const MParserDll& e, const QString& v) { return EngineText::NormalizeSpaces(e.StripTags(v, true)); }
inline QString StripTrim(const MParserDll& e, const QString& v) { return EngineText::Trim(e.StripTags(v, false)); }
inline QString Digits(const MParserDll& e, const QString& v) { return e.ExtractNumber(v, false); }
inline QString StripDigits(const MParserDll& e, const QString& v) { return e.ExtractNumber(e.StripTags(v, false), false); }

// One row of a details table: the record key, the row's label and the cleaning of its cell.
struct Row {
    const char* key;
    QString label;
    Cleaning clean;
};

// One value between two markers: the record key, the start marker, the end marker searched
// after it, the cleaning; fromTop rows search their start from position 1, the others from the
// parser's start position.
struct MarkerRow {
    const char* key;
    QString start;
    QString end;
    Cleaning clean;
    bool fromTop = false;
};

inline void SetText(MRecord& r, const char* key, const QString& value)
{
    r.Set(QString::fromLatin1(key), new QVariant(value));
}

// The three newer stores keep only values that are not empty.
inline void SetIfNotEmpty(MRecord& r, const char* key, const QString& value)
{
    if (!value.isEmpty())
        SetText(r, key, value);
}

// Every row whose two markers are found sets its key (also to an empty value: Ozon's rule).
inline void SetMarkerRows(const MParserDll& e, MRecord& r, const QString& text, int from, const MarkerRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const EngineText::Cut c = EngineText::Between(text, rows[i].start, rows[i].end, rows[i].fromTop ? 1 : from);
        if (c.found())
            SetText(r, rows[i].key, rows[i].clean(e, c.value));
    }
}

}  // namespace ParserRows

#pragma once
// What the store page parsers share: the crumb separator, the cleanings of a cut value and the
// rows of a details table ({key, label, cleaning}), so that a store's table is data, not code.
#include "EngineText.h"
#include "MParserDll.h"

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

}  // namespace ParserRows

/*
 * Holds the one table of field kinds, built on the first call, and finds a kind by its code with a
 * linear scan. Each row gives a kind's caption, SQL column type, grid and card editors, read-only
 * flag, value kind and whether the book search covers it. Rows whose caption and type are both
 * empty belong only to shipped fields. A code missing from the table falls back to a text row.
 */
#include "ops/BookFieldKinds.h"

const std::vector<SBookFieldKind>& BookFieldKinds()
{
    using E = FieldKinds::Editor;
    using V = FieldKinds::Value;
    // Text and link columns are TEXT so that SQLite keeps what is typed ("007" stays "007").
    static const std::vector<SBookFieldKind> kinds = {
        {bftAutoKey, QString(), QString(), E::Memo, E::Memo, true, V::Integer, false},
        {bftString, QString(), QString(), E::Memo, E::Memo, false, V::Text, true},
        {bftText, QStringLiteral("Текст"), QStringLiteral("TEXT"), E::Memo, E::Memo, false, V::Text, true},
        {bftInteger, QStringLiteral("Целое число"), QStringLiteral("INTEGER"), E::SpinInteger, E::SpinInteger, false,
         V::Integer, false},
        {bftDecimal, QStringLiteral("Дробное число"), QStringLiteral("FLOAT"), E::SpinFloat, E::SpinFloat, false,
         V::Float, false},
        {bftPicture, QStringLiteral("Картинка"), QStringLiteral("IMAGE"), E::Picture, E::Picture, false, V::Bytes,
         false},
        {bftYesNo, QStringLiteral("Логический (Да/Нет)"), QStringLiteral("BOOL"), E::CheckBox, E::CheckBox, false,
         V::Boolean, false},
        {bftList, QStringLiteral("Список"), QStringLiteral("CHAR"), E::Memo, E::ComboList, false, V::Text, true},
        {bftDate, QString(), QString(), E::DateTime, E::DateTime, false, V::DateTime, false},
        {bftDateTime, QStringLiteral("Дата/Время"), QStringLiteral("DATETIME"), E::DateTime, E::DateTime, false,
         V::DateTime, false},
        {bftLink, QStringLiteral("Ссылка"), QStringLiteral("TEXT"), E::Memo, E::HyperLink, false, V::Text, true},
    };
    return kinds;
}

const SBookFieldKind& BookFieldKind(int code)
{
    // The first row with a matching code wins; the table holds each code once.
    for (const SBookFieldKind& k : BookFieldKinds())
        if (k.code == code)
            return k;
    // An unknown code gets an editable, unsearched Memo text row with empty caption and SQL type,
    // returned by reference like the table rows.
    static const SBookFieldKind unknown = {bftText, QString(), QString(), FieldKinds::Editor::Memo,
                                           FieldKinds::Editor::Memo, false, FieldKinds::Value::Text, false};
    return unknown;
}

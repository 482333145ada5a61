#pragma once
// The history comments that other code reads back. HistoryEvent writes them with these
// functions, and each reader matches them through the same definitions, so a text changes here
// alone:
//   - the report of books held too long finds a lending by the beginning of its comment
//     (LentLikePattern);
//   - a reader's history finds the lending and the return by the reader's name inside the
//     comment (ReaderLikePattern).
#include <QString>

namespace HistoryText {

// Every lending comment begins with this.
inline QString LentPrefix()
{
    return QStringLiteral("Книга отдана:");
}

// The lending: LentPrefix() + " " + reader + " до: " + the date as shown, or "(дата не указана)"
// when dateShown is empty.
inline QString Lent(const QString& reader, const QString& dateShown)
{
    const QString date = dateShown.isEmpty() ? QStringLiteral("(дата не указана)") : dateShown;
    return LentPrefix() + QLatin1Char(' ') + reader + QStringLiteral(" до: ") + date;
}

// The return: "Книга возвращена в:" + place + ", от:" + the reader who had the book.
inline QString Returned(const QString& place, const QString& previousReader)
{
    return QStringLiteral("Книга возвращена в:") + place + QStringLiteral(", от:") + previousReader;
}

// The LIKE pattern of every lending comment, to be bound as a value. The prefix holds neither
// '%' nor '_', so it needs no escape.
inline QString LentLikePattern()
{
    return LentPrefix() + QLatin1Char('%');
}

// The LIKE pattern of the comments that name a reader: Lent and Returned hold the name as it
// stands. The caller gives the name as the match should see it (its '%' and '_' escaped for a
// literal match, or as typed for the text that shows the filter).
inline QString ReaderLikePattern(const QString& name)
{
    return QLatin1Char('%') + name + QLatin1Char('%');
}

}

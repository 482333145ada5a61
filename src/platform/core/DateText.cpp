/*
 * Formats dates and times as the catalogue stores them and reads them back, trying the fast
 * stored-form reader before Qt's slower format parsing.
 */
#include "platform/core/DateText.h"

#include <QLocale>

namespace DateText {

QString DateFormat()
{
    // The program's locale is Russian whatever the desktop says: dd.MM.yyyy.
    return QStringLiteral("dd.MM.yyyy");
}

QString FormatDate(const QDate& d)
{
    return d.isValid() ? d.toString(DateFormat()) : QString();
}

QString FormatDateTime(const QDateTime& t)
{
    if (!t.isValid())
        return QString();
    // Midnight is written as the date alone, which Parse reads back as midnight.
    if (t.time() == QTime(0, 0))
        return FormatDate(t.date());
    return FormatDate(t.date()) + ' ' + t.time().toString(QStringLiteral("H:mm:ss"));
}

QDateTime Parse(const QString& text)
{
    QDate d;
    QTime t;
    if (ParseStored(text, d, t))
        return QDateTime(d, t);
    return ParseGeneral(text);
}

QDateTime ParseGeneral(const QString& text)
{
    const QString s = text.trimmed();
    // Blank or whitespace-only text is no date.
    if (s.isEmpty())
        return QDateTime();
    // Tried in order; the first valid result wins.
    static const char* formats[] = {"dd.MM.yyyy H:mm:ss", "dd.MM.yyyy H:mm", "d.M.yyyy H:mm:ss", "d.M.yyyy"};
    for (const char* f : formats) {
        QDateTime t = QDateTime::fromString(s, QString::fromLatin1(f));
        if (t.isValid())
            return t;
    }
    QDate d = QDate::fromString(s, DateFormat());
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("d.M.yyyy"));
    if (d.isValid())
        return QDateTime(d, QTime(0, 0));
    // ISO text is the last form tried; an invalid value when nothing read it.
    QDateTime iso = QDateTime::fromString(s, Qt::ISODate);
    return iso;
}

}

#pragma once
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <limits>

// Dates in the catalogue are locale text: short date, then H:mm:ss; the date alone at midnight.
namespace DateText {
QString FormatDateTime(const QDateTime& t);
QString FormatDate(const QDate& d);
// Reads what FormatDateTime / FormatDate wrote (and ISO text); invalid when it cannot.
// The stored forms take the fast reader below; anything else goes to the general parser.
QDateTime Parse(const QString& s);
QString DateFormat();

// The fast reader of the stored forms: dd.MM.yyyy, alone or with H:mm or H:mm:ss (and d.M.yyyy
// alone or with H:mm:ss). False when the text is not exactly one of them or names no real day.
bool ParseStored(QStringView s, QDate& date, QTime& time);
// The general parser: every form Parse takes, through Qt's format parsing (slow).
QDateTime ParseGeneral(const QString& s);
// Order of dates as wall-clock time: milliseconds counted from a fixed day, the same for a
// text and a date value; NoDate() for a text that is no date.
qint64 OrderKey(QStringView s);
qint64 OrderKey(const QDateTime& t);
constexpr qint64 NoDate() { return std::numeric_limits<qint64>::min(); }
}

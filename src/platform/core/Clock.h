#pragma once
#include <QDateTime>

// The one clock of the program: history dates, due marks, backup stamps, update-check days.
namespace Clock {
QDateTime Now();
// Tests fix the time; an invalid value returns to the system clock.
void SetFixed(const QDateTime& t);
}

// Dates in the catalogue are locale text: short date, then H:mm:ss; the date alone at midnight.
namespace DateText {
QString FormatDateTime(const QDateTime& t);
QString FormatDate(const QDate& d);
// Reads what FormatDateTime / FormatDate wrote (and ISO text); invalid when it cannot.
QDateTime Parse(const QString& s);
QString DateFormat();
}

#pragma once
#include <QDateTime>

// The one clock of the program: history dates, due marks, backup stamps, update-check days.
namespace Clock {
QDateTime Now();
// Tests fix the time; an invalid value returns to the system clock.
void SetFixed(const QDateTime& t);
}

#pragma once
// The lending dates as the books page's marks and filters and the history's report read them.
#include "platform/core/Clock.h"
#include "platform/core/DateText.h"

#include <QString>

namespace LendingDates {

// Dates are read as the grids read them (so a mark and a filter always agree), as a wall-clock
// key; text that is no date gives NoDate() and is never compared.
inline constexpr qint64 kNoDue = DateText::NoDate();
inline constexpr qint64 kMsPerDay = 86400000LL;

inline qint64 DateKey(const QString& text)
{
    return DateText::OrderKey(QStringView(text).trimmed());
}

inline qint64 NowKey()
{
    return DateText::OrderKey(Clock::Now());
}

} // namespace LendingDates

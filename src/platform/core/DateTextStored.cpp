// The fast reader of the stored date forms. Sorting, grouping and filtering a date column read
// every value of it; Qt's format parser costs tens of microseconds a value there.
#include "platform/core/DateText.h"

namespace DateText {

namespace {

constexpr qint64 kMsPerDay = 86400000;

// Reads between minDigits and maxDigits decimal digits at i.
inline bool Number(QStringView s, qsizetype& i, int minDigits, int maxDigits, int& value)
{
    const qsizetype start = i;
    value = 0;
    while (i < s.size() && i - start < maxDigits) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        ++i;
    }
    return i - start >= minDigits;
}

inline bool Expect(QStringView s, qsizetype& i, char16_t c)
{
    if (i >= s.size() || s[i].unicode() != c)
        return false;
    ++i;
    return true;
}

}

// Exactly the texts the general parser reads with "dd.MM.yyyy", "dd.MM.yyyy H:mm",
// "dd.MM.yyyy H:mm:ss", "d.M.yyyy H:mm:ss" and "d.M.yyyy"; the rest is left to it.
bool ParseStored(QStringView s, QDate& date, QTime& time)
{
    qsizetype i = 0;
    int day = 0, month = 0, year = 0;
    if (!Number(s, i, 1, 2, day))
        return false;
    const bool twoDigitDay = i == 2;
    if (!Expect(s, i, u'.'))
        return false;
    const qsizetype monthStart = i;
    if (!Number(s, i, 1, 2, month))
        return false;
    const bool twoDigitMonth = i - monthStart == 2;
    if (!Expect(s, i, u'.') || !Number(s, i, 4, 4, year))
        return false;
    int hour = 0, minute = 0, second = 0;
    if (i < s.size()) {
        if (!Expect(s, i, u' ') || !Number(s, i, 1, 2, hour) || !Expect(s, i, u':') || !Number(s, i, 2, 2, minute))
            return false;
        if (i < s.size()) {
            if (!Expect(s, i, u':') || !Number(s, i, 2, 2, second) || i != s.size())
                return false;
        } else if (!twoDigitDay || !twoDigitMonth) {
            return false;  // "d.M.yyyy H:mm" is no stored form
        }
    }
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return false;
    date = QDate(year, month, day);
    time = QTime(hour, minute, second);
    return true;
}

qint64 OrderKey(QStringView s)
{
    QDate d;
    QTime t;
    if (ParseStored(s, d, t))
        return d.toJulianDay() * kMsPerDay + t.msecsSinceStartOfDay();
    if (s.trimmed().isEmpty())
        return NoDate();
    return OrderKey(ParseGeneral(s.toString()));
}

qint64 OrderKey(const QDateTime& t)
{
    if (!t.isValid())
        return NoDate();
    return t.date().toJulianDay() * kMsPerDay + t.time().msecsSinceStartOfDay();
}

}

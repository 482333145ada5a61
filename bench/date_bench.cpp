// Reading the stored date texts of a large catalogue: the fast reader beside the general
// parser (the figure the grid pays per value when it sorts, groups or filters by a date).
#include "platform/core/DateText.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main()
{
    QStringList values;
    const QDate first(2001, 1, 1);
    for (int i = 0; i < 100000; ++i) {
        const QDateTime t(first.addDays(i % 9000), QTime((i * 7) % 24, (i * 13) % 60, (i * 17) % 60));
        values << (i % 3 == 0 ? DateText::FormatDate(t.date()) : DateText::FormatDateTime(t));
    }
    auto measure = [&](auto&& read) {
        QElapsedTimer timer;
        timer.start();
        qint64 sum = 0;
        for (const QString& v : values)
            sum += read(v);
        const double us = double(timer.nsecsElapsed()) / 1000.0 / values.size();
        return std::make_pair(us, sum);
    };
    const auto general = measure([](const QString& v) { return DateText::OrderKey(DateText::ParseGeneral(v)); });
    const auto fast = measure([](const QString& v) { return DateText::OrderKey(QStringView(v)); });
    const auto parse = measure([](const QString& v) { return DateText::Parse(v).isValid() ? qint64(1) : qint64(0); });
    std::printf("date texts read: %lld values\n", static_cast<long long>(values.size()));
    std::printf("  general parser      %8.3f us per value (baseline)\n", general.first);
    std::printf("  order key (fast)    %8.3f us per value  ratio %.3f\n", fast.first, fast.first / general.first);
    std::printf("  Parse (fast path)   %8.3f us per value  ratio %.3f\n", parse.first, parse.first / general.first);
    if (general.second != fast.second)
        std::printf("  MISMATCH: the two readers gave different keys\n");
    return general.second == fast.second ? 0 : 1;
}

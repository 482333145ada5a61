/*
 * Current time from the system clock, or a fixed time once a valid one is set; a mutex guards it.
 */
#include "platform/core/Clock.h"

#include <QLocale>
#include <mutex>

namespace {
std::mutex g_mutex;
QDateTime g_fixed;
}

namespace Clock {

QDateTime Now()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

void SetFixed(const QDateTime& t)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fixed = t;
}

}

/*
 * Loads libcurl once, on first use, binds its entry points into one shared table and runs its
 * global initialisation. Get runs the load under a once flag. Before the load has ended, a call
 * from any thread but the main one first waits while Hold is in force. g_loaded and g_tried are
 * published with release stores, so readers on any thread see the table and the error text
 * complete.
 */
#include "platform/core/CurlLibrary.h"

#include "platform/core/LoadedLibrary.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The ABI the headers describe (libcurl.so.4 since 7.16).
const char* const kSoname = "libcurl.so.4";

CurlLibrary g_library;
QString g_error;
std::atomic<bool> g_loaded{false};
// Set once the one load has ended: g_error is final from then on.
std::atomic<bool> g_tried{false};

// Hold and Release set g_held under this mutex and wake waiting workers through the condition.
std::mutex g_holdMutex;
std::condition_variable g_holdReleased;
bool g_held = false;

// With no application object yet, no thread counts as the main one.
bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void WaitWhileHeld(const std::atomic<bool>* cancel)
{
    if (OnMainThread())
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(CurlLibrary::kHoldBoundMs);
    std::unique_lock<std::mutex> lock(g_holdMutex);
    // The cancel flag has no notification of its own: it is looked at every 50 ms.
    while (g_held && !(cancel && cancel->load(std::memory_order_acquire))) {
        const auto next = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        // Wakes at the release, or every 50 ms to look at cancel, and leaves once the overall
        // bound has passed even without a release.
        if (g_holdReleased.wait_until(lock, next) == std::cv_status::timeout && std::chrono::steady_clock::now() >= until)
            break;
    }
}

bool Load()
{
    // Never closed: handles and TLS state live until the process ends.
    void* lib = LoadedLibrary::Open(kSoname, "libcurl", &g_error);
    if (!lib)
        return false;
    const LoadedLibrary::Binder bind(lib, "libcurl", &g_error);
    CurlLibrary& c = g_library;
    // global_init is needed only here, so it is not kept in the table.
    decltype(&::curl_global_init) global_init = nullptr;
    const bool ok = bind("curl_global_init", global_init) && bind("curl_easy_init", c.easy_init) &&
                    bind("curl_easy_cleanup", c.easy_cleanup) && bind("curl_easy_setopt", c.easy_setopt) &&
                    bind("curl_easy_getinfo", c.easy_getinfo) && bind("curl_easy_perform", c.easy_perform) &&
                    bind("curl_easy_strerror", c.easy_strerror) && bind("curl_multi_init", c.multi_init) &&
                    bind("curl_multi_cleanup", c.multi_cleanup) &&
                    bind("curl_multi_add_handle", c.multi_add_handle) &&
                    bind("curl_multi_remove_handle", c.multi_remove_handle) &&
                    bind("curl_multi_perform", c.multi_perform) && bind("curl_multi_poll", c.multi_poll) &&
                    bind("curl_multi_info_read", c.multi_info_read) &&
                    bind("curl_slist_append", c.slist_append) && bind("curl_slist_free_all", c.slist_free_all);
    if (!ok)
        return false;
    // easy_strerror is bound by now, so the failure text can come from libcurl itself.
    if (const CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        g_error = QStringLiteral("libcurl could not be initialised: ") + QString::fromUtf8(c.easy_strerror(rc));
        return false;
    }
    return true;
}

}

const CurlLibrary* CurlLibrary::Get(QString* error, const std::atomic<bool>* cancel)
{
    // Once a load has ended there is nothing to wait for; the wait comes before call_once so that
    // each caller checks its own cancel flag.
    if (!g_tried.load(std::memory_order_acquire))
        WaitWhileHeld(cancel);
    static std::once_flag once;
    std::call_once(once, [] {
        g_loaded.store(Load(), std::memory_order_release);
        g_tried.store(true, std::memory_order_release);
    });
    const bool loaded = g_loaded.load(std::memory_order_acquire);
    if (!loaded && error)
        *error = g_error;
    return loaded ? &g_library : nullptr;
}

bool CurlLibrary::Loaded()
{
    return g_loaded.load(std::memory_order_acquire);
}

QString CurlLibrary::LoadError()
{
    // Empty before the load has ended and after a success; otherwise g_error is final.
    if (!g_tried.load(std::memory_order_acquire) || g_loaded.load(std::memory_order_acquire))
        return QString();
    return g_error;
}

void CurlLibrary::Hold()
{
    std::lock_guard<std::mutex> lock(g_holdMutex);
    g_held = true;
}

void CurlLibrary::Release()
{
    {
        std::lock_guard<std::mutex> lock(g_holdMutex);
        g_held = false;
    }
    // Notified after the lock is dropped; waiters recheck g_held under the mutex.
    g_holdReleased.notify_all();
}

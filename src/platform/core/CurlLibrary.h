#pragma once
// libcurl, loaded on the first request instead of with the program: it brings some twenty
// libraries of its own (TLS, LDAP, Kerberos, SSH) whose loading and start-up code would
// otherwise be paid by every start, also one that never goes on line.
#include <QString>

#include <curl/curl.h>

#include <atomic>

struct CurlLibrary
{
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;

    // The library, loaded and initialised once (any thread); nullptr when it cannot be, with
    // why in *error. While the loading is held, a worker's first call waits for the release, its
    // cancel flag or kHoldBoundMs, whichever comes first; the main thread never waits.
    static const CurlLibrary* Get(QString* error = nullptr, const std::atomic<bool>* cancel = nullptr);
    // The program's start holds the loading (twenty-odd libraries) until its window has been
    // painted: the start's own requests go out a moment later instead of sharing its CPU.
    static void Hold();
    static void Release();
    static constexpr int kHoldBoundMs = 3000;
    // Whether Get has loaded it in this process.
    static bool Loaded();
    // Why Get could not load it; empty when it did or has not been asked yet.
    static QString LoadError();
};

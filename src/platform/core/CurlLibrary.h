#pragma once
// libcurl, loaded on the first request instead of with the program: it brings some twenty
// libraries of its own (TLS, LDAP, Kerberos, SSH) whose loading and start-up code would
// otherwise be paid by every start, also one that never goes on line.
#include <QString>

#include <curl/curl.h>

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
    // why in *error.
    static const CurlLibrary* Get(QString* error = nullptr);
    // Whether Get has loaded it in this process.
    static bool Loaded();
    // Why Get could not load it; empty when it did or has not been asked yet.
    static QString LoadError();
};

/*
 * Checks that libcurl is mapped into the process only by an HttpClient's first request, and that a
 * request which fails to connect leaves the output buffer as it was.
 */
#include "platform/core/CurlLibrary.h"
#include "platform/core/HttpClient.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstring>

namespace {

// Reports whether any loaded object's path contains name as a substring, so a versioned file name
// also matches.
bool Mapped(const char* name)
{
    struct Search
    {
        const char* name;
        bool found;
    } search{name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->name))
                s->found = true;
            // Returning 0 keeps dl_iterate_phdr walking the remaining objects.
            return 0;
        },
        &search);
    return search.found;
}

}

// libcurl (and the libraries it brings) is loaded by the first request, not with the program.
TEST(CurlLibrary, LoadedByTheFirstRequestNotBefore)
{
    EXPECT_FALSE(Mapped("libcurl.so"));
    EXPECT_FALSE(CurlLibrary::Loaded());
    HttpClient http;
    http.SetConnectTimeout(5000);
    EXPECT_FALSE(Mapped("libcurl.so"));

    QByteArray out = "kept";
    EXPECT_FALSE(http.GetBytes(QStringLiteral("http://127.0.0.1:1/"), out)); // nothing listens there
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(http.ResponseCode(), 0);
    EXPECT_FALSE(http.ErrorText().isEmpty());
    EXPECT_TRUE(CurlLibrary::Loaded());
    EXPECT_TRUE(Mapped("libcurl.so"));
}

#pragma once

// One owning type per libcurl object; nothing outside this library sees them.

#include <memory>

#include <curl/curl.h>

namespace kesmo::http::detail {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct ShareDeleter {
    void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// A header list whose lines may hold keys: wiped before it is freed.
struct HeaderListDeleter {
    void operator()(curl_slist* list) const;
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// libcurl's process-wide set-up, once.
void initialise_curl();

} // namespace kesmo::http::detail

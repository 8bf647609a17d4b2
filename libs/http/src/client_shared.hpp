#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/http/client.hpp>

#include "curl_handles.hpp"

namespace kesmo::http {

// What the copies of one client share: libcurl's connection, TLS session
// and name caches, with their locks, and the test seams read at creation.
struct Client::Shared {
    // The locks outlive the share, whose clean-up takes them.
    std::mutex locks[CURL_LOCK_DATA_LAST];
    detail::ShareHandle share;
    std::optional<std::string> ca_file;
    std::vector<std::string> connect_to;

    Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
};

} // namespace kesmo::http

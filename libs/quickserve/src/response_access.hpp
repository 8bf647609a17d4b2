#pragma once

#include <quickserve/quickserve.hpp>

namespace quickserve {

// What the writer needs of a response beyond its public face.
struct ResponseAccess {
    static auto& body(HttpResponse& response) { return response.m_body; }
    static auto& headers(HttpResponse& response) { return response.m_headers; }
    static auto& data_length(HttpResponse& response) { return response.m_data_length; }
    static std::uint64_t chunked_threshold(const HttpResponse& response) {
        return response.m_chunked_threshold.value_or(32'768);
    }
    static HttpResponse make() { return HttpResponse(); }
};

} // namespace quickserve

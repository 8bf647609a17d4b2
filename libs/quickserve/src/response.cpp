/*
 * Builds the responses that write_response later sends. The factory functions set a body together
 * with its declared length, and add_response_header keeps whatever the writer decides out of the
 * header list. A length left unset means unknown: the writer then either sends chunks or reads the
 * body whole to measure it.
 */
#include <utility>

#include "head.hpp"
#include "response_access.hpp"

namespace quickserve {

HttpResponse& HttpResponse::with_status(std::uint16_t status) {
    m_status = status;
    return *this;
}

// A body of exactly this many bytes is already chunked; one byte fewer is sent with
// Content-Length.
HttpResponse& HttpResponse::with_chunked_threshold(std::uint64_t bytes) {
    m_chunked_threshold = bytes;
    return *this;
}

void add_response_header(HttpResponse& response, HttpHeader header) {
    for (auto decided : {"Connection", "Trailer", "Transfer-Encoding", "Upgrade"}) {
        if (header.is(decided))
            return;
    }
    // The length is kept as a number instead of a header, since the writer emits its own
    // Content-Length. An unparsable value is dropped and the length stays as it was.
    if (header.is("Content-Length")) {
        if (auto length = detail::parse_content_length(header.value()))
            ResponseAccess::data_length(response) = *length;
        return;
    }
    auto& headers = ResponseAccess::headers(response);
    if (header.is("Content-Type")) {
        for (auto& existing : headers) {
            if (existing.is("Content-Type")) {
                existing = std::move(header);
                return;
            }
        }
    }
    headers.push_back(std::move(header));
}

HttpResponse response_with_empty_body(std::uint16_t status, std::vector<HttpHeader> headers) {
    auto response = ResponseAccess::make();
    response.with_status(status);
    // Set before the headers are added, so that a Content-Length among them replaces the zero.
    ResponseAccess::data_length(response) = 0;
    for (auto& header : headers)
        add_response_header(response, std::move(header));
    return response;
}

HttpResponse empty_response(std::uint16_t status) {
    return response_with_empty_body(status, {});
}

HttpResponse response_from_string(std::string text) {
    auto response = response_from_bytes(std::move(text));
    ResponseAccess::headers(response).push_back(
        HttpHeader::literal("Content-Type", "text/plain; charset=UTF-8"));
    return response;
}

HttpResponse response_from_bytes(std::string bytes) {
    auto response = ResponseAccess::make();
    ResponseAccess::data_length(response) = bytes.size();
    ResponseAccess::body(response) = std::move(bytes);
    return response;
}

HttpResponse response_with_file_body(std::uint16_t status, std::vector<HttpHeader> headers,
                                     OpenFile file, std::optional<std::uint64_t> length) {
    auto response = response_with_empty_body(status, std::move(headers));
    // Set after the headers, so this argument wins over a Content-Length among them.
    ResponseAccess::data_length(response) = length;
    ResponseAccess::body(response) = std::move(file);
    return response;
}

} // namespace quickserve

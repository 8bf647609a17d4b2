#pragma once

// Writing answers: status line, automatic headers, transfer coding, body.

#include <span>
#include <string_view>

#include <quickserve/quickserve.hpp>

#include "streams.hpp"

namespace quickserve::detail {

enum class TransferCoding { identity, chunked };
// What the answer says about the connection.
enum class ConnectionOption { none, close, keep_alive };

struct AnswerContext {
    HttpVersion version;
    // The coding the client's "TE" header asks for, if it decides one.
    std::optional<TransferCoding> client_coding;
    bool suppress_body = false;
    ConnectionOption connection = ConnectionOption::none;
};

// An answer waiting for its turn on the connection.
struct Answer {
    HttpResponse response;
    AnswerContext context;
};

[[nodiscard]] std::string_view reason_phrase(std::uint16_t status);

// The first "TE" header's choice between identity and chunked, if any.
[[nodiscard]] std::optional<TransferCoding>
client_coding_preference(std::span<const HttpHeader> request_headers);

[[nodiscard]] TransferCoding choose_transfer_coding(std::uint16_t status,
                                                    std::optional<TransferCoding> client_coding,
                                                    HttpVersion version,
                                                    std::optional<std::uint64_t> data_length,
                                                    std::uint64_t threshold);

// Writes the whole answer into `output` (not flushed). Never sends more body
// bytes than the declared length; a body that ends before it fails with an
// error, after which the connection must be closed.
[[nodiscard]] Result<void> write_response(OutputStream& output, HttpResponse& response,
                                          const AnswerContext& context);

} // namespace quickserve::detail

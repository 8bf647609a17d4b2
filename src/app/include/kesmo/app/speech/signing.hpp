#pragma once

// AWS Signature Version 4 as Amazon Polly takes it: two or three signed
// headers (content-type, when there is a body, always as JSON; host;
// x-amz-date), the query decoded as a form and encoded again, and no
// security token. The service name is a parameter, so the signer meets the
// published examples of other services too.

#include <array>
#include <chrono>
#include <string>
#include <string_view>

namespace kesmo::app::speech {

// HMAC over SHA-256 (RFC 2104); a key longer than 64 bytes is hashed first.
[[nodiscard]] std::array<unsigned char, 32> hmac_sha256(std::string_view key,
                                                        std::string_view message);

// The UTF-8 bytes with A-Z, a-z, 0-9, "-", ".", "_" and "~" kept and every
// other byte as "%" and two upper-case hex digits.
[[nodiscard]] std::string percent_encode_unreserved(std::string_view text);

// "%Y%m%dT%H%M%SZ" in UTC.
[[nodiscard]] std::string aws_request_time(std::chrono::system_clock::time_point time);

// The query's pieces ("&"-separated, empty ones ignored) split at their
// first "=", decoded as a form ("+" a space), encoded again with
// percent_encode_unreserved, sorted by name then value and joined.
[[nodiscard]] std::string aws_canonical_query(std::string_view query);

struct SignatureInput {
    std::string_view method;
    std::string_view host; // with ":" and the port when the URL names one
    std::string_view path; // as the URL holds it
    std::string_view query;
    std::string_view body; // empty: none
    std::string_view request_time;
    std::string_view region;
    std::string_view service;
    std::string_view access_key;
    std::string_view secret_key;
};

struct Signature {
    std::string canonical_request;
    std::string string_to_sign;
    std::string signed_headers;
    std::string signature; // lower-case hex
    std::string authorization;
};

[[nodiscard]] Signature aws_signature(const SignatureInput& input);

// The key chained from "AWS4" + secret over the date, region, service and
// "aws4_request".
[[nodiscard]] std::array<unsigned char, 32> aws_signing_key(std::string_view secret,
                                                            std::string_view date,
                                                            std::string_view region,
                                                            std::string_view service);

[[nodiscard]] std::string hex_of(const std::array<unsigned char, 32>& bytes);

} // namespace kesmo::app::speech

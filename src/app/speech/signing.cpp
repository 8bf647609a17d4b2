/*
 * Builds AWS Signature Version 4 values for a request, together with the encoding and hashing
 * helpers they need. aws_signature writes the canonical request, hashes it into the string to
 * sign, derives a key with aws_signing_key and signs with that key. The intermediate texts are
 * returned beside the authorization value. The service repeats the same steps on its side, so each
 * byte, separator and sort order here has to agree with what is sent.
 */
#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/hmac.h>

#include <kesmo/app/speech/signing.hpp>
#include <kesmo/http/client.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app::speech {

namespace {

// A view into the caller's array, so the array must outlive its use.
std::string_view bytes_of(const std::array<unsigned char, 32>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A form's text: "+" is a space and percent escapes are bytes; an escape
// without two hex digits stays as it is.
std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && text::hex_digit_value(text[i + 1]) >= 0 &&
                   text::hex_digit_value(text[i + 2]) >= 0) {
            out += static_cast<char>(text::hex_digit_value(text[i + 1]) * 16 +
                                     text::hex_digit_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Returns the raw 32 bytes, not hex, because aws_signing_key feeds one result in as the key of the
// next call.
std::array<unsigned char, 32> hmac_sha256(std::string_view key, std::string_view message) {
    std::array<unsigned char, 32> out{};
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &size);
    return out;
}

// Leaves only letters, digits and "-._~" as they are. Other bytes are escaped one by one with
// uppercase hex, which the signature format demands: a space becomes "%20" and the two UTF-8 bytes
// of "é" become "%C3%A9".
std::string percent_encode_unreserved(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

std::string aws_request_time(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // Holds a text like "20240131T235959Z": 16 characters and the closing null.
    char text[17];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Decodes and encodes each name and value again, so different spellings of one query sign alike.
// "b=x+y&a" becomes "a=&b=x%20y": the plus turns into an escaped space, a name without a value
// still gets its "=", and the pairs are sorted. Empty pieces, as in "a=1&&b=2", are dropped.
std::string aws_canonical_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            const std::string_view name = piece.substr(0, equals);
            const std::string_view value =
                equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
            pairs.emplace_back(percent_encode_unreserved(form_decode(name)),
                               percent_encode_unreserved(form_decode(value)));
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    // Sorted after encoding, by name and then by value, because the format orders the encoded
    // text.
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty())
            out += '&';
        out += name;
        out += '=';
        out += value;
    }
    return out;
}

std::string hex_of(const std::array<unsigned char, 32>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (const unsigned char byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// Chains HMACs over date, region, service and "aws4_request", each result being the key of the
// next step. The key therefore fits one day, region and service only. Steps in between are wiped
// here; the returned key is left for the caller to wipe.
std::array<unsigned char, 32> aws_signing_key(std::string_view secret, std::string_view date,
                                              std::string_view region, std::string_view service) {
    std::string first = "AWS4";
    first += secret;
    auto key = hmac_sha256(first, date);
    http::wipe(first);
    for (const std::string_view part : {region, service, std::string_view("aws4_request")}) {
        const auto next = hmac_sha256(bytes_of(key), part);
        OPENSSL_cleanse(key.data(), key.size());
        key = next;
    }
    return key;
}

Signature aws_signature(const SignatureInput& input) {
    Signature out;
    // A body adds a content type that is fixed as JSON, so a signed request with a body must be
    // sent as exactly "application/json". Header names stay lowercase and in alphabetical order,
    // and signed_headers must list the same ones.
    const bool has_body = !input.body.empty();
    std::string headers;
    if (has_body)
        headers += "content-type:application/json\n";
    headers += "host:";
    headers += input.host;
    headers += "\nx-amz-date:";
    headers += input.request_time;
    headers += '\n';
    out.signed_headers = has_body ? "content-type;host;x-amz-date" : "host;x-amz-date";

    // The header block already ends in a line break; the one added after it makes the blank line
    // that the format requires before the list of signed names.
    out.canonical_request = std::string(input.method) + '\n' + std::string(input.path) + '\n' +
                            aws_canonical_query(input.query) + '\n' + headers + '\n' +
                            out.signed_headers + '\n' + project::sha256_hex(input.body);

    // The first eight characters are the day: "20240131T235959Z" gives "20240131". Scope and
    // signing key must use the same day.
    const std::string_view date = input.request_time.substr(0, 8);
    const std::string scope = std::string(date) + '/' + std::string(input.region) + '/' +
                              std::string(input.service) + "/aws4_request";
    out.string_to_sign = "AWS4-HMAC-SHA256\n" + std::string(input.request_time) + '\n' + scope +
                         '\n' + project::sha256_hex(out.canonical_request);

    auto key = aws_signing_key(input.secret_key, date, input.region, input.service);
    out.signature = hex_of(hmac_sha256(bytes_of(key), out.string_to_sign));
    OPENSSL_cleanse(key.data(), key.size());
    out.authorization = "AWS4-HMAC-SHA256 Credential=" + std::string(input.access_key) + '/' +
                        scope + ", SignedHeaders=" + out.signed_headers +
                        ", Signature=" + out.signature;
    return out;
}

} // namespace kesmo::app::speech

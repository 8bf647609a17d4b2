/*
 * Turns a response into bytes on an output stream: status line, automatic and own headers, framing
 * header, then the body. write_response first picks the transfer coding, because that decides
 * whether the body length must be known before the head goes out. BodyCopy then frames the body
 * for the chosen coding, fed by copy_bytes for strings and copy_file for open files. A declared
 * length caps what is sent, and a body that falls short of it ends in an error instead of a normal
 * finish. The TE parsing supplies the client's wish that choose_transfer_coding weighs.
 */
#include "response_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <vector>

#include <unistd.h>

#include "error.hpp"
#include "head.hpp"
#include "http_date.hpp"
#include "response_access.hpp"

namespace quickserve::detail {

namespace {

constexpr std::string_view server_token = "quickserve";
// The most body data put in one chunk, and the read size for files sent chunked, so that one read
// fills at most one chunk.
constexpr std::size_t chunk_size = 8192;
constexpr std::size_t file_piece = 65536;

// Holds a number's text without allocating; the largest 64-bit value needs 20 digits. view()
// points into the object itself, so it may be used within the expression that made a temporary
// Decimal, but not kept beyond it.
struct Decimal {
    char text[24];
    std::size_t size;
    std::string_view view() const { return {text, size}; }
};

Decimal decimal(std::uint64_t value) {
    Decimal d;
    d.size =
        static_cast<std::size_t>(std::to_chars(d.text, d.text + sizeof d.text, value).ptr - d.text);
    return d;
}

Error body_too_short() {
    return make_error(std::errc::io_error, "The answer body ended before its declared length");
}

// Reads from a file, repeating interrupted reads.
Result<std::size_t> read_file(int fd, char* data, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, data, size);
        // Zero is passed on as a result of its own: it means end of file, and both callers rely on
        // it to stop.
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return std::unexpected(system_error(errno));
    }
}

// Reads from the descriptor's current offset to the end of the file and holds all of it in memory.
Result<std::string> read_whole_file(int fd) {
    std::string bytes;
    std::vector<char> piece(file_piece);
    for (;;) {
        auto n = read_file(fd, piece.data(), piece.size());
        if (!n)
            return std::unexpected(n.error());
        if (*n == 0)
            return bytes;
        bytes.append(piece.data(), *n);
    }
}

struct WeightedValue {
    std::string_view name;
    double weight = 1.0;
};

// "a;q=0.5, b" as names with weights, highest weight first (stable).
std::vector<WeightedValue> parse_weighted_values(std::string_view text) {
    std::vector<WeightedValue> values;
    // An empty element, as in "a,,b", yields a value with an empty name, which later matches no
    // coding.
    while (!text.empty()) {
        auto comma = text.find(',');
        auto element = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        auto semicolon = element.find(';');
        WeightedValue value{trim_whitespace(element.substr(0, semicolon))};
        // Walks the parameters until a usable q is found. For "chunked;x=1;q=0.5", x=1 is skipped
        // and q=0.5 sets the weight. The semicolon position is advanced before each continue, so
        // the loop ends with the last parameter.
        while (semicolon != std::string_view::npos) {
            element = element.substr(semicolon + 1);
            semicolon = element.find(';');
            auto parameter = trim_whitespace(element.substr(0, semicolon));
            if (!parameter.starts_with("q="))
                continue;
            auto number = trim_whitespace(parameter.substr(2));
            double weight = 0;
            auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), weight);
            // The whole text must be a number. With "q=0.5x" the weight stays at 1.0 and the
            // search goes on with the next parameter.
            if (error == std::errc() && end == number.data() + number.size()) {
                value.weight = weight;
                break;
            }
        }
        values.push_back(value);
    }
    // Stability matters for equal weights: the coding the client named first stays first.
    std::stable_sort(values.begin(), values.end(),
                     [](const auto& a, const auto& b) { return a.weight > b.weight; });
    return values;
}

// Frames body bytes for one answer. Call piece() as often as needed, then finish() once after the
// whole body has gone out; leaving finish() out after a failure keeps a chunked body visibly
// incomplete for the client.
class BodyCopy {
public:
    BodyCopy(OutputStream& output, TransferCoding coding) : m_output(output), m_coding(coding) {}

    Result<void> piece(std::string_view data) {
        if (m_coding == TransferCoding::identity)
            return m_output.write(data);
        // Splits data into chunks: 20000 bytes go out as 8192, 8192 and 3616, with the size lines
        // "2000", "2000" and "e20" in hexadecimal. Empty data must write nothing, because a chunk
        // of size zero would end the body.
        while (!data.empty()) {
            auto part = data.substr(0, chunk_size);
            data.remove_prefix(part.size());
            char head[24];
            // The limit of 20 leaves room in the buffer for the line end added below.
            auto end = std::to_chars(head, head + 20, part.size(), 16).ptr;
            *end++ = '\r';
            *end++ = '\n';
            if (auto r = m_output.write({head, static_cast<std::size_t>(end - head)}, part); !r)
                return r;
            if (auto r = m_output.write("\r\n"); !r)
                return r;
        }
        return {};
    }

    // The zero chunk and the empty line after it end a chunked body, with no trailers. An identity
    // body ends by its length and needs nothing.
    Result<void> finish() {
        if (m_coding == TransferCoding::chunked)
            return m_output.write("0\r\n\r\n");
        return {};
    }

private:
    OutputStream& m_output;
    TransferCoding m_coding;
};

// Sends at most the declared length. With length 4 and ten bytes, four are sent; with length 10
// and four bytes, the four are sent and then the error is returned, without finish().
Result<void> copy_bytes(BodyCopy& copy, std::string_view bytes,
                        std::optional<std::uint64_t> length) {
    if (length && *length < bytes.size())
        bytes = bytes.substr(0, static_cast<std::size_t>(*length));
    if (auto r = copy.piece(bytes); !r)
        return r;
    if (length && *length > bytes.size())
        return std::unexpected(body_too_short());
    return copy.finish();
}

// Copies from the descriptor's current offset, up to the length or, without one, to the end of the
// file. For length 100000 and pieces of 65536, the second read asks for at most 34464 bytes, so
// nothing past the declared length is read.
Result<void> copy_file(BodyCopy& copy, int fd, std::optional<std::uint64_t> length,
                       std::size_t piece_size) {
    auto buffer = std::make_unique<char[]>(piece_size);
    std::uint64_t left = length.value_or(UINT64_MAX);
    while (left > 0) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece_size));
        auto n = read_file(fd, buffer.get(), want);
        if (!n)
            return std::unexpected(n.error());
        // End of file is the normal end only when no length was declared.
        if (*n == 0) {
            if (length)
                return std::unexpected(body_too_short());
            break;
        }
        if (auto r = copy.piece({buffer.get(), *n}); !r)
            return r;
        left -= *n;
    }
    return copy.finish();
}

} // namespace

// The views point at string literals and stay valid for good. A status not listed, such as 299,
// gets "Unknown", so the status line still carries a phrase.
std::string_view reason_phrase(std::uint16_t status) {
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 102:
        return "Processing";
    case 103:
        return "Early Hints";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non-Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 207:
        return "Multi-Status";
    case 208:
        return "Already Reported";
    case 226:
        return "IM Used";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 305:
        return "Use Proxy";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 424:
        return "Failed Dependency";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 506:
        return "Variant Also Negotiates";
    case 507:
        return "Insufficient Storage";
    case 508:
        return "Loop Detected";
    case 510:
        return "Not Extended";
    case 511:
        return "Network Authentication Required";
    default:
        return "Unknown";
    }
}

// "chunked;q=0.5, identity" gives identity, whose weight defaults to 1.0. A weight of zero means
// the client refuses that coding, so it is skipped. Other names, such as "trailers", are passed
// over.
std::optional<TransferCoding>
client_coding_preference(std::span<const HttpHeader> request_headers) {
    for (const auto& header : request_headers) {
        if (!header.is("TE"))
            continue;
        for (const auto& value : parse_weighted_values(header.value())) {
            if (value.weight <= 0)
                continue;
            if (ascii_iequals(value.name, "identity"))
                return TransferCoding::identity;
            if (ascii_iequals(value.name, "chunked"))
                return TransferCoding::chunked;
        }
        // The first TE header settles the matter even when it names neither coding.
        break;
    }
    return std::nullopt;
}

// The order of the tests is the rule: protocol limits come before the client's wish, and that
// comes before the size. With a threshold of 32768 and no wish, 32767 bytes go out as identity and
// 32768 as chunked; an unknown length is chunked as well.
TransferCoding choose_transfer_coding(std::uint16_t status,
                                      std::optional<TransferCoding> client_coding,
                                      HttpVersion version, std::optional<std::uint64_t> data_length,
                                      std::uint64_t threshold) {
    // HTTP/1.0 clients do not know chunked coding.
    if (version <= HttpVersion{1, 0})
        return TransferCoding::identity;
    // HTTP allows no Transfer-Encoding header in 1xx and 204 answers.
    if (status < 200 || status == 204)
        return TransferCoding::identity;
    if (client_coding)
        return *client_coding;
    if (!data_length || *data_length >= threshold)
        return TransferCoding::chunked;
    return TransferCoding::identity;
}

Result<void> write_response(OutputStream& output, HttpResponse& response,
                            const AnswerContext& context) {
    auto status = response.status();
    auto& body = ResponseAccess::body(response);
    // A reference: a length measured below is stored in the response itself.
    auto& length = ResponseAccess::data_length(response);
    auto coding = choose_transfer_coding(status, context.client_coding, context.version, length,
                                         ResponseAccess::chunked_threshold(response));

    // An identity body of unknown length is measured by reading it whole.
    if (coding == TransferCoding::identity && !length) {
        if (auto* file = std::get_if<OpenFile>(&body)) {
            // This has to happen before the head is written, which states the length. It also runs
            // when the body is suppressed, so that Content-Length still tells the real size.
            auto bytes = read_whole_file(file->descriptor());
            if (!bytes)
                return std::unexpected(bytes.error());
            // Replaces the file in the variant, so `file` must not be used afterwards; the lookup
            // below finds the string and measures it.
            body = std::move(*bytes);
        }
        if (auto* bytes = std::get_if<std::string>(&body))
            length = bytes->size();
        else
            length = 0;
    }

    // The two flags differ for 304 and for a suppressed body: those still state their length or
    // coding in the head, while 1xx and 204 answers carry neither header.
    bool no_content = (status >= 100 && status < 200) || status == 204;
    bool suppress = context.suppress_body || no_content || status == 304;

    // The digits replace the two x characters at positions 5 and 7. The nine characters written
    // include the trailing space but not the terminator.
    char version_text[] = "HTTP/x.x ";
    version_text[5] = static_cast<char>('0' + context.version.major);
    version_text[7] = static_cast<char>('0' + context.version.minor);
    // From here on each write runs only while `r` holds success, so the first failure is the one
    // returned.
    auto r = output.write({version_text, 9}, decimal(status).view());
    if (r)
        r = output.write(" ", reason_phrase(status));
    if (r)
        r = output.write("\r\n");

    // A Server or Date header set on the response takes the place of the automatic one.
    bool has_server = false;
    bool has_date = false;
    for (const auto& header : response.headers()) {
        has_server = has_server || header.is("Server");
        has_date = has_date || header.is("Date");
    }
    if (r && !has_server)
        r = output.write("Server: ", server_token);
    if (r && !has_server)
        r = output.write("\r\n");
    if (r && !has_date)
        r = output.write("Date: ", http_date_now());
    if (r && !has_date)
        r = output.write("\r\n");
    for (const auto& header : response.headers()) {
        if (r)
            r = output.write(header.name(), ": ");
        if (r)
            r = output.write(header.value(), "\r\n");
    }
    if (r && !no_content) {
        if (coding == TransferCoding::chunked) {
            r = output.write("Transfer-Encoding: chunked\r\n");
        } else {
            // The length is present here: identity without one was measured above.
            r = output.write("Content-Length: ", decimal(*length).view());
            if (r)
                r = output.write("\r\n");
        }
    }
    if (r && context.connection == ConnectionOption::close)
        r = output.write("Connection: close\r\n");
    if (r && context.connection == ConnectionOption::keep_alive)
        r = output.write("Connection: keep-alive\r\n");
    if (r)
        r = output.write("\r\n");
    if (!r || suppress)
        return r;

    BodyCopy copy(output, coding);
    if (auto* bytes = std::get_if<std::string>(&body))
        return copy_bytes(copy, *bytes, length);
    if (auto* file = std::get_if<OpenFile>(&body)) {
        // No bytes are due, so the file is not touched. A chunked body of length zero must still
        // go through copy_file, whose finish() writes the closing chunk.
        if (coding == TransferCoding::identity && *length == 0)
            return {};
        return copy_file(copy, file->descriptor(), length,
                         coding == TransferCoding::chunked ? chunk_size : file_piece);
    }
    // The body is neither text nor a file, so it has no bytes: a declared length above zero cannot
    // be met. Otherwise only the closing chunk is left, if the coding is chunked.
    if (length && *length > 0)
        return std::unexpected(body_too_short());
    return copy.finish();
}

} // namespace quickserve::detail

// Feeds arbitrary client bytes to the connection reader and answers every
// request it hands out, checking that each one gets its answer and that
// none reaches the handler with a doubtful framing or head: a length that
// is not one plain number, a length beside a coding, a coding other than a
// single final chunked (or any from HTTP/1.0), a control character, or an
// HTTP/1.1 head without exactly one Host.
//
// The first two bytes steer the run: how many bytes each read returns, and
// whether the handler reads bodies (fully, partly or not) and answers or
// drops the request. The rest is what the client sends.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <quickserve/quickserve.hpp>

#include "connection.hpp"
#include "request_reader.hpp"

namespace {

using namespace quickserve;

class MemoryTransport final : public detail::Transport {
public:
    MemoryTransport(std::string_view input, std::size_t piece) : m_input(input), m_piece(piece) {}

    Result<std::size_t> read(char* data, std::size_t size) override {
        if (m_read_shut)
            return 0;
        auto count = std::min({size, m_piece, m_input.size()});
        std::memcpy(data, m_input.data(), count);
        m_input.remove_prefix(count);
        return count;
    }

    Result<void> write(std::span<const std::string_view> pieces) override {
        if (m_write_shut)
            std::abort(); // nothing may be written after the output closed
        for (auto piece : pieces)
            output.append(piece);
        return {};
    }

    void shutdown_read() override { m_read_shut = true; }
    void shutdown_write() override { m_write_shut = true; }
    void set_read_timeout(std::chrono::milliseconds) override {}

    std::string output;

private:
    std::string_view m_input;
    std::size_t m_piece;
    bool m_read_shut = false;
    bool m_write_shut = false;
};

// A length of decimal digits only, as a number.
std::optional<std::uint64_t> plain_number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '+' || error != std::errc() ||
        end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool has_control(std::string_view text, bool tab_allowed) {
    return std::any_of(text.begin(), text.end(), [&](char c) {
        return static_cast<unsigned char>(c) < 0x20 && !(tab_allowed && c == '\t');
    });
}

// Aborts on a request that should never have been handed out.
void check_request(const HttpRequest& request) {
    if (has_control(request.url(), false) || has_control(request.method_text(), false))
        std::abort();
    std::size_t hosts = 0;
    std::optional<std::uint64_t> length;
    std::size_t codings = 0;
    for (const auto& header : request.headers()) {
        if (!header_from_bytes(header.name(), header.value()))
            std::abort();
        if (header.is("Host"))
            ++hosts;
        if (header.is("Content-Length")) {
            auto value = plain_number(header.value());
            if (!value || (length && *length != *value))
                std::abort();
            length = value;
        }
        if (header.is("Transfer-Encoding")) {
            auto value = header.value();
            while (!value.empty()) {
                auto comma = value.find(',');
                auto coding = value.substr(0, comma);
                value =
                    comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
                while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t'))
                    coding.remove_prefix(1);
                while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t'))
                    coding.remove_suffix(1);
                if (coding.empty())
                    continue;
                if (!header_names_equal(coding, "chunked"))
                    std::abort();
                ++codings;
            }
        }
    }
    bool coded = std::any_of(request.headers().begin(), request.headers().end(),
                             [](const HttpHeader& h) { return h.is("Transfer-Encoding"); });
    if (coded && (length || codings != 1 || request.version() < HttpVersion{1, 1}))
        std::abort();
    if (request.version() == HttpVersion{1, 1} && hosts != 1)
        std::abort();
    if (length != request.body_length())
        std::abort();
}

std::size_t count_of(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    std::size_t piece = 1 + data[0] % 64;
    std::uint8_t policy = data[1];
    std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

    ServerLimits limits;
    limits.max_request_line = 512;
    limits.max_header_bytes = 1024;
    limits.max_header_count = 16;
    limits.max_unread_body = 4096;
    auto transport = std::make_unique<MemoryTransport>(input, piece);
    auto* memory = transport.get();
    auto connection =
        std::make_shared<detail::Connection>(std::move(transport), limits, std::nullopt);

    std::size_t handed_out = 0;
    {
        detail::ConnectionReader reader(connection);
        while (auto request = reader.read_next_request()) {
            ++handed_out;
            check_request(*request);
            switch (policy & 3) {
            case 0:
                break;
            case 1:
                (void)request_body(*request).read_to_end(1 << 20);
                break;
            default: {
                char some[7];
                (void)request_body(*request).read(some);
                break;
            }
            }
            if (policy & 4) {
                request.reset(); // dropped: answered with an empty 500
            } else {
                auto response = response_from_string(std::string(request->url()));
                respond(std::move(*request), std::move(response));
            }
            policy = static_cast<std::uint8_t>(policy * 31 + 7);
        }
        reader.finish();
    }

    // Every request handed out was answered, each answer whole.
    if (count_of(memory->output, "\r\nServer: quickserve\r\n") < handed_out)
        std::abort();
    if (!memory->output.empty() && !memory->output.starts_with("HTTP/"))
        std::abort();
    return 0;
}

// Feeds arbitrary client bytes to the connection reader and answers every
// request it hands out, checking that each one gets its answer.
//
// The first two bytes steer the run: how many bytes each read returns, and
// whether the handler reads bodies (fully, partly or not) and answers or
// drops the request. The rest is what the client sends.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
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
            (void)request->url();
            (void)request->header("Host");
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

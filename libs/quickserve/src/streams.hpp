#pragma once

// The buffered input and output of one connection.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <quickserve/quickserve.hpp>

#include "transport.hpp"

namespace quickserve::detail {

// Told about every read of the connection task, so that the server can
// interrupt it when it stops or needs the connection's room.
class ReadWatcher {
public:
    virtual ~ReadWatcher() = default;
    // False when the read must not start (the server is stopping).
    [[nodiscard]] virtual bool before_read() = 0;
    virtual void after_read() = 0;
};

class InputStream {
public:
    static constexpr std::size_t buffer_size = 1024;

    InputStream(Transport& transport, std::chrono::milliseconds read_timeout)
        : m_transport(&transport), m_read_timeout(read_timeout) {}

    [[nodiscard]] std::string_view buffered() const {
        return {m_buffer.data() + m_begin, m_end - m_begin};
    }
    void consume(std::size_t count);
    // Reads more bytes into the buffer; 0 at the end of the input.
    [[nodiscard]] Result<std::size_t> fill();
    // Buffered bytes first; a read of at least the buffer's size with
    // nothing buffered goes straight to the transport.
    [[nodiscard]] Result<std::size_t> read(char* data, std::size_t size);
    // Bytes taken out of the stream so far.
    [[nodiscard]] std::uint64_t position() const { return m_position; }

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Reads fail with a time-out once the deadline has passed, by `clock`
    // when given, else by the steady clock.
    void set_deadline(std::chrono::steady_clock::time_point deadline, Clock clock = {});
    void clear_deadline();
    void set_watcher(ReadWatcher* watcher) { m_watcher = watcher; }

private:
    [[nodiscard]] Result<std::size_t> transport_read(char* data, std::size_t size);

    Transport* m_transport;
    std::chrono::milliseconds m_read_timeout;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    Clock m_clock;
    bool m_timeout_shortened = false;
    ReadWatcher* m_watcher = nullptr;
    std::array<char, buffer_size> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_position = 0;
};

enum class LineEnd { complete, too_long, end_of_input, not_ascii, bare_cr };

// Reads one line into `line`. It ends at a LF, with or without a CR before
// it (both removed); a CR anywhere else stops it with bare_cr. A line
// longer than `max_length` bytes stops with too_long; with `ascii_only` a
// byte above 127 stops it with not_ascii.
[[nodiscard]] Result<LineEnd> read_line(InputStream& input, std::string& line,
                                        std::size_t max_length, bool ascii_only);

class OutputStream {
public:
    static constexpr std::size_t buffer_size = 1024;

    explicit OutputStream(ByteSink& sink) : m_sink(&sink) {}

    // Small pieces gather in the buffer; a piece that does not fit goes out
    // together with what is buffered, in one write.
    [[nodiscard]] Result<void> write(std::string_view data);
    [[nodiscard]] Result<void> write(std::string_view first, std::string_view second);
    [[nodiscard]] Result<void> flush();

private:
    ByteSink* m_sink;
    std::array<char, buffer_size> m_buffer;
    std::size_t m_used = 0;
};

// An output buffer that keeps everything, for answers written ahead of
// their turn.
class StringSink final : public ByteSink {
public:
    [[nodiscard]] Result<void> write(std::span<const std::string_view> pieces) override;
    std::string bytes;
};

} // namespace quickserve::detail

/*
 * Buffers both directions of a connection between its transport and the code that parses requests
 * and writes answers. Input passes through one fixed buffer, and every transport read goes through
 * transport_read, which applies the deadline and tells the watcher. Output gathers in a second
 * buffer until a piece does not fit or flush is called; destroying the stream does not send what
 * is left.
 */
#include "streams.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "error.hpp"

namespace quickserve::detail {

void InputStream::consume(std::size_t count) {
    assert(count <= m_end - m_begin);
    m_begin += count;
    m_position += count;
    // Going back to the start when empty leaves the whole buffer free, so the next fill has
    // nothing to move.
    if (m_begin == m_end)
        m_begin = m_end = 0;
}

void InputStream::set_deadline(std::chrono::steady_clock::time_point deadline, Clock clock) {
    m_deadline = deadline;
    m_clock = std::move(clock);
}

void InputStream::clear_deadline() {
    m_deadline.reset();
    m_clock = nullptr;
    // The transport keeps a shortened time-out after the read, so the normal one must be put back
    // or later reads would give up too early.
    if (m_timeout_shortened) {
        m_transport->set_read_timeout(m_read_timeout);
        m_timeout_shortened = false;
    }
}

Result<std::size_t> InputStream::transport_read(char* data, std::size_t size) {
    if (m_deadline) {
        const auto now = m_clock ? m_clock() : std::chrono::steady_clock::now();
        // Rounds down to whole milliseconds, so less than 1 ms left already counts as late.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - now);
        if (left.count() <= 0)
            return std::unexpected(make_error(std::errc::timed_out, "The request head is late"));
        // With 300 ms left and a read time-out of 5000 ms, this read may wait only 300 ms.
        // Computed anew for each read, so a client sending byte by byte cannot stretch the
        // deadline.
        if (left < m_read_timeout) {
            m_transport->set_read_timeout(left);
            m_timeout_shortened = true;
        }
    }
    // A refused read gets no after_read call; one that has started gets it even when it fails.
    if (m_watcher && !m_watcher->before_read())
        return std::unexpected(make_error(std::errc::operation_canceled, "The server stopped"));
    auto n = m_transport->read(data, size);
    if (m_watcher)
        m_watcher->after_read();
    return n;
}

Result<std::size_t> InputStream::fill() {
    // Moves the unread bytes to the front to make room behind them. Views taken from buffered()
    // earlier no longer show the same bytes after this.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // The count is not zero here, so a full buffer cannot be taken for the end of the input.
    if (m_end == m_buffer.size())
        return m_end; // full; the caller consumes first
    auto n = transport_read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (n)
        m_end += *n;
    return n;
}

Result<std::size_t> InputStream::read(char* data, std::size_t size) {
    if (size == 0)
        return 0;
    if (m_begin == m_end) {
        if (size >= m_buffer.size()) {
            auto n = transport_read(data, size);
            // These bytes never pass through consume(), so the position is advanced here.
            if (n)
                m_position += *n;
            return n;
        }
        auto n = fill();
        if (!n || *n == 0)
            return n;
    }
    // Hands out what is buffered without waiting for more, so a read may return less than asked.
    std::size_t count = std::min(size, m_end - m_begin);
    std::memcpy(data, m_buffer.data() + m_begin, count);
    consume(count);
    return count;
}

Result<LineEnd> read_line(InputStream& input, std::string& line, std::size_t max_length,
                          bool ascii_only) {
    line.clear();
    for (;;) {
        auto available = input.buffered();
        if (available.empty()) {
            auto n = input.fill();
            if (!n)
                return std::unexpected(n.error());
            // The line may hold the start of an unfinished line; an empty one means the input
            // ended between lines.
            if (*n == 0)
                return LineEnd::end_of_input;
            continue;
        }
        auto lf = available.find('\n');
        // Includes the LF when there is one, so that the loop below can check a CR against the
        // byte after it.
        auto piece = available.substr(0, lf == std::string_view::npos ? available.size() : lf + 1);
        if (ascii_only && std::any_of(piece.begin(), piece.end(),
                                      [](char c) { return static_cast<unsigned char>(c) > 127; }))
            return LineEnd::not_ascii;
        // A CR is only ever the first half of a line end; one that is
        // followed by anything else is refused at once. A CR at the end of
        // what has come so far may still be followed by its LF.
        bool pending_cr = !line.empty() && line.back() == '\r';
        for (std::size_t i = 0; i < piece.size(); ++i) {
            // If "GET\r" came with the last fill, the first byte of this piece must be the LF.
            bool after_cr = i > 0 ? piece[i - 1] == '\r' : pending_cr;
            if (after_cr && piece[i] != '\n')
                return LineEnd::bare_cr;
        }
        // Copied before consume() lets go of the bytes that the piece points to.
        line.append(piece);
        input.consume(piece.size());
        if (lf != std::string_view::npos) {
            line.pop_back(); // LF
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The limit leaves out the line end: with max_length 5, "hello\r\n" is complete. The
            // line has been consumed even when it is too long.
            if (line.size() > max_length)
                return LineEnd::too_long;
            return LineEnd::complete;
        }
        // Without its line end the line so far may still end in the CR.
        if (line.size() > max_length + 1)
            return LineEnd::too_long;
    }
}

Result<void> OutputStream::write(std::string_view data) {
    // With 1000 of 1024 bytes used, 24 more still fit and stay buffered; 25 go out at once with
    // the 1000 before them.
    if (data.size() <= m_buffer.size() - m_used) {
        std::memcpy(m_buffer.data() + m_used, data.data(), data.size());
        m_used += data.size();
        return {};
    }
    return write(data, {});
}

Result<void> OutputStream::write(std::string_view first, std::string_view second) {
    if (first.size() + second.size() <= m_buffer.size() - m_used) {
        std::memcpy(m_buffer.data() + m_used, first.data(), first.size());
        m_used += first.size();
        std::memcpy(m_buffer.data() + m_used, second.data(), second.size());
        m_used += second.size();
        return {};
    }
    // Buffered bytes come first to keep the order. These three pieces stay within the four that
    // the socket's write accepts.
    std::string_view pieces[] = {{m_buffer.data(), m_used}, first, second};
    // Emptied before the sink is called, so the bytes are not sent again after a failed write; the
    // view above has already taken the old length.
    m_used = 0;
    return m_sink->write(pieces);
}

Result<void> OutputStream::flush() {
    if (m_used == 0)
        return {};
    std::string_view pieces[] = {{m_buffer.data(), m_used}};
    m_used = 0;
    return m_sink->write(pieces);
}

Result<void> StringSink::write(std::span<const std::string_view> pieces) {
    for (auto piece : pieces)
        bytes.append(piece);
    return {};
}

} // namespace quickserve::detail

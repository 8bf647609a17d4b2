/*
 * Turns a chunked body into plain bytes with a state machine that keeps its place between calls.
 * The read loop runs the step for the current state: size line, data, the line end after the data,
 * then the next size line, until a size of zero leads to the trailers and the end. Steps that only
 * parse go round the loop again, so the caller sees decoded bytes, zero or an error. An error ends
 * the decoding for good.
 */
#include "chunked.hpp"

#include <algorithm>

#include "error.hpp"
#include "head.hpp"

namespace quickserve::detail {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::unexpected<Error> ChunkDecoder::fail() {
    m_state = State::failed;
    return std::unexpected(make_error(std::errc::illegal_byte_sequence, chunk_error_text));
}

Result<void> ChunkDecoder::read_size_line(InputStream& input) {
    auto end = read_line(input, m_line, m_limits.max_line, true);
    if (!end) {
        m_state = State::failed;
        return std::unexpected(end.error());
    }
    if (*end != LineEnd::complete)
        return fail();
    std::string_view line = m_line;
    std::uint64_t size = 0;
    std::size_t digits = 0;
    while (digits < line.size() && hex_value(line[digits]) >= 0) {
        // One more digit shifts the value up by four bits, so its top four must be clear.
        // FFFFFFFFFFFFFFFF passes; a seventeenth digit after it fails, while leading zeros cost
        // nothing.
        if (size >> 60)
            return fail(); // does not fit 64 bits
        size = size * 16 + static_cast<std::uint64_t>(hex_value(line[digits]));
        ++digits;
    }
    if (digits == 0)
        return fail();
    auto rest = trim_whitespace(line.substr(digits));
    if (!rest.empty() && rest.front() != ';')
        return fail();
    // A size the body cannot hold is refused here, not after waiting for
    // bytes that no client sends.
    if (size > max_body_length - m_total)
        return fail();
    // The check above keeps the total at or below max_body_length, so its subtraction cannot wrap.
    m_total += size;
    m_left = size;
    m_state = size == 0 ? State::trailers : State::data;
    return {};
}

Result<void> ChunkDecoder::read_data_end(InputStream& input) {
    // Both bytes must be buffered before they are compared, since one fill may bring the CR alone.
    while (input.buffered().size() < 2) {
        auto n = input.fill();
        if (!n) {
            m_state = State::failed;
            return std::unexpected(n.error());
        }
        if (*n == 0)
            return fail();
    }
    if (!input.buffered().starts_with("\r\n"))
        return fail();
    input.consume(2);
    m_state = State::size_line;
    return {};
}

Result<void> ChunkDecoder::read_trailers(InputStream& input) {
    std::size_t total = 0;
    for (;;) {
        auto end = read_line(input, m_line, m_limits.max_line, true);
        if (!end) {
            m_state = State::failed;
            return std::unexpected(end.error());
        }
        if (*end != LineEnd::complete)
            return fail();
        if (m_line.empty()) {
            m_state = State::done;
            return {};
        }
        // Two more for the line end, so that short trailers use up the limit too.
        total += m_line.size() + 2;
        if (total > m_limits.max_trailer_bytes)
            return fail();
    }
}

Result<std::size_t> ChunkDecoder::read(InputStream& input, char* data, std::size_t size) {
    for (;;) {
        switch (m_state) {
        case State::done:
            return 0;
        case State::failed:
            return fail();
        case State::size_line:
            if (auto r = read_size_line(input); !r)
                return std::unexpected(r.error());
            break;
        case State::data_end:
            if (auto r = read_data_end(input); !r)
                return std::unexpected(r.error());
            break;
        case State::trailers:
            if (auto r = read_trailers(input); !r)
                return std::unexpected(r.error());
            break;
        case State::data: {
            // An empty buffer also gives 0, so only finished() tells that the body has ended.
            if (size == 0)
                return 0;
            auto want = static_cast<std::size_t>(std::min<std::uint64_t>(m_left, size));
            auto n = input.read(data, want);
            if (!n) {
                m_state = State::failed;
                return std::unexpected(n.error());
            }
            if (*n == 0)
                return fail();
            m_left -= *n;
            // The CRLF is left for the next call, so the bytes in hand are returned without
            // waiting for it.
            if (m_left == 0)
                m_state = State::data_end;
            return *n;
        }
        }
    }
}

} // namespace quickserve::detail

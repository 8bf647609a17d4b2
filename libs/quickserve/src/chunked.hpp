#pragma once

// The chunked transfer coding: a decoder for request bodies.

#include <cstdint>
#include <string>

#include <quickserve/quickserve.hpp>

#include "streams.hpp"

namespace quickserve::detail {

struct ChunkLimits {
    std::size_t max_line = 4096;           // size line with its extensions
    std::size_t max_trailer_bytes = 65536; // all trailer lines together
};

class ChunkDecoder {
public:
    ChunkDecoder() = default;
    explicit ChunkDecoder(ChunkLimits limits) : m_limits(limits) {}

    // Reads decoded body bytes; 0 once the last chunk and the trailers are
    // read. A broken coding fails with "Error while decoding chunks"; so
    // do a body longer than max_body_length (at its size line) and an input
    // that ends inside the body.
    [[nodiscard]] Result<std::size_t> read(InputStream& input, char* data, std::size_t size);
    [[nodiscard]] bool finished() const { return m_state == State::done; }

private:
    enum class State { size_line, data, data_end, trailers, done, failed };
    [[nodiscard]] Result<void> read_size_line(InputStream& input);
    [[nodiscard]] Result<void> read_data_end(InputStream& input);
    [[nodiscard]] Result<void> read_trailers(InputStream& input);
    [[nodiscard]] std::unexpected<Error> fail();

    ChunkLimits m_limits;
    State m_state = State::size_line;
    std::uint64_t m_left = 0;
    std::uint64_t m_total = 0;
    std::string m_line;
};

} // namespace quickserve::detail

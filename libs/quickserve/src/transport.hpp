#pragma once

// The byte stream under one connection: a socket in the server, memory in
// the fuzz target.

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

#include <quickserve/quickserve.hpp>

namespace quickserve::detail {

// Told by a write that is about to wait until the peer takes bytes, and
// when that write is over, so that a thread that serves others can get
// help meanwhile.
class WriteWaitNotice {
public:
    virtual ~WriteWaitNotice() = default;
    virtual void write_waits() = 0;
    virtual void write_wait_over() = 0;
};

// The notice of the calling thread; none for most threads.
[[nodiscard]] WriteWaitNotice*& write_wait_notice();

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes every byte of every piece, in order.
    [[nodiscard]] virtual Result<void> write(std::span<const std::string_view> pieces) = 0;
};

class Transport : public ByteSink {
public:
    // Reads at most `size` bytes; 0 at the end of the input. A read that
    // waited longer than the read time-out fails with a time-out error.
    [[nodiscard]] virtual Result<std::size_t> read(char* data, std::size_t size) = 0;
    virtual void shutdown_read() = 0;
    virtual void shutdown_write() = 0;
    // Changes the longest wait of one read (to hold a deadline).
    virtual void set_read_timeout(std::chrono::milliseconds timeout) = 0;
};

} // namespace quickserve::detail

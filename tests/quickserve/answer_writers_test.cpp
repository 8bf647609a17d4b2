#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "answer_writers.hpp"
#include "connection.hpp"
#include "socket.hpp"
#include "support.hpp"

namespace quickserve::detail {
namespace {

using namespace std::chrono_literals;
using test::thread_count;

// A connection over a socket pair whose other end never reads, with a small
// send buffer, so that a larger answer makes its writer wait.
struct StuckConnection {
    std::shared_ptr<Connection> connection;
    Descriptor peer;

    StuckConnection(const ServerLimits& limits, std::chrono::milliseconds send_timeout,
                    const std::shared_ptr<AnswerWriters>& writers) {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        int small = 4096;
        ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        set_socket_timeout(ends[0], SO_SNDTIMEO, send_timeout);
        peer = Descriptor(ends[1]);
        connection = std::make_shared<Connection>(
            std::make_unique<SocketTransport>(Descriptor(ends[0]), limits.read_timeout), limits,
            std::nullopt, nullptr, writers);
    }

    void answer() {
        std::uint64_t ticket = connection->take_writer();
        connection->release_writer(ticket, Answer{response_from_bytes(std::string(60'000, 'b')),
                                                  AnswerContext{HttpVersion{1, 1}, std::nullopt}});
    }
};

// While the queue drains at release, a writer that waits for its client
// starts a spare one for the next answer; that one must be joined too, or
// it outlives the server and may end up destroying the writers itself.
TEST(AnswerWriters, CloseJoinsEveryWriterEvenOnesStartedWhileItDrains) {
    auto threads = thread_count();
    {
        ServerLimits limits;
        auto writers = std::make_shared<AnswerWriters>(1);
        StuckConnection first(limits, 300ms, writers);
        StuckConnection second(limits, 1500ms, writers);
        first.answer();
        second.answer();
        writers->close();
        EXPECT_EQ(thread_count(), threads);
        writers.reset();
    }
    EXPECT_EQ(thread_count(), threads);
}

} // namespace
} // namespace quickserve::detail

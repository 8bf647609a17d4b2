// Clients that misbehave, and stopping a server that still has clients.

#include <deque>
#include <mutex>

#include <gtest/gtest.h>

#include "support.hpp"

namespace quickserve::test {
namespace {

using namespace std::chrono_literals;

TEST(Robustness, SlowAndIdleClientsDoNotStarveOthers) {
    ServerLimits limits;
    limits.max_connections = 32;
    limits.head_timeout = 2s;
    auto threads_before = thread_count();
    TestServer server(echo_handler, limits);

    // One byte per second: the head is cut off by its time-out with a 408.
    std::optional<Response> slow_answer;
    std::thread slow([&] {
        RawClient client(server.port());
        for (char c : std::string("GET ")) {
            client.send(std::string(1, c));
            std::this_thread::sleep_for(1s);
        }
        slow_answer = client.read_response();
    });

    // Far more idle connections than the server serves at once.
    std::vector<RawClient> idle;
    for (int i = 0; i < 100; ++i)
        idle.emplace_back(server.port());

    for (int i = 0; i < 20; ++i) {
        auto response = exchange(server.port(), "GET /busy HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(response) << i;
        EXPECT_EQ(response->body, "GET /busy");
    }
    // The slow client's thread, the accept thread, one worker per
    // connection at most, the answer writers and the handler thread.
    EXPECT_LE(thread_count(),
              threads_before + 1 + 1 + limits.max_connections + limits.answer_threads + 1);

    slow.join();
    ASSERT_TRUE(slow_answer);
    EXPECT_EQ(slow_answer->status, 408);
}

TEST(Robustness, AClientThatStopsReadingHoldsUpNoOtherAnswers) {
    ServerLimits limits;
    limits.answer_threads = 1;
    limits.write_timeout = 20s;
    TestServer server(
        [](HttpRequest request) {
            if (request.url() == "/big")
                respond(std::move(request), response_from_bytes(std::string(60'000, 'b')));
            else
                echo_handler(std::move(request));
        },
        limits);
    // Pipelined answers fill the socket's buffers while the client reads
    // nothing, so that their writer waits for the client; the wait gives
    // them time to fill it.
    RawClient stuck(server.port());
    std::string requests;
    for (int i = 0; i < 256; ++i)
        requests += "GET /big HTTP/1.1\r\n\r\n";
    stuck.send(requests);
    std::this_thread::sleep_for(3s);

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        auto response = exchange(server.port(), "GET /other HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(response) << i;
        EXPECT_EQ(response->body, "GET /other");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Robustness, StoppingWithOpenConnectionsLeavesNothingBehind) {
    auto threads_before = thread_count();
    auto descriptors_before = open_descriptor_count();
    {
        std::mutex mutex;
        std::deque<HttpRequest> held;
        auto server = std::make_unique<TestServer>([&](HttpRequest request) {
            if (request.url().starts_with("/hold")) {
                std::lock_guard lock(mutex);
                held.push_back(std::move(request));
                return;
            }
            echo_handler(std::move(request));
        });
        auto port = server->port();

        std::vector<RawClient> clients;
        clients.emplace_back(port); // never sends
        clients.emplace_back(port);
        clients.back().send("GET /partial HTTP/1.1\r\nHo"); // half a head
        clients.emplace_back(port);
        clients.back().send("GET / HTTP/1.1\r\n\r\n"); // answered, then idle
        ASSERT_TRUE(clients.back().read_response());
        clients.emplace_back(port);
        clients.back().send("GET /hold HTTP/1.1\r\n\r\nGET /hold-too HTTP/1.1\r\n\r\n");
        clients.emplace_back(port);
        clients.back().send("POST /hold HTTP/1.1\r\nContent-Length: 5000\r\n\r\nabc");
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return held.size() == 3;
        }));

        server.reset();
        EXPECT_EQ(thread_count(), threads_before) << "every server thread has ended";

        // Requests taken before the release can still be answered.
        for (auto& request : held)
            respond(std::move(request), response_from_string("late"));
        held.clear();
        for (int i = 0; i < 2; ++i) {
            auto late = clients[3].read_response();
            ASSERT_TRUE(late);
            EXPECT_EQ(late->body, "late");
        }
        // The idle connections were closed by the release.
        EXPECT_TRUE(clients[0].closed_by_server());
        EXPECT_TRUE(clients[2].closed_by_server());
    }
    EXPECT_EQ(open_descriptor_count(), descriptors_before);
    EXPECT_EQ(thread_count(), threads_before);
}

TEST(Robustness, ConnectionsOverTheLimitWaitForRoom) {
    ServerLimits limits;
    limits.max_connections = 2;
    TestServer server(echo_handler, limits);
    // Two busy connections (each with a head in progress) fill the server.
    RawClient busy_one(server.port());
    RawClient busy_two(server.port());
    busy_one.send("GET /one HTTP/1.1\r\n");
    busy_two.send("GET /two HTTP/1.1\r\n");
    RawClient waiting(server.port());
    waiting.send("GET /three HTTP/1.1\r\n\r\n");
    // The third is answered once one of the first two is done.
    busy_one.send("\r\n");
    EXPECT_EQ(busy_one.read_response()->body, "GET /one");
    busy_one.close(); // an idle keep-alive connection would also be closed for room
    auto third = waiting.read_response();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->body, "GET /three");
}

} // namespace
} // namespace quickserve::test

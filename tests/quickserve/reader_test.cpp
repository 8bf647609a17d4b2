// Requests as the connection reader sees them: heads, error answers,
// keep-alive, bodies of every kind, and the order of answers.

#include <condition_variable>
#include <deque>
#include <mutex>

#include <gtest/gtest.h>

#include "support.hpp"

namespace quickserve::test {
namespace {

using namespace std::chrono_literals;

// Requests handed to the test itself, to answer (or not) as it likes.
class HeldRequests {
public:
    // The handler keeps a pointer to this object, so the object must outlive the server: tests
    // declare it first. The handler returns without answering, and the request stays open in the
    // queue until a test takes it and answers or drops it.
    Handler handler() {
        return [this](HttpRequest request) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(std::move(request));
            m_arrived.notify_all();
        };
    }

    // Gives out the oldest request, or nullopt once the limit passes. The predicate is checked
    // before waiting, so a request that arrived earlier is returned at once and a spurious wake-up
    // does no harm. A short limit lets a test check that nothing arrives.
    std::optional<HttpRequest> take(std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, limit, [&] { return !m_requests.empty(); }))
            return std::nullopt;
        auto request = std::move(m_requests.front());
        m_requests.pop_front();
        return request;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<HttpRequest> m_requests;
};

// The version is the one expected in the answer, not the one sent: HTTP/1.0 where the request line
// was read as such, and HTTP/1.1 where no usable version was found.
struct BadRequest {
    const char* name;
    std::string text;
    int status;
    const char* version;
};

// Low enough for short test requests to pass one limit at a time; the rows below depend on these
// numbers.
ServerLimits small_limits() {
    ServerLimits limits;
    limits.max_request_line = 100;
    limits.max_header_bytes = 200;
    limits.max_header_count = 5;
    return limits;
}

TEST(Reader, MalformedAndOversizedHeadsGetTheirErrorAnswer) {
    // The oversized rows each break one limit. "many headers" has 7 headers against 5 but only 45
    // bytes of them, under the 200 allowed; "large header block" has just 2 headers but more than
    // 300 bytes. "long line without end" never sends a line end, so its 414 must come from the
    // length alone, without waiting for the rest.
    const BadRequest rows[] = {
        {"empty line", "\r\n", 400, "HTTP/1.1"},
        {"no version", "GET /\r\n\r\n", 400, "HTTP/1.1"},
        {"unknown version", "GET / HTTP/1.2\r\n\r\n", 400, "HTTP/1.1"},
        {"lower-case version", "GET / http/1.1\r\n\r\n", 400, "HTTP/1.1"},
        {"space before colon", "GET / HTTP/1.0\r\nHost : x\r\n\r\n", 400, "HTTP/1.0"},
        {"no colon", "GET / HTTP/1.1\r\nHost: t\r\nNoColon\r\n\r\n", 400, "HTTP/1.1"},
        {"blank header line", "GET / HTTP/1.1\r\nHost: t\r\n  \r\n\r\n", 400, "HTTP/1.1"},
        {"other expectation", "GET / HTTP/1.0\r\nExpect: magic\r\n\r\n", 417, "HTTP/1.0"},
        {"long request line", "GET /" + std::string(200, 'a') + " HTTP/1.1\r\nHost: t\r\n\r\n", 414,
         "HTTP/1.1"},
        {"long line without end", "GET /" + std::string(5000, 'a'), 414, "HTTP/1.1"},
        {"many headers",
         "GET / HTTP/1.1\r\nHost: t\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nF: 6\r\n\r\n", 431,
         "HTTP/1.1"},
        {"large header block",
         "GET / HTTP/1.1\r\nHost: t\r\nX: " + std::string(300, 'v') + "\r\n\r\n", 431, "HTTP/1.1"},
    };
    TestServer server(echo_handler, small_limits());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new client for each row, since each of these answers ends its connection.
        RawClient client(server.port());
        client.send(row.text);
        auto response = client.read_response();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, row.status);
        EXPECT_EQ(response->version, row.version);
        EXPECT_EQ(response->header("Content-Length"), "0");
        EXPECT_EQ(response->header("Connection"), "close");
        EXPECT_TRUE(client.closed_by_server());
    }
}

TEST(Reader, NonAsciiHeadClosesWithoutAnswer) {
    TestServer server;
    // One non-ASCII byte sequence is in the request line, the other in a header value; unlike the
    // malformed heads above, neither gets a 400.
    for (std::string text : {"GET /caf\xc3\xa9 HTTP/1.1\r\nHost: t\r\n\r\n",
                             "GET / HTTP/1.1\r\nHost: t\r\nX: \xff\r\n\r\n"}) {
        RawClient client(server.port());
        client.send(text);
        EXPECT_TRUE(client.closed_by_server());
    }
}

TEST(Reader, NewerVersionsGet505AndTheConnectionReadsOn) {
    TestServer server;
    RawClient client(server.port());
    // Both requests leave in one send. The refused head has no Host either, yet the answer is 505
    // and not 400, and its end is still found, so that the second request is read from the right
    // byte.
    client.send("GET / HTTP/2.0\r\n\r\nGET /next HTTP/1.1\r\nHost: t\r\n\r\n");
    auto refused = client.read_response();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->version, "HTTP/1.1");
    EXPECT_EQ(refused->status, 505);
    EXPECT_EQ(refused->reason, "HTTP Version Not Supported");
    EXPECT_EQ(refused->header("Content-Length"), "51");
    EXPECT_EQ(refused->body, "This server only supports HTTP versions 1.0 and 1.1");
    auto next = client.read_response();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "GET /next");
}

TEST(Reader, HeadsAreParsedAsSent) {
    HeldRequests held;
    TestServer server(held.handler());
    RawClient client(server.port());
    client.send("get /a%20b?q=1 HTTP/1.1\r\nHost: x\r\nX-Dup:  one \r\nx-dup: two\r\n\r\n");
    auto request = held.take();
    ASSERT_TRUE(request);
    // Methods are matched by case: "get" is not GET, so it becomes other and the text is kept as
    // sent.
    EXPECT_EQ(request->method(), HttpMethod::other);
    EXPECT_EQ(request->method_text(), "get");
    // The url is neither decoded nor split at the query.
    EXPECT_EQ(request->url(), "/a%20b?q=1");
    EXPECT_EQ(request->version(), (HttpVersion{1, 1}));
    // Repeated headers stay separate entries, so Host and the two X-Dup lines make 3.
    ASSERT_EQ(request->headers().size(), 3u);
    EXPECT_EQ(request->headers()[1].value(), "one");
    // Lookup by name ignores case and returns the first match, with the blanks around the value
    // removed.
    EXPECT_EQ(request->header("X-DUP"), "one");
    ASSERT_TRUE(request->peer_address());
    EXPECT_TRUE(request->peer_address()->is_loopback());
    EXPECT_FALSE(request->body_length());

    // Read on while the first is still held.
    client.send("DELETE  HTTP/1.1\r\nHost: t\r\n\r\n");
    auto empty_url = held.take();
    ASSERT_TRUE(empty_url);
    EXPECT_EQ(empty_url->method(), HttpMethod::delete_);
    EXPECT_EQ(empty_url->url(), "");
}

TEST(Reader, KeepAliveRules) {
    // In connection_answer, nullopt means that the answer must have no Connection header at all.
    struct Row {
        const char* request;
        bool stays_open;
        std::optional<std::string> connection_answer;
    };
    // In "Keep-Alive, ClOsE" the close token wins, whatever its case or place in the list. A
    // Connection header without keep-alive, such as "upgrade", also closes an HTTP/1.1 connection.
    // HTTP/1.0 closes unless keep-alive is asked for, and then the answer has to confirm it.
    const Row rows[] = {
        {"GET / HTTP/1.1\r\nHost: t\r\n\r\n", true, std::nullopt},
        {"GET / HTTP/1.1\r\nHost: t\r\nConnection: Keep-Alive, ClOsE\r\n\r\n", false, "close"},
        {"GET / HTTP/1.1\r\nHost: t\r\nConnection: upgrade\r\n\r\n", false, "close"},
        {"GET / HTTP/1.0\r\n\r\n", false, "close"},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true, "keep-alive"},
        {"GET / HTTP/0.9\r\n\r\n", true, std::nullopt},
    };
    TestServer server;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        RawClient client(server.port());
        client.send(row.request);
        auto first = client.read_response();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->header("Connection"), row.connection_answer);
        if (row.stays_open) {
            client.send("GET /again HTTP/1.1\r\nHost: t\r\n\r\n");
            auto again = client.read_response();
            ASSERT_TRUE(again);
            EXPECT_EQ(again->body, "GET /again");
        } else {
            EXPECT_TRUE(client.closed_by_server());
        }
    }
}

TEST(Reader, PipelinedAnswersLeaveInRequestOrder) {
    HeldRequests held;
    TestServer server(held.handler());
    RawClient client(server.port());
    client.send("GET /1 HTTP/1.1\r\nHost: t\r\n\r\nGET /2 HTTP/1.1\r\nHost: t\r\n\r\nGET /3 "
                "HTTP/1.1\r\nHost: t\r\n\r\n");
    // Taking three requests before answering one shows that the reader goes on to the next head
    // while earlier answers are pending. The queue keeps arrival order, so first is "/1".
    auto first = held.take();
    auto second = held.take();
    auto third = held.take();
    ASSERT_TRUE(first && second && third);
    // The second is answered first and the third dropped (an empty 500 in
    // its place); neither overtakes the first.
    respond(std::move(*second), response_from_string("two"));
    third.reset();
    respond(std::move(*first), response_from_string("one"));
    auto a = client.read_response();
    auto b = client.read_response();
    auto c = client.read_response();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->body, "one");
    EXPECT_EQ(b->body, "two");
    EXPECT_EQ(c->status, 500);
    EXPECT_EQ(c->reason, "Internal Server Error");
    EXPECT_EQ(c->header("Content-Length"), "0");
}

TEST(Reader, DroppedRequestGetsAnEmpty500InItsVersion) {
    // The request is passed by value, so it is destroyed unanswered when this empty handler
    // returns; that is what triggers the 500.
    TestServer server([](HttpRequest) {});
    RawClient client(server.port());
    client.send("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->version, "HTTP/1.0");
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(response->header("Content-Length"), "0");
}

TEST(Reader, AnsweringAClientThatLeftEndsOnlyItsConnection) {
    HeldRequests held;
    TestServer server(held.handler());
    // Counted after the server started but before a client connects, so the baseline holds neither
    // end of the connection under test.
    auto descriptors = open_descriptor_count();
    {
        RawClient client(server.port());
        client.send("GET /gone HTTP/1.1\r\nHost: t\r\n\r\n");
        auto request = held.take();
        ASSERT_TRUE(request);
        // The client goes before the answer is written; 200,000 bytes give the server plenty to
        // send to a peer that is no longer there. The respond call must still return normally.
        client.close();
        respond(std::move(*request), response_from_bytes(std::string(200'000, 'z')));
    }
    // The server closes its end in its own time, so the count is polled instead of compared once.
    EXPECT_TRUE(eventually([&] { return open_descriptor_count() == descriptors; }));
    RawClient other(server.port());
    other.send("GET /next HTTP/1.1\r\nHost: t\r\n\r\n");
    auto request = held.take();
    ASSERT_TRUE(request);
    respond(std::move(*request), response_from_string("next"));
    EXPECT_EQ(other.read_response()->body, "next");
}

// Reads the whole body and answers with its length and text.
void body_echo(HttpRequest request) {
    // The body is read before the request is moved away. A failed read becomes ordinary answer
    // text, which lets the tests below compare the exact message.
    auto body = request_body(request).read_to_end(1 << 20);
    std::string text =
        body ? std::to_string(body->size()) + ":" + *body : "error:" + body.error().message;
    respond(std::move(request), response_from_string(text));
}

TEST(Reader, CountedAndChunkedBodiesAreRead) {
    TestServer server(body_echo);
    RawClient client(server.port());
    // The three requests follow one another on one connection, so a body read one byte short or
    // long would spoil the next head.
    client.send("POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n\r\nhello");
    // The chunks give 5 + 6 = 11 bytes. The extension after "6;" and the trailer line are read
    // past and do not reach the body.
    client.send("POST / HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
                "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nTrailer: x\r\n\r\n");
    std::string big(3000, 'b');
    client.send("POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 3000\r\n\r\n" + big);
    auto counted = client.read_response();
    auto chunked = client.read_response();
    auto large = client.read_response();
    ASSERT_TRUE(counted && chunked && large);
    EXPECT_EQ(counted->body, "5:hello");
    EXPECT_EQ(chunked->body, "11:hello world");
    EXPECT_EQ(large->body, "3000:" + big);
}

TEST(Reader, BrokenChunksAreAReadError) {
    // The three codings fail in different places: a size that is not hexadecimal, data not
    // followed by a line end, and a size with more digits than 64 bits can hold. After such an
    // error the start of the next request is unknown, so the connection has to close.
    TestServer server(body_echo);
    for (std::string coding :
         {"zz\r\nhello\r\n0\r\n\r\n", "5\r\nhelloXX0\r\n\r\n", "ffffffffffffffffff\r\n"}) {
        SCOPED_TRACE(coding);
        RawClient client(server.port());
        client.send("POST / HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n" + coding);
        auto response = client.read_response();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, "error:Error while decoding chunks");
        EXPECT_EQ(response->header("Connection"), "close");
        EXPECT_TRUE(client.closed_by_server());
    }
}

TEST(Reader, CountedBodyEndingEarlyIsReportedToTheReader) {
    TestServer server(body_echo);
    RawClient client(server.port());
    client.send("POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 5000\r\n\r\n" +
                std::string(100, 'a'));
    // Closes only the sending side: the server sees the end of input after 100 of 5,000 bytes,
    // while the client can still receive the answer.
    client.shutdown_write();
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "error:The client closed the connection before the whole "
                              "request body arrived");
    EXPECT_TRUE(client.closed_by_server());
}

TEST(Reader, SmallBodiesAreReadBeforeTheRequestIsHandedOut) {
    HeldRequests held;
    TestServer server(held.handler());
    RawClient client(server.port());
    // 1,024 bytes is the largest body read ahead of the handler; the 1,025 bytes used further down
    // are the first size that is not.
    std::string small =
        "POST /small HTTP/1.1\r\nHost: t\r\nContent-Length: 1024\r\n\r\n" + std::string(1024, 's');
    client.send(small + small);
    // Both arrive while the first is unanswered: its body did not hold the
    // connection.
    auto first = held.take();
    auto second = held.take();
    ASSERT_TRUE(first && second);
    auto body = request_body(*second).read_to_end(2048);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->size(), 1024u);

    // A second connection, because the first still has its two requests unanswered.
    RawClient other(server.port());
    std::string large =
        "POST /large HTTP/1.1\r\nHost: t\r\nContent-Length: 1025\r\n\r\n" + std::string(1025, 'l');
    other.send(large + large);
    auto held_large = held.take();
    ASSERT_TRUE(held_large);
    // The short limit is spent in full when the test passes, as nothing is supposed to arrive.
    EXPECT_FALSE(held.take(200ms)) << "the unread 1,025-byte body holds the connection";
    // Dropping the request answers it and gives up its body. The reader can then skip the 1,025
    // bytes and reach the second request.
    held_large.reset();
    EXPECT_TRUE(held.take());
}

TEST(Reader, UnreadBodiesAreSkippedOrCloseTheConnection) {
    TestServer server; // answers without reading bodies
    RawClient client(server.port());
    // Chunk sizes are hexadecimal, so "1000" announces the 4,096 bytes that follow. Both bodies
    // are small enough to be skipped, and the answer to "/c" shows that the skipping ended exactly
    // at its head.
    client.send("POST /a HTTP/1.1\r\nHost: t\r\nContent-Length: 2000\r\n\r\n" +
                std::string(2000, 'x') +
                "POST /b HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
                "1000\r\n" +
                std::string(4096, 'y') +
                "\r\n0\r\n\r\n"
                "GET /c HTTP/1.1\r\nHost: t\r\n\r\n");
    for (const char* expected : {"POST /a", "POST /b", "GET /c"}) {
        auto response = client.read_response();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, expected);
    }

    // Bodies beyond the skipping budget close the connection, counted or
    // chunked alike. A counted one is known to be too long before the
    // answer leaves, so the answer says so; a chunked one only once it is
    // being skipped.
    const std::string big(300'000, 'z');
    struct Case {
        std::string request;
        std::optional<std::string> connection;
    };
    // 493e0 is 300,000 in hexadecimal, so both cases carry the same body and differ only in how
    // its length is given.
    for (const Case& c :
         {Case{"POST /big HTTP/1.1\r\nHost: t\r\nContent-Length: 300000\r\n\r\n" + big, "close"},
          Case{"POST /big HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n493e0\r\n" +
                   big + "\r\n0\r\n\r\n",
               std::nullopt}}) {
        SCOPED_TRACE(c.request.substr(0, 50));
        RawClient large(server.port());
        // Sent from a thread of its own because the server may stop reading before it has
        // everything; a send on this thread could then block before the answer is read.
        std::thread sender(
            [&] { large.send(c.request + "GET /never HTTP/1.1\r\nHost: t\r\n\r\n"); });
        auto response = large.read_response();
        // Joined before the assertion: a failing ASSERT_TRUE returns from the test, and destroying
        // a thread that is still joinable ends the program.
        sender.join();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->body, "POST /big");
        EXPECT_EQ(response->header("Connection"), c.connection);
        EXPECT_TRUE(large.closed_by_server());
    }
}

TEST(Reader, ExpectContinueSendsTheInterimAnswerOnFirstBodyRead) {
    // body_echo asks for the body, and that read is what sends the 100. The 10 bytes are well
    // under the read-ahead size, yet the request must reach the handler without them, since the
    // client is waiting for permission to send.
    TestServer server(body_echo);
    RawClient client(server.port());
    client.send("POST / HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 10\r\n\r\n");
    auto interim = client.read_response();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    EXPECT_EQ(interim->reason, "Continue");
    // The interim answer has no Content-Length or Connection header; those belong to the final
    // one.
    EXPECT_EQ(interim->header_names(), (std::vector<std::string>{"Server", "Date"}));
    client.send("0123456789");
    auto final_answer = client.read_response();
    ASSERT_TRUE(final_answer);
    EXPECT_EQ(final_answer->body, "10:0123456789");
    // The body was read in full, so the connection stays open and the answer has no Connection
    // header.
    EXPECT_FALSE(final_answer->header("Connection"));
}

TEST(Reader, ExpectContinueAnsweredWithoutTheBodyClosesTheConnection) {
    TestServer server; // never asks for the body
    RawClient client(server.port());
    client.send("POST / HTTP/1.1\r\nHost: t\r\nExpect: 100-Continue\r\nContent-Length: 10\r\n\r\n");
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    // No 100 was sent, so the server cannot tell whether the 10 bytes will still come or a new
    // request will start in their place. Closing avoids that question. The capital in
    // "100-Continue" makes no difference.
    EXPECT_EQ(response->header("Connection"), "close");
    EXPECT_TRUE(client.closed_by_server());
}

TEST(Reader, LateHeadsAre408AndIdleConnectionsClose) {
    ServerLimits limits;
    // The two limits cover different waits: head_timeout a head that was begun but not finished,
    // read_timeout a connection on which no new request has started.
    limits.head_timeout = 300ms;
    limits.read_timeout = 400ms;
    TestServer server(echo_handler, limits);
    RawClient late(server.port());
    // The head stops in the middle of a line, so the server has something to refuse and answers
    // 408 before closing.
    late.send("GET / HTTP/1.1\r\nHost:");
    auto response = late.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 408);
    EXPECT_TRUE(late.closed_by_server());

    RawClient idle(server.port());
    idle.send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
    ASSERT_TRUE(idle.read_response());
    EXPECT_TRUE(idle.closed_by_server()) << "closed after the read time-out, unanswered";
}

} // namespace
} // namespace quickserve::test

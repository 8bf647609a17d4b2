/*
 * Drives the HTTP client against a local scripted HTTPS server and compares what the receiver got
 * with what the server logged. The fixture shares one server process among its tests; before each
 * of them it sets the environment variables, empties the log and installs a script without rules,
 * so a test must install its rules before it sends. Tests about time or cancelling send on a
 * second thread, wait until the server logs a stall, and then move a fake clock or set a flag. URL
 * parsing is checked at the end without the server.
 */
#include <atomic>
#include <cstring>
#include <future>

#include <gtest/gtest.h>

#include <kesmo/http/client.hpp>
#include <kesmo/http/url.hpp>

#include "http/scripted_server.hpp"

namespace kesmo::http {
namespace {

using json::Value;
using testing::ScriptedServer;
using namespace std::chrono_literals;

// Keeps the head and the body of one answer.
struct Collected final : Receiver {
    Head got;
    std::string text;
    bool got_head = false;
    // The default is larger than a real body can get, so body() asks for more until the transfer
    // ends; a test lowers it to stop early.
    std::size_t stop_after = std::string::npos;
    Next head(const Head& answer) override {
        got = answer;
        got_head = true;
        return Next::more;
    }
    // The text grows before the count does, so a thread that sees a count of 4 knows those four
    // bytes are already stored. The text itself is unsynchronized: read it from another thread
    // only once the send has ended.
    Next body(std::string_view piece) override {
        text.append(piece);
        received += piece.size();
        received.notify_all();
        return text.size() >= stop_after ? Next::stop : Next::more;
    }
    // Returns once the body holds at least the count, as read on the sending thread.
    void wait_for_body(std::size_t count) const {
        // wait() blocks only while the count still equals the value just read, so a piece that
        // lands between the load and the wait is not missed. A wake-up may come with too few
        // bytes, hence the loop; a count of 0 returns at once.
        for (std::size_t seen = received.load(); seen < count; seen = received.load())
            received.wait(seen);
    }
    std::atomic<std::size_t> received{0};
};

Value n(long long value) {
    return Value::integer(value);
}

// A clock the test moves.
struct TestClock {
    // Nanoseconds since an arbitrary zero. Atomic because the test advances it while a request is
    // running on another thread.
    std::atomic<long long> now{0};
    // The returned function holds a pointer to this object, so the TestClock must outlive the
    // clients that use it.
    Clock clock() {
        return [this] { return std::chrono::nanoseconds(now.load()); };
    }
    void advance(std::chrono::nanoseconds by) { now += by.count(); }
};

// Adds the answer to the match object itself: a match on path "/hello" becomes one object with the
// members "path" and "respond". The match must therefore be a JSON object.
Value rule(Value match, Value respond) {
    Value rule = std::move(match);
    rule.as_object().set("respond", std::move(respond));
    return rule;
}

Value script(json::Array rules) {
    return json::Object{{"rules", std::move(rules)}};
}

class HttpClientTest : public ::testing::Test {
protected:
    // Started once per suite, as each start makes new certificates and a new process. The
    // certificate names both hosts, which lets a redirect from one to the other pass verification.
    static void SetUpTestSuite() {
        server = new ScriptedServer(KESMO_SOURCE_DIR "/tests/http/scripted_server.py",
                                    {"files.test", "other.test"});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // Set again for each test, because TearDown removes the variables and some tests change them.
    void SetUp() override {
        server->use_in_this_process();
        server->clear_log();
        server->set_script(script({}));
    }
    // Also undoes what a test set itself, such as a malformed connection entry, so it cannot leak
    // into later tests of this process.
    void TearDown() override {
        ::unsetenv("KESMO_TEST_CA_FILE");
        ::unsetenv("KESMO_TEST_CONNECT_TO");
    }

    // Changes to the environment variables must come before this call. A failed creation is
    // thrown, which fails the calling test with the client's own message; a test that expects such
    // a failure calls Client::create directly.
    static Client client(ClientConfig config = {}, Clock clock = {}) {
        if (config.user_agent.empty())
            config.user_agent = "KesmoTest/1";
        auto made = Client::create(std::move(config), std::move(clock));
        if (!made)
            throw std::runtime_error(made.error().message);
        return *made;
    }
    static Request get(std::string url) {
        Request request;
        request.url = std::move(url);
        return request;
    }

    static ScriptedServer* server;
};

ScriptedServer* HttpClientTest::server = nullptr;

// The connection goes to a loopback port, yet the TLS server name, the Host header and the
// reported URL must all still say files.test.
TEST_F(HttpClientTest, AnswersArriveUnderTheRealNamesThroughTheTestAuthority) {
    server->set_script(script({rule(
        json::Object{{"path", "/hello"}},
        json::Object{{"status", n(201)},
                     {"headers", json::Object{{"X-Answer", "yes"}, {"Content-Type", "text/plain"}}},
                     {"body", "hello there"}})}));
    Request request = get("https://files.test/hello?a=1");
    request.headers.push_back({"X-Key", "secret value"});
    Collected answer;
    ASSERT_TRUE(client().send(request, answer)) << "sent";
    EXPECT_EQ(answer.got.status, 201);
    // Looked up in lower case although the server sends X-Answer: header names ignore case.
    EXPECT_EQ(answer.got.header("x-answer"), "yes");
    EXPECT_EQ(answer.got.content_length, 11u);
    EXPECT_EQ(answer.got.url, "https://files.test/hello?a=1");
    EXPECT_EQ(answer.text, "hello there");

    const auto logged = server->requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(ScriptedServer::text_of(logged[0], "sni"), "files.test");
    EXPECT_EQ(ScriptedServer::header_of(logged[0], "host"), "files.test");
    EXPECT_EQ(ScriptedServer::header_of(logged[0], "user-agent"), "KesmoTest/1");
    EXPECT_EQ(ScriptedServer::header_of(logged[0], "x-key"), "secret value");
    EXPECT_EQ(ScriptedServer::text_of(logged[0], "target"), "/hello?a=1");
}

TEST_F(HttpClientTest, PostsSendTheirBodyAsGiven) {
    Request request;
    request.method = "POST";
    request.url = "https://files.test/upload";
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::string("{\"a\":\"\xC3\xA9\"}", 11);
    Collected answer;
    ASSERT_TRUE(client().send(request, answer));
    const auto logged = server->requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(ScriptedServer::text_of(logged[0], "method"), "POST");
    EXPECT_EQ(ScriptedServer::text_of(logged[0], "body"), *request.body);
    // An Expect header would make the upload depend on an interim 100 Continue answer.
    EXPECT_EQ(ScriptedServer::header_of(logged[0], "expect"), std::nullopt);
}

// The connection override stays set, so the request still reaches the scripted server, but its
// certificate now comes from an unknown authority. The handshake must fail before a head is
// delivered.
TEST_F(HttpClientTest, VerificationStaysOnWithoutTheTestAuthority) {
    ::unsetenv("KESMO_TEST_CA_FILE");
    Collected answer;
    const auto sent = client().send(get("https://files.test/hello"), answer);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind, TransferError::Kind::tls) << sent.error().text();
    EXPECT_FALSE(answer.got_head);
}

TEST_F(HttpClientTest, RedirectsFollowTheClientsRules) {
    // A chain of redirects /r0 -> /r1 -> ... -> /r11 -> /end.
    json::Array rules;
    // The last pass makes /r11 point to /r12, the path that ends the chain with a body of its own.
    for (int i = 0; i <= 11; ++i)
        rules.push_back(
            rule(json::Object{{"path", "/r" + std::to_string(i)}},
                 json::Object{{"status", n(302)},
                              {"headers", json::Object{{"Location", "/r" + std::to_string(i + 1)}}},
                              {"body", "moved"}}));
    rules.push_back(rule(json::Object{{"path", "/r12"}}, json::Object{{"body", "arrived"}}));
    rules.push_back(
        rule(json::Object{{"path", "/plain"}},
             json::Object{{"status", n(301)},
                          {"headers", json::Object{{"Location", "http://files.test/x"}}}}));
    rules.push_back(
        rule(json::Object{{"path", "/elsewhere"}},
             json::Object{{"status", n(307)},
                          {"headers", json::Object{{"Location", "https://other.test/r12"}}}}));
    server->set_script(script(std::move(rules)));

    struct Row {
        const char* name;
        // Counts the first URL too: 1 means no redirect is followed, 10 allows nine.
        unsigned most_urls;
        const char* path;
        long status;
        std::string url;
        std::string body;
        std::size_t requests;
    };
    // From /r0 a limit of 10 requests /r0 to /r9 and stops at the tenth 302. From /r3 the nine
    // redirects /r3 to /r11 lead to /r12 with the tenth request, which just fits. Running into the
    // limit is not a failure: the send succeeds with the redirect as its answer.
    const Row rows[] = {
        {"no redirect is followed", 1, "/r0", 302, "https://files.test/r0", "moved", 1},
        // Nine followed; the tenth redirect answer is the answer.
        {"nine at most", 10, "/r0", 302, "https://files.test/r9", "moved", 10},
        {"within the limit", 10, "/r3", 200, "https://files.test/r12", "arrived", 10},
        {"never to plain HTTP", 10, "/plain", 301, "https://files.test/plain", "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the request count of a row would include those of the rows before it.
        server->clear_log();
        ClientConfig config;
        config.redirects.most_urls = row.most_urls;
        Collected answer;
        ASSERT_TRUE(client(config).send(get(std::string("https://files.test") + row.path), answer));
        EXPECT_EQ(answer.got.status, row.status);
        EXPECT_EQ(answer.got.url, row.url);
        // One "moved", or "arrived" alone, shows that bodies of followed redirects are not passed
        // to the receiver.
        EXPECT_EQ(answer.text, row.body);
        EXPECT_EQ(server->requests().size(), row.requests);
    }

    // Headers stay with the server they were meant for.
    server->clear_log();
    ClientConfig config;
    config.redirects.most_urls = 10;
    Request request = get("https://files.test/elsewhere");
    request.headers.push_back({"X-Key", "only for files.test"});
    Collected answer;
    ASSERT_TRUE(client(config).send(request, answer));
    EXPECT_EQ(answer.text, "arrived");
    // Both host names connect to the same server, so both requests are in one log and the TLS
    // server name tells them apart.
    const auto logged = server->requests();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(ScriptedServer::header_of(logged[0], "x-key"), "only for files.test");
    EXPECT_EQ(ScriptedServer::text_of(logged[1], "sni"), "other.test");
    EXPECT_EQ(ScriptedServer::header_of(logged[1], "x-key"), std::nullopt);
}

TEST_F(HttpClientTest, TimeLimitsRunOnTheClientsClock) {
    // The first rule stalls without sending a head; the second stalls after four of its ten body
    // bytes, so "0123" arrives.
    server->set_script(
        script({rule(json::Object{{"path", "/silent"}}, json::Object{{"stall", "before_head"}}),
                rule(json::Object{{"path", "/halting"}},
                     json::Object{{"body", "0123456789"}, {"stall", n(4)}})}));
    struct Row {
        const char* path;
        const char* cause;
        const char* body;
    };
    // Both limits are 120 seconds, so the cause text is what shows which of them ended the
    // request.
    for (const Row& row : {Row{"/silent", "No answer within 120 seconds", ""},
                           Row{"/halting", "No data for 120 seconds", "0123"}}) {
        SCOPED_TRACE(row.path);
        server->clear_log();
        TestClock time;
        ClientConfig config;
        config.first_byte_limit = 120s;
        config.idle_limit = 120s;
        const Client limited = client(config, time.clock());
        Collected answer;
        // send() blocks until the request ends, so it needs its own thread while this one moves
        // the clock.
        auto sending = std::async(std::launch::async, [&] {
            return limited.send(get(std::string("https://files.test") + row.path), answer);
        });
        ASSERT_TRUE(server->wait_for_stall());
        // The bytes before the stall must be read first, or they would restart the idle time.
        answer.wait_for_body(std::strlen(row.body));
        // Exactly the limit: a wait of 120 seconds already counts as expired.
        time.advance(120s);
        // Joins the sending thread, after which the answer's text can be read here.
        const auto sent = sending.get();
        ASSERT_FALSE(sent);
        EXPECT_TRUE(sent.error().timed_out());
        EXPECT_EQ(sent.error().innermost(), row.cause);
        EXPECT_EQ(answer.text, row.body);
    }
}

TEST_F(HttpClientTest, CancellingStopsAWaitingRequest) {
    server->set_script(
        script({rule(json::Object{{"path", "/silent"}}, json::Object{{"stall", "before_head"}})}));
    std::atomic<bool> stop{false};
    Collected answer;
    const Client plain = client();
    auto sending = std::async(std::launch::async, [&] {
        return plain.send(get("https://files.test/silent"), answer, [&] { return stop.load(); });
    });
    // Waiting for the stall makes sure the request is under way when it is cancelled. No more data
    // comes, so the client has to notice the flag while it waits.
    ASSERT_TRUE(server->wait_for_stall());
    stop = true;
    const auto sent = sending.get();
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind, TransferError::Kind::cancelled);
}

TEST_F(HttpClientTest, BodiesAreHeldToTheLimitAnnouncedOrRead) {
    // 101 bytes is one over the limit of 100. The first answer can be refused by its announced
    // length; the chunked one announces none, so the excess shows only while reading. The third
    // has exactly 100 bytes and must pass.
    server->set_script(
        script({rule(json::Object{{"path", "/announced"}},
                     json::Object{{"body_repeat", json::Object{{"text", "x"}, {"count", n(101)}}}}),
                rule(json::Object{{"path", "/chunked"}},
                     json::Object{{"body_repeat", json::Object{{"text", "x"}, {"count", n(101)}}},
                                  {"chunked", true}}),
                rule(json::Object{{"path", "/fits"}},
                     json::Object{{"body_repeat", json::Object{{"text", "x"}, {"count", n(100)}}},
                                  {"chunked", true}})}));
    ClientConfig config;
    config.body_limit = 100;
    for (const char* path : {"/announced", "/chunked"}) {
        SCOPED_TRACE(path);
        Collected answer;
        const auto sent =
            client(config).send(get(std::string("https://files.test") + path), answer);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().kind, TransferError::Kind::too_large);
        // Part of the body may have been delivered before the failure, but not more than the
        // limit.
        EXPECT_LE(answer.text.size(), 100u);
    }
    Collected answer;
    ASSERT_TRUE(client(config).send(get("https://files.test/fits"), answer));
    EXPECT_EQ(answer.text.size(), 100u);
}

TEST_F(HttpClientTest, FailuresNameTheirInnermostCause) {
    server->set_script(script({rule(json::Object{{"path", "/cut"}},
                                    json::Object{{"body", "0123456789"}, {"cut_after", n(3)}})}));
    {
        Collected answer;
        const auto sent = client().send(get("https://files.test/cut"), answer);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().kind, TransferError::Kind::broken) << sent.error().text();
        // The three bytes sent before the cut stay with the receiver even though the send fails.
        EXPECT_EQ(answer.text, "012");
    }
    {
        // Port 1 on loopback: nobody listens.
        ::setenv("KESMO_TEST_CONNECT_TO", "::127.0.0.1:1", 1);
        Collected answer;
        const auto sent = client().send(get("https://files.test/"), answer);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().kind, TransferError::Kind::connect);
        EXPECT_EQ(sent.error().innermost(), "Connection refused");
    }
}

TEST_F(HttpClientTest, RequestsThatCannotBeSentSafelyAreNotSent) {
    struct Row {
        const char* name;
        Request request;
        bool allow_http;
    };
    Request line_break = get("https://files.test/");
    // Sent as it is, this value would end its line and add a second header, X-Injected.
    line_break.headers.push_back({"X-Key", "one\r\nX-Injected: two"});
    Request plain = get("http://files.test/");
    Request not_a_url = get("files.test/");
    // The last row allows plain HTTP, so that rule cannot be what refuses the URL without a
    // scheme.
    for (const Row& row : {Row{"a header value with a line break", line_break, false},
                           Row{"plain HTTP", plain, false}, Row{"no URL", not_a_url, true}}) {
        SCOPED_TRACE(row.name);
        ClientConfig config;
        config.allow_http = row.allow_http;
        Collected answer;
        const auto sent = client(config).send(row.request, answer);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().kind, TransferError::Kind::invalid_request);
    }
    // The log is not cleared between rows, so this covers all three requests.
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(HttpClientTest, AReceiverThatStopsEndsTheRequestWithoutAFailure) {
    server->set_script(
        script({rule(json::Object{{"path", "/long"}},
                     json::Object{{"body_repeat",
                                   json::Object{{"text", "0123456789"}, {"count", n(100000)}}}})}));
    Collected answer;
    // The first piece that is not empty reaches this, and body() answers stop.
    answer.stop_after = 1;
    ASSERT_TRUE(client().send(get("https://files.test/long"), answer));
    // The whole body would be 10 * 100000 = 1000000 bytes; less shows that the transfer ended
    // early. The exact size depends on how the pieces arrive.
    EXPECT_LT(answer.text.size(), 1000000u);
}

TEST_F(HttpClientTest, AMalformedConnectionSeamIsTheClientsConstructionError) {
    ::setenv("KESMO_TEST_CONNECT_TO", "files.test:443", 1);
    // The entry has two of the four parts. Creation itself reports it, before there is a request
    // to send.
    const auto made = Client::create(ClientConfig{});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "KESMO_TEST_CONNECT_TO holds an entry that is not "
                                    "HOST:PORT:CONNECT-HOST:CONNECT-PORT: files.test:443");
}

TEST(HttpUrl, PartsAsWrittenAndResolvedReferences) {
    const auto url =
        parse_url("https://Polly.us-east-1.amazonaws.com:8443/v1/voices?NextToken=a%2Fb");
    ASSERT_TRUE(url);
    // The host is lower-cased, while the port stays text and the query keeps its escape: %2F is
    // not decoded to a slash.
    EXPECT_EQ(url->host, "polly.us-east-1.amazonaws.com");
    EXPECT_EQ(url->port, "8443");
    EXPECT_EQ(url->path, "/v1/voices");
    EXPECT_EQ(url->query, "NextToken=a%2Fb");
    // A port that is not written stays empty rather than becoming 443.
    EXPECT_FALSE(parse_url("https://files.test/")->port);
    EXPECT_TRUE(parse_url("https://user:pw@files.test/")->has_user);
    EXPECT_FALSE(parse_url("ftp://files.test/"));
    EXPECT_FALSE(parse_url("/relative"));
    EXPECT_EQ(resolve_url("https://files.test/", "/v2/voices?page_size=100")->text,
              "https://files.test/v2/voices?page_size=100");
}

} // namespace
} // namespace kesmo::http

// The discovery record, server-sent-event bodies and one exchange, tested
// on the bridge's own functions.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/bridge/discovery.hpp>
#include <kesmo/bridge/forward.hpp>

#include "fake_endpoint.hpp"

namespace kesmo::bridge::testing {
namespace {

using namespace std::chrono_literals;

// The second argument is raw JSON members placed after the url, so replacing it also replaces the
// default token. It must not be empty because the comma is always written; the record without a
// token is therefore spelled out by hand in the table below.
std::string record(std::string_view url, std::string_view rest = R"("authToken":"tok")") {
    return R"({"url":")" + std::string(url) + "\"," + std::string(rest) + "}";
}

TEST(DiscoveryRecord, UsableUrls) {
    auto target =
        target_from_record(record("http://127.0.0.1:56789/mcp", R"("authToken":"t-1","pid":77)"));
    // A failed ASSERT leaves the test here, before the empty optional would be dereferenced.
    ASSERT_TRUE(target);
    EXPECT_EQ(target->host, "127.0.0.1");
    EXPECT_EQ(target->port, 56789);
    EXPECT_EQ(target->path, "/mcp");
    EXPECT_EQ(target->token, "t-1");
    EXPECT_EQ(target->pid, 77);
    // The record holds no session id; a fresh target starts without one.
    EXPECT_TRUE(target->session_id.empty());

    // The short forms are accepted as well: a host name, a port of one digit and a bare "/" as the
    // path.
    target = target_from_record(record("http://localhost:8/", R"("authToken":"x","pid":"77")"));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->host, "localhost");
    EXPECT_EQ(target->port, 8);
    EXPECT_EQ(target->path, "/");
    EXPECT_EQ(target->pid, 0); // a pid given as text counts as none
}

TEST(DiscoveryRecord, UnusableRecordsDescribeNoApplication) {
    // A missing port is not taken as 80, and "056789" fails on its six digits although its value
    // would be in range. In the line break row the raw literal leaves \r\n as JSON escapes, so the
    // decoded token holds real line breaks, which would end an HTTP header line.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no port", record("http://127.0.0.1/mcp")},
        {"empty port", record("http://127.0.0.1:/mcp")},
        {"six digits", record("http://127.0.0.1:056789/mcp")},
        {"port 0", record("http://127.0.0.1:0/mcp")},
        {"port above 65535", record("http://127.0.0.1:65536/mcp")},
        {"sign in the port", record("http://127.0.0.1:+80/mcp")},
        {"no path", record("http://127.0.0.1:80")},
        {"another host", record("http://192.168.1.5:80/mcp")},
        {"IPv6 loopback", record("http://[::1]:80/mcp")},
        {"https", record("https://127.0.0.1:80/mcp")},
        {"token missing", R"({"url":"http://127.0.0.1:80/mcp"})"},
        {"token not text", record("http://127.0.0.1:80/mcp", R"("authToken":5)")},
        {"token empty", record("http://127.0.0.1:80/mcp", R"("authToken":"")")},
        {"token with a line break",
         record("http://127.0.0.1:80/mcp", R"("authToken":"a\r\nX-Y: z")")},
        {"url not text", R"({"url":1,"authToken":"t"})"},
        {"not an object", R"(["http://127.0.0.1:80/mcp"])"},
        {"not JSON", "url=http://127.0.0.1:80/mcp"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(target_from_record(text));
    }
}

TEST(DiscoveryRecord, SameAppIgnoresTheSession) {
    Target a = *target_from_record(record("http://127.0.0.1:80/mcp", R"("authToken":"t","pid":1)"));
    Target b = a;
    b.session_id = "s";
    b.serial = 9;
    EXPECT_TRUE(a.same_app(b));
    b.pid = 2;
    EXPECT_FALSE(a.same_app(b));
    // Copying again restores the pid, so the next check can fail only because of the token.
    b = a;
    b.token = "u";
    EXPECT_FALSE(a.same_app(b));
}

TEST(EventMessages, EventsBecomeSingleLineMessages) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> messages;
    };
    // Data lines of one event are joined by a space, where the event-stream standard uses a line
    // feed, because a message must fit on one line. In the carriage return row "a" and "b" form
    // one event, the empty line between two \r ends it, and each \r\n counts as a single line end,
    // giving "a b" and "c".
    const std::vector<Case> cases = {
        {"one event", "event: message\ndata: {\"a\":1}\n\n", {"{\"a\":1}"}},
        {"two events in order", "data: 1\n\ndata: 2\n\n", {"1", "2"}},
        {"two data lines joined by a space", "data: [1,\ndata: 2]\n\n", {"[1, 2]"}},
        {"carriage returns end lines", "data: a\rdata:b\r\rdata: c\r\n\r\n", {"a b", "c"}},
        {"end of body dispatches", "data: last", {"last"}},
        {"comments, other fields, data without value", ": hi\nid: 4\nretry: 1\ndata\n\n", {}},
        {"only one leading space removed", "data:   x\n\n", {"  x"}},
        {"empty body", "", {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(event_messages(row.body), row.messages);
    }
}

TEST(Exchange, ARefusedConnectionHasNotReachedTheApp) {
    int port = 0;
    {
        // The endpoint lives only inside this block, which yields a port number that was just in
        // use and refuses connections once the block ends.
        FakeEndpoint gone;
        port = gone.port();
    }
    Target target =
        *target_from_record(record("http://127.0.0.1:" + std::to_string(port) + "/mcp"));
    Response response = exchange(target, std::string("{}"), 1s);
    // Status 0 means no HTTP answer came; "reached" then tells whether the application may have
    // seen the request.
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.reached);
}

TEST(Exchange, AReadTimeOutMayHaveReachedTheApp) {
    FakeEndpoint app;
    // The endpoint takes the request in but holds the answer back, so the wait ends by the
    // time-out and not by a closed connection.
    app.hold("ping");
    Target target =
        *target_from_record(record("http://127.0.0.1:" + std::to_string(app.port()) + "/mcp",
                                   "\"authToken\":\"" + app.token() + "\""));
    auto started = std::chrono::steady_clock::now();
    Response response =
        exchange(target, std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s); // the 300 ms, not a hang
    EXPECT_EQ(response.status, 0);
    // Once the request may have been delivered, its effect is unknown, which sets this case apart
    // from the refused connection above.
    EXPECT_TRUE(response.reached);
    EXPECT_TRUE(response.messages.empty());
}

} // namespace
} // namespace kesmo::bridge::testing

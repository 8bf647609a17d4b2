// The endpoint answered over raw sockets: path, origin, host and token
// checks in their order, body limits, reply forms, and a stalled body.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <kesmo/mcp/endpoint/discovery.hpp>

#include "endpoint_support.hpp"

namespace kesmo::mcp {
namespace {

namespace fs = std::filesystem;
using testing::CountingApplication;
using testing::eventually;
using testing::RawConnection;
using testing::RawReply;

const std::string token = "0123456789abcdef0123456789abcdef";
const std::string init =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_selection","arguments":{}}})";

// The endpoint's body wait, held by the test: once armed, the first wait
// lasts until the test ends it (a body that never comes); every other wait
// is the endpoint's own, long enough for a 16 MiB body on a loaded machine.
struct BodyGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool waiting = false;
    bool open = false;

    static BodyWait wait(std::shared_ptr<BodyGate> self) {
        return [self = std::move(self)](std::condition_variable& ready,
                                        std::unique_lock<std::mutex>& lock,
                                        const std::function<bool()>& arrived) {
            std::unique_lock gate(self->mutex);
            if (!self->armed || self->waiting) {
                gate.unlock();
                return ready.wait_for(lock, default_body_wait, arrived);
            }
            lock.unlock();
            self->waiting = true;
            self->changed.notify_all();
            self->changed.wait(gate, [&] { return self->open; });
            gate.unlock();
            lock.lock();
            return arrived();
        };
    }
    void arm() {
        std::lock_guard gate(mutex);
        armed = true;
    }
    [[nodiscard]] bool is_waiting() {
        std::lock_guard gate(mutex);
        return waiting;
    }
    void end_wait() {
        std::lock_guard gate(mutex);
        open = true;
        changed.notify_all();
    }
};

class Endpoint : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kesmo-endpoint-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        EndpointStart start;
        start.port = 0;
        start.token = token;
        start.target = {application,
                        std::make_shared<const ToolCatalogue>(load_tool_catalogue(tool_groups()))};
        start.data_folder = folder / "app";
        start.body_wait = BodyGate::wait(body_gate);
        auto started = start_endpoint(std::move(start));
        ASSERT_TRUE(started) << started.error().message;
        registration = std::move(*started);
        port = registration->port();
    }
    void TearDown() override {
        body_gate->end_wait(); // a failed test must not leave the loop waiting
        registration.reset();
        fs::remove_all(folder);
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    RawReply exchange(const std::string& request) {
        RawConnection connection(port);
        EXPECT_TRUE(connection.connected);
        connection.send(request);
        return connection.receive();
    }

    // A POST of `body` with the given header lines added.
    static std::string post(const std::string& hostname, const std::string& body,
                            const std::string& extra = "", const std::string& target = "/mcp") {
        return "POST " + target + " HTTP/1.1\r\nHost: " + hostname +
               "\r\nContent-Type: application/json\r\n" + extra +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    std::string authorised(const std::string& body, const std::string& extra = "") const {
        return post(host(), body, "Authorization: Bearer " + token + "\r\n" + extra);
    }

    fs::path folder;
    std::shared_ptr<CountingApplication> application = std::make_shared<CountingApplication>();
    std::shared_ptr<BodyGate> body_gate = std::make_shared<BodyGate>();
    std::unique_ptr<EndpointRegistration> registration;
    std::uint16_t port = 0;
};

TEST_F(Endpoint, RefusedRequestsReachNothing) {
    const std::string p = std::to_string(port);
    const std::string other = std::to_string(port == 65535 ? 1 : port + 1);
    struct Row {
        std::string name;
        std::string request;
        int status;
    };
    const std::string bearer = "Authorization: Bearer " + token + "\r\n";
    const std::vector<Row> rows = {
        {"wrong token",
         post(host(), init, "Authorization: Bearer " + std::string(32, 'f') + "\r\n"), 401},
        {"missing token", post(host(), init), 401},
        {"tab after Bearer", post(host(), init, "Authorization: Bearer\t" + token + "\r\n"), 401},
        {"two spaces", post(host(), init, "Authorization: Bearer  " + token + "\r\n"), 401},
        {"other scheme", post(host(), init, "Authorization: Basic " + token + "\r\n"), 401},
        {"LAN origin", post(host(), init, bearer + "Origin: http://192.168.1.5\r\n"), 403},
        {"null origin", post(host(), init, bearer + "Origin: null\r\n"), 403},
        {"file origin", post(host(), init, bearer + "Origin: file:///x\r\n"), 403},
        {"rebinding host", post("evil.example:" + p, init, bearer), 403},
        {"host without port", post("localhost", init, bearer), 403},
        {"other port", post("localhost:" + other, init, bearer), 403},
        {"no host", "POST /mcp HTTP/1.0\r\n" + bearer + "Content-Length: 2\r\n\r\n{}", 403},
        {"trailing slash", post(host(), init, bearer, "/mcp/"), 404},
        {"capitals", post(host(), init, bearer, "/MCP"), 404},
        {"GET elsewhere without token", "GET /x HTTP/1.1\r\nHost: " + host() + "\r\n\r\n", 404},
        {"GET without token", "GET /mcp HTTP/1.1\r\nHost: " + host() + "\r\n\r\n", 401},
        {"GET", "GET /mcp HTTP/1.1\r\nHost: " + host() + "\r\n" + bearer + "\r\n", 405},
        {"DELETE", "DELETE /mcp HTTP/1.1\r\nHost: " + host() + "\r\n" + bearer + "\r\n", 405},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RawReply reply = exchange(row.request);
        ASSERT_TRUE(reply.answered);
        EXPECT_EQ(reply.status, row.status);
        // A JSON-RPC error that opens with the status's name.
        const auto body = json::parse(reply.body);
        ASSERT_TRUE(body) << reply.body;
        const json::Value* message = body->at_pointer("/error/message");
        ASSERT_TRUE(message != nullptr && message->is_string()) << reply.body;
        const std::map<int, std::string> opening = {{401, "Unauthorized: "},
                                                    {403, "Forbidden: "},
                                                    {404, "Not found: "},
                                                    {405, "Method not allowed: "}};
        EXPECT_TRUE(message->as_string().starts_with(opening.at(row.status))) << reply.body;
        EXPECT_EQ(body->at_pointer("/error/code")->as_integer(), -32000);
        EXPECT_EQ(reply.header("WWW-Authenticate"),
                  row.status == 401 ? std::optional<std::string>("Bearer") : std::nullopt);
        EXPECT_EQ(reply.header("Content-Type"), "application/json");
        EXPECT_EQ(reply.header("Cache-Control"), "no-store");
        EXPECT_FALSE(reply.header("Access-Control-Allow-Origin"));
        EXPECT_EQ(reply.header("Allow").has_value(), row.status == 405);
        if (row.status == 405) {
            EXPECT_EQ(reply.header("Allow"), "POST, OPTIONS");
        }
    }
    EXPECT_EQ(application->calls, 0);
}

TEST_F(Endpoint, AcceptedSpellingsOfHostTokenAndOrigin) {
    const std::string p = std::to_string(port);
    struct Row {
        std::string name;
        std::string request;
    };
    const std::vector<Row> rows = {
        {"lower-case bearer", post(host(), init, "Authorization: bearer " + token + "\r\n")},
        {"capital LOCALHOST",
         post("LOCALHOST:" + p, init, "Authorization: Bearer " + token + "\r\n")},
        {"IPv6 loopback", post("[::1]:" + p, init, "Authorization: Bearer " + token + "\r\n")},
        {"plus port", post("localhost:+" + p, init, "Authorization: Bearer " + token + "\r\n")},
        {"query", post(host(), init, "Authorization: Bearer " + token + "\r\n", "/mcp?x=1")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RawReply reply = exchange(row.request);
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find("ran get_selection"), std::string::npos) << reply.body;
    }
    EXPECT_EQ(application->calls, static_cast<int>(rows.size()));
}

TEST_F(Endpoint, CorsAnswersEchoAcceptableOrigins) {
    const std::string origin = "http://localhost:3000";
    const RawReply preflight =
        exchange("OPTIONS /mcp HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: " + origin + "\r\n\r\n");
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.body, "");
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(preflight.header("Vary"), "Origin");
    EXPECT_EQ(preflight.header("Access-Control-Allow-Methods"), "POST, OPTIONS");
    EXPECT_EQ(preflight.header("Access-Control-Allow-Headers"),
              "Content-Type, Authorization, Accept, MCP-Protocol-Version, Mcp-Session-Id");

    const RawReply lan = exchange("OPTIONS /mcp HTTP/1.1\r\nHost: " + host() +
                                  "\r\nOrigin: http://192.168.1.5:3000\r\n\r\n");
    EXPECT_EQ(lan.status, 403);
    EXPECT_FALSE(lan.header("Access-Control-Allow-Origin"));

    // An acceptable origin is echoed whatever the status, verbatim.
    const RawReply refused = exchange(post(host(), init, "Origin: HTTPS://[0:0::1]:9\r\n"));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), "HTTPS://[0:0::1]:9");
    const RawReply plain = exchange(authorised(init));
    EXPECT_FALSE(plain.header("Access-Control-Allow-Origin"));
    EXPECT_FALSE(plain.header("Vary"));
}

TEST_F(Endpoint, ReplyStatusesAndForms) {
    const std::string parse_error =
        R"({"error":{"code":-32700,"message":"Parse error: the body is not JSON"},"id":null,"jsonrpc":"2.0"})";
    const std::string note = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
    const std::string call_null_id =
        R"({"jsonrpc":"2.0","id":null,"method":"tools/call","params":{"name":"undo","arguments":{}}})";
    const std::string events = "Accept: application/json, text/event-stream;q=0.5\r\n";
    struct Row {
        std::string name;
        std::string body;
        std::string extra;
        int status;
        std::string content_type;
        std::string expected_body; // empty: only the status and type are checked
    };
    const std::vector<Row> rows = {
        {"lone brace", "{", "", 400, "application/json", parse_error},
        {"empty batch", "[]", "", 400, "application/json", ""},
        {"notification", note, events, 202, "application/json", ""},
        {"batch of notifications", "[" + note + "," + note + "]", "", 202, "application/json", ""},
        {"null id", call_null_id, "", 200, "application/json", ""},
        {"event stream", init, events, 200, "text/event-stream", ""},
        {"event stream refused on 400", R"({"jsonrpc":"2.0","method":7})", events, 400,
         "application/json", ""},
        {"batch with one call", "[" + init + "," + note + "]", events, 200, "text/event-stream",
         ""},
        {"number", "7", "", 400, "application/json", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RawReply reply = exchange(authorised(row.body, row.extra));
        EXPECT_EQ(reply.status, row.status) << reply.body;
        EXPECT_EQ(reply.header("Content-Type"), row.content_type);
        EXPECT_FALSE(reply.header("Mcp-Session-Id"));
        if (!row.expected_body.empty()) {
            EXPECT_EQ(reply.body, row.expected_body);
        }
        if (row.status == 202) {
            EXPECT_EQ(reply.body, "");
        }
        if (row.content_type == "text/event-stream") {
            EXPECT_TRUE(reply.body.starts_with("event: message\ndata: ")) << reply.body;
            const std::string data = reply.body.substr(21, reply.body.size() - 23);
            EXPECT_TRUE(json::parse(data)) << data;
            EXPECT_TRUE(reply.body.ends_with("\n\n"));
        }
    }
    // The dispatcher's own text for an empty batch.
    const RawReply empty = exchange(authorised("[]"));
    EXPECT_NE(empty.body.find("-32600"), std::string::npos) << empty.body;
    EXPECT_EQ(empty.body.find("data"), std::string::npos);
}

TEST_F(Endpoint, BodiesAboveSixteenMebibytesAreRefused) {
    const std::string too_large =
        R"({"error":{"code":-32600,"message":"The request body is larger than 16 MiB"},"id":null,"jsonrpc":"2.0"})";
    {
        RawConnection connection(port);
        connection.send("POST /mcp HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " +
                        token + "\r\nContent-Length: 16777217\r\n\r\n");
        const RawReply reply = connection.receive();
        EXPECT_EQ(reply.status, 413);
        EXPECT_EQ(reply.body, too_large);
    }
    {
        RawConnection connection(port);
        connection.send("POST /mcp HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " +
                        token + "\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string chunk(1 << 20, ' ');
        char size_line[32];
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
        for (int i = 0; i < 17; ++i)
            if (!connection.send(size_line + chunk + "\r\n"))
                break;
        connection.send("0\r\n\r\n");
        const RawReply reply = connection.receive();
        EXPECT_EQ(reply.status, 413);
        EXPECT_EQ(reply.body, too_large);
    }
    // Exactly 16 MiB is read: white space around a call is still JSON.
    std::string body = init;
    body.resize(16'777'216, ' ');
    const RawReply reply = exchange(authorised(body));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(application->calls, 1);
}

TEST_F(Endpoint, ABrokenBodyIsRefusedWithTheReason) {
    RawConnection connection(port);
    connection.send("POST /mcp HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " + token +
                    "\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n");
    const RawReply reply = connection.receive();
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"error":{"code":-32000,"message":"Bad request: the body could not )"
                          R"(be read: Error while decoding chunks"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(application->calls, 0);
}

TEST_F(Endpoint, StalledBodyHoldsTheEndpointOnlyForTheBodyWait) {
    body_gate->arm();
    // A chunked body, which the server leaves to us to read (small counted
    // bodies it reads itself before handing the request out).
    RawConnection stalled(port);
    stalled.send("POST /mcp HTTP/1.1\r\nHost: " + host() + "\r\nAuthorization: Bearer " + token +
                 "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{");
    ASSERT_TRUE(eventually([&] { return body_gate->is_waiting(); }));
    RawConnection next(port);
    next.send(authorised(init));
    // The stalled request holds the loop for the body wait: nothing else is
    // dispatched until it ends, and then the next request is served.
    EXPECT_EQ(application->calls, 0);
    body_gate->end_wait();
    const RawReply served = next.receive();
    EXPECT_EQ(served.status, 200);
    // The stalled request got no answer from the endpoint.
    auto late = stalled.receive(std::chrono::milliseconds(300));
    EXPECT_FALSE(late.answered) << late.head << late.body;
    EXPECT_EQ(application->calls, 1);
}

TEST(TokenMatch, EqualLengthAndBytesOnly) {
    EXPECT_TRUE(token_matches("abc", "abc"));
    EXPECT_FALSE(token_matches("abd", "abc"));
    EXPECT_FALSE(token_matches("abcd", "abc"));
    EXPECT_FALSE(token_matches("", ""));
}

} // namespace
} // namespace kesmo::mcp

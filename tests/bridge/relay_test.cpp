// Relaying to a running application: the handshake, the session, the
// serialised tool calls and the replies the bridge adds.

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge_fixture.hpp"

namespace kesmo::bridge::testing {
namespace {

const std::string app_initialize =
    R"({"protocolVersion":"2025-03-26","capabilities":{"tools":{"listChanged":false}},)"
    R"("serverInfo":{"name":"kesmo-studio","version":"4.1.0"},"instructions":"Use the tools."})";

std::vector<std::string> methodsOf(const std::vector<FakeRequest>& requests) {
    std::vector<std::string> methods;
    for (const FakeRequest& one : requests)
        methods.push_back(one.http_method + " " + one.rpc_method);
    return methods;
}

TEST_F(BridgeTest, InitializeHandshakesInTheClientsNameAndRelaysInOrder) {
    FakeEndpoint app;
    app.setInitialize(app_initialize);
    app.setTools(R"([{"name":"list_scenes","inputSchema":{"type":"object"}}])");
    startWith(app, true, "Snapshot {snapshotVersion}, app {appVersion}.");

    const std::string params = R"({"protocolVersion":"2025-06-18","clientInfo":{"name":"t"}})";
    EXPECT_EQ(bridge.request(request("1", "initialize", params)),
              resultLine("1", R"({"protocolVersion":"2025-03-26","capabilities":{"tools":)"
                              R"({"listChanged":true}},"serverInfo":{"name":"kesmo-studio",)"
                              R"("version":"4.1.0"},"instructions":"Use the tools.\n\n)"
                              R"(Snapshot 4.0.0, app 4.1.0."})"));
    bridge.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(
        bridge.request(request("2", "tools/list")),
        appResult("2", R"({"tools":[{"name":"list_scenes","inputSchema":{"type":"object"}}]})"));

    // Three tool calls at once run one after the other, in arrival order.
    bridge.send(toolCall("11"));
    bridge.send(toolCall("12"));
    bridge.send(toolCall("13"));
    std::set<std::string> replies;
    for (int i = 0; i < 3; ++i)
        replies.insert(bridge.readLine().value_or("none"));
    const std::string done =
        R"({"content":[{"text":"list_scenes done","type":"text"}],"isError":false})";
    EXPECT_EQ(replies, (std::set<std::string>{appResult("11", done), appResult("12", done),
                                              appResult("13", done)}));
    std::vector<std::string> calls;
    for (const std::string& entry : app.log()) {
        if (entry.find("tools/call") != std::string::npos)
            calls.push_back(entry);
    }
    EXPECT_EQ(calls,
              (std::vector<std::string>{"> tools/call 11", "< tools/call 11", "> tools/call 12",
                                        "< tools/call 12", "> tools/call 13", "< tools/call 13"}));
    finish();

    std::vector<FakeRequest> seen = app.requests();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].body,
              R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":)" + params + "}");
    EXPECT_EQ(seen[1].body, R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    // The client's own notifications/initialized is not relayed, and no
    // session id was given, so nothing is deleted at the end.
    EXPECT_EQ(methodsOf(seen),
              (std::vector<std::string>{"POST initialize", "POST notifications/initialized",
                                        "POST tools/list", "POST tools/call", "POST tools/call",
                                        "POST tools/call"}));
    EXPECT_EQ(app.unauthorized(), 0);
    EXPECT_EQ(seen[2].headers["accept"], "application/json, text/event-stream");
    EXPECT_EQ(seen[2].headers.count("mcp-session-id"), 0u);
}

struct InitializeCase {
    const char* name;
    std::string app_result;
    std::string reply_result;
};

TEST(BridgeInitialize, TheReplyIsBuiltFromTheApplicationsResult) {
    const std::string notice = "Snapshot {snapshotVersion}, app {appVersion}.";
    const std::vector<InitializeCase> cases = {
        {"capabilities not an object", R"({"capabilities":"all","serverInfo":{"version":"4.0.0"}})",
         R"({"capabilities":{"tools":{"listChanged":true}},"serverInfo":{"version":"4.0.0"}})"},
        {"no instructions, other version", R"({"serverInfo":{"version":"5.0"}})",
         R"({"serverInfo":{"version":"5.0"},"capabilities":{"tools":{"listChanged":true}},)"
         R"("instructions":"Snapshot 4.0.0, app 5.0."})"},
        {"same version", R"({"serverInfo":{"version":"4.0.0"},"instructions":"Hi"})",
         R"({"serverInfo":{"version":"4.0.0"},"instructions":"Hi","capabilities":{"tools":{"listChanged":true}}})"},
        {"no version",
         R"({"capabilities":{"tools":{"listChanged":false},"x":1},"instructions":"Hi"})",
         R"({"capabilities":{"tools":{"listChanged":true},"x":1},"instructions":"Hi"})"},
    };
    for (const InitializeCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        BridgeProcess bridge(dir.path());
        FakeEndpoint app;
        app.setInitialize(row.app_result);
        bridge.writeDefaultFiles(true, notice);
        app.writeRecord(bridge.discoveryPath());
        bridge.start();
        EXPECT_EQ(bridge.request(request("1", "initialize")), resultLine("1", row.reply_result));
        bridge.closeInput();
        EXPECT_EQ(bridge.waitExit(2s), std::optional<int>(0));
    }
}

TEST_F(BridgeTest, WrongTokenIsRefusedAndTheBridgeAnswersOffline) {
    FakeEndpoint app("ffffffffffffffffffffffffffffffff");
    FakeEndpoint other; // a record carrying another token
    bridge.writeDefaultFiles();
    writeFile(bridge.discoveryPath(), R"({"authToken":")" + other.token() +
                                          R"(","url":"http://127.0.0.1:)" +
                                          std::to_string(app.port()) + R"(/mcp"})");
    bridge.start();
    EXPECT_EQ(bridge.request(request("1", "resources/read")),
              errorLine("1", -32000,
                        R"("Kesmo Studio is not running. Open \"Kesmo Studio\" and retry.")"));
    EXPECT_EQ(app.unauthorized(), 1);
    EXPECT_TRUE(app.requests().empty());
    finish();
}

TEST_F(BridgeTest, BatchesAreRelayedAsOneLine) {
    FakeEndpoint app;
    startWith(app);
    std::string batch = "[" + request("1", "ping") + "," + request("2", "tools/list") +
                        R"(,{"jsonrpc":"2.0","method":"notifications/progress"}])";
    EXPECT_EQ(bridge.request(batch),
              "[" + appResult("1", "{}") + "," +
                  appResult("2", R"({"tools":)" + std::string(snapshot_tools) + "}") + "]");

    // A batch holding a tool call goes through the tool-call queue whole.
    std::string with_call = "[" + toolCall("3") + "," + request("4", "ping") + "]";
    EXPECT_EQ(
        bridge.request(with_call),
        "[" +
            appResult(
                "3", R"({"content":[{"text":"list_scenes done","type":"text"}],"isError":false})") +
            "," + appResult("4", "{}") + "]");
    // An initialize inside a batch goes to the application like the rest.
    EXPECT_EQ(bridge.request("[" + request("5", "initialize") + "]"),
              "[" + appResult("5", snapshot_initialize) + "]");
    finish();
    EXPECT_EQ(app.count("initialize"), 1u); // the handshake only
    std::size_t batches = 0;
    for (const FakeRequest& seen : app.requests())
        batches += seen.body == batch || seen.body == with_call;
    EXPECT_EQ(batches, 2u);
}

struct ErrorCase {
    const char* name;
    std::string line;
    std::string reply;
};

TEST_F(BridgeTest, TheApplicationsOwnErrorsPassThrough) {
    FakeEndpoint app;
    startWith(app);
    const std::vector<ErrorCase> cases = {
        {"-32601", request("1", "prompts/list"), appError("1", -32601, "Method not found")},
        {"-32602 arguments", request("2", "tools/call", R"({"name":"undo","arguments":[]})"),
         appError("2", -32602, "arguments must be an object")},
        {"-32602 unknown tool", toolCall("3", "fly"), appError("3", -32602, "Unknown tool: fly")},
        {"-32700 from the app while it runs", "hello",
         appError("null", -32700, "Parse error: the body is not JSON")},
        {"-32600 from the app", R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
         appError("null", -32600, "Invalid request ID")},
    };
    for (const ErrorCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bridge.request(row.line), row.reply);
    }
    finish();
}

struct FailureCase {
    const char* name;
    std::string method; // the JSON-RPC method whose answer is replaced
    FakeReply answer;
    std::string line;
    std::string reply;
    std::string diagnostic; // expected on standard error, when not empty
};

const std::string offline_call =
    R"({"isError":true,"content":[{"type":"text","text":"Kesmo Studio is not running. Open \"Kesmo Studio\" and retry."}]})";

TEST(BridgeRelayFailures, RepliesTheApplicationDidNotMake) {
    const std::vector<FailureCase> cases = {
        {"202 without a body", "ping", FakeReply{202, "application/json", ""}, request("1", "ping"),
         errorLine("1", -32603, R"("The app sent no JSON-RPC reply")"), ""},
        {"garbage body", "tools/list", FakeReply{200, "application/json", "<html>oops"},
         request("2", "tools/list"), errorLine("2", -32603, R"("The app sent no JSON-RPC reply")"),
         ""},
        {"event stream without data", "tools/list",
         FakeReply{200, "text/event-stream", "event: message\n\n: comment\n\n"},
         request("2", "tools/list"), errorLine("2", -32603, R"("The app sent no JSON-RPC reply")"),
         ""},
        {"object without jsonrpc", "ping",
         FakeReply{200, "application/json", R"({"id":3,"result":{}})"}, request("3", "ping"),
         errorLine("3", -32603, R"("The app sent no JSON-RPC reply")"), ""},
        {"HTTP 500 without JSON-RPC", "tools/list", FakeReply{500, "text/plain", "boom"},
         request("4", "tools/list"),
         errorLine("4", -32603, R"x("The app rejected the request (HTTP 500)")x"),
         "The app rejected the request (HTTP 500)"},
        {"error with a null id takes the request's", "ping",
         FakeReply{400, "application/json",
                   R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"bad"}})"},
         request(R"("p")", "ping"),
         R"({"jsonrpc":"2.0","id":"p","error":{"code":-32600,"message":"bad"}})", ""},
        {"JSON body over several lines", "ping",
         FakeReply{200, "application/json", "{\"jsonrpc\":\"2.0\",\r\n\"id\":5,\n\"result\":{}}"},
         request("5", "ping"), R"({"jsonrpc":"2.0",  "id":5, "result":{}})", ""},
        {"two data lines make one message", "ping",
         FakeReply{200, "text/event-stream",
                   "event: message\r\ndata: {\"jsonrpc\":\"2.0\",\r\ndata: "
                   "\"id\":6,\"result\":{}}\r\n\r\n"},
         request("6", "ping"), R"({"jsonrpc":"2.0", "id":6,"result":{}})", ""},
        {"connection dropped after the request", "tools/call", FakeReply::dropped(), toolCall("7"),
         resultLine("7", offline_call), "The connection to the app was lost"},
        {"handshake answered with garbage", "initialize",
         FakeReply{200, "application/json", "not json"}, toolCall("8"),
         resultLine("8", offline_call), "The app is not available"},
        {"handshake answered 500", "initialize", FakeReply{500, "application/json", ""},
         request("9", "tools/list"),
         resultLine("9", std::string(R"({"tools":)") + std::string(snapshot_tools) + "}"),
         "The app is not available"},
    };
    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        BridgeProcess bridge(dir.path());
        FakeEndpoint app;
        app.setHook([&row](const FakeRequest& request) -> std::optional<FakeReply> {
            if (request.rpc_method == row.method)
                return row.answer;
            return std::nullopt;
        });
        bridge.writeDefaultFiles();
        app.writeRecord(bridge.discoveryPath());
        bridge.start();
        EXPECT_EQ(bridge.request(row.line), row.reply);
        bridge.closeInput();
        EXPECT_EQ(bridge.waitExit(2s), std::optional<int>(0));
        if (!row.diagnostic.empty()) {
            EXPECT_NE(bridge.errorOutput().find(row.diagnostic + "\n"), std::string::npos)
                << bridge.errorOutput();
        }
    }
}

TEST_F(BridgeTest, LostConnectionEndsTheSessionAndTheNextLineHandshakesAgain) {
    FakeEndpoint app;
    std::atomic<bool> dropped = false;
    app.setHook([&dropped](const FakeRequest& request) -> std::optional<FakeReply> {
        if (request.rpc_method == "tools/call" && !dropped.exchange(true))
            return FakeReply::dropped();
        return std::nullopt;
    });
    startWith(app);
    EXPECT_EQ(bridge.request(toolCall("1")), resultLine("1", offline_call));
    EXPECT_EQ(
        bridge.request(toolCall("2")),
        appResult("2",
                  R"({"content":[{"text":"list_scenes done","type":"text"}],"isError":false})"));
    finish();
    EXPECT_EQ(app.count("initialize"), 2u);
    EXPECT_EQ(app.count("tools/call"), 2u); // the lost call is not sent again
}

struct ToolsCase {
    const char* name;
    std::string app_tools;
    bool announced;
};

TEST(BridgeToolChanges, ANewSessionAnnouncesToolsThatDifferFromTheSnapshot) {
    const std::vector<ToolsCase> cases = {
        {"same tools", std::string(snapshot_tools), false},
        {"members in another order",
         R"([{"description":"List the scenes","name":"list_scenes","inputSchema":{"properties":{},"type":"object"}},)"
         R"({"name":"undo","inputSchema":{"type":"object","properties":{}},"description":"Undo the last edit"}])",
         false},
        {"tools in another order",
         R"([{"name":"undo","description":"Undo the last edit","inputSchema":{"type":"object","properties":{}}},)"
         R"({"name":"list_scenes","description":"List the scenes","inputSchema":{"type":"object","properties":{}}}])",
         true},
        {"one tool more",
         std::string(snapshot_tools)
             .insert(1, R"({"name":"redo","inputSchema":{"type":"object"}},)"),
         true},
    };
    for (const ToolsCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        BridgeProcess bridge(dir.path());
        FakeEndpoint app;
        app.setTools(row.app_tools);
        bridge.writeDefaultFiles();
        app.writeRecord(bridge.discoveryPath());
        bridge.start();
        // Without a client initialize, the first relayed line makes the
        // session; the notice comes before the line's reply.
        bridge.send(request("1", "ping"));
        if (row.announced) {
            EXPECT_EQ(bridge.readLine(),
                      R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
        }
        EXPECT_EQ(bridge.readLine(), appResult("1", "{}"));
        EXPECT_EQ(bridge.request(request("2", "ping")), appResult("2", "{}"));
        bridge.closeInput();
        EXPECT_EQ(bridge.waitExit(2s), std::optional<int>(0));
        EXPECT_EQ(app.count("tools/list"), 1u);
    }
}

TEST_F(BridgeTest, ARestartedApplicationIsFollowedWithTheClientsParameters) {
    FakeEndpoint first;
    startWith(first);
    const std::string params = R"({"protocolVersion":"2025-06-18","clientInfo":{"name":"t"}})";
    ASSERT_TRUE(bridge.request(request("1", "initialize", params)));
    EXPECT_EQ(bridge.request(request("2", "ping")), appResult("2", "{}"));

    FakeEndpoint second("0000aaaa1111bbbb2222cccc3333dddd");
    second.setTools(R"([{"name":"undo","inputSchema":{"type":"object"}}])");
    second.writeRecord(bridge.discoveryPath(), 5151);
    bridge.send(request("3", "ping"));
    EXPECT_EQ(bridge.readLine(),
              R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
    EXPECT_EQ(bridge.readLine(), appResult("3", "{}"));
    finish();

    EXPECT_EQ(first.count("ping"), 1u);
    std::vector<FakeRequest> seen = second.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].body,
              R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":)" + params + "}");
}

TEST_F(BridgeTest, AFailedHandshakeHoldsOffForTwoSeconds) {
    FakeEndpoint app;
    app.setHook([](const FakeRequest& request) -> std::optional<FakeReply> {
        if (request.rpc_method == "initialize")
            return FakeReply{500, "application/json", ""};
        return std::nullopt;
    });
    startWith(app);
    EXPECT_EQ(bridge.request(toolCall("1")), resultLine("1", offline_call));
    auto failed = std::chrono::steady_clock::now();
    EXPECT_EQ(bridge.request(toolCall("2")), resultLine("2", offline_call));
    EXPECT_EQ(app.count("initialize"), 1u);

    // The hold-off is a span of time, so the test lets it pass; then the
    // next line handshakes again.
    app.setHook(nullptr);
    std::this_thread::sleep_until(failed + 2100ms);
    EXPECT_EQ(
        bridge.request(toolCall("3")),
        appResult("3",
                  R"({"content":[{"text":"list_scenes done","type":"text"}],"isError":false})"));
    EXPECT_EQ(app.count("initialize"), 2u);
    finish();
}

TEST_F(BridgeTest, SessionIdIsSentAndTheSessionClosedAtTheEnd) {
    FakeEndpoint app;
    app.setSessionId("session-7");
    startWith(app);
    EXPECT_EQ(bridge.request(request("1", "ping")), appResult("1", "{}"));
    finish();
    std::vector<FakeRequest> seen = app.requests();
    ASSERT_EQ(methodsOf(seen),
              (std::vector<std::string>{"POST initialize", "POST notifications/initialized",
                                        "POST tools/list", "POST ping", "DELETE "}));
    EXPECT_EQ(seen[0].headers.count("mcp-session-id"), 0u);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].headers["mcp-session-id"], "session-7");
    EXPECT_TRUE(seen.back().body.empty());
}

TEST_F(BridgeTest, HugeLineIsAnsweredWithTheEndpointsSizeError) {
    FakeEndpoint app;
    startWith(app);
    std::string padding(17 * 1024 * 1024, 'x');
    bridge.send(request("1", "ping", R"({"pad":")" + padding + "\"}"));
    EXPECT_EQ(
        bridge.readLine(60s),
        R"({"error":{"code":-32600,"message":"The request body is larger than 16 MiB"},"id":1,"jsonrpc":"2.0"})");
    finish();
}

} // namespace
} // namespace kesmo::bridge::testing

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

// Version 4.1.0 differs from the snapshot's 4.0.0, and listChanged is false, so that both changes
// the bridge makes to the result become visible.
const std::string app_initialize =
    R"({"protocolVersion":"2025-03-26","capabilities":{"tools":{"listChanged":false}},)"
    R"("serverInfo":{"name":"kesmo-studio","version":"4.1.0"},"instructions":"Use the tools."})";

// Gives entries such as "POST ping". A request whose body names no method leaves the part after
// the space empty, as in "DELETE ".
std::vector<std::string> methods_of(const std::vector<FakeRequest>& requests) {
    std::vector<std::string> methods;
    for (const FakeRequest& one : requests)
        methods.push_back(one.http_method + " " + one.rpc_method);
    return methods;
}

TEST_F(BridgeTest, InitializeHandshakesInTheClientsNameAndRelaysInOrder) {
    FakeEndpoint app;
    app.set_initialize(app_initialize);
    app.set_tools(R"([{"name":"list_scenes","inputSchema":{"type":"object"}}])");
    start_with(app, true, "Snapshot {snapshotVersion}, app {appVersion}.");

    const std::string params = R"({"protocolVersion":"2025-06-18","clientInfo":{"name":"t"}})";
    // Three things differ from what the application sent: listChanged has become true, the notice
    // follows the instructions after a blank line, and its placeholders are filled with both
    // versions. The protocol version stays the application's, not the one the client asked for.
    EXPECT_EQ(bridge.request(request("1", "initialize", params)),
              result_line("1", R"({"protocolVersion":"2025-03-26","capabilities":{"tools":)"
                               R"({"listChanged":true}},"serverInfo":{"name":"kesmo-studio",)"
                               R"("version":"4.1.0"},"instructions":"Use the tools.\n\n)"
                               R"(Snapshot 4.0.0, app 4.1.0."})"));
    bridge.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(
        bridge.request(request("2", "tools/list")),
        app_result("2", R"({"tools":[{"name":"list_scenes","inputSchema":{"type":"object"}}]})"));

    // Three tool calls at once run one after the other, in arrival order.
    bridge.send(tool_call("11"));
    bridge.send(tool_call("12"));
    bridge.send(tool_call("13"));
    // A set leaves the order of the three replies open; the order of the calls themselves is
    // checked on the endpoint's log.
    std::set<std::string> replies;
    // A read that yields no line puts "none" into the set, so a missing reply shows up as a
    // mismatch.
    for (int i = 0; i < 3; ++i)
        replies.insert(bridge.read_line().value_or("none"));
    const std::string done =
        R"({"content":[{"text":"list_scenes done","type":"text"}],"isError":false})";
    EXPECT_EQ(replies, (std::set<std::string>{app_result("11", done), app_result("12", done),
                                              app_result("13", done)}));
    std::vector<std::string> calls;
    for (const std::string& entry : app.log()) {
        if (entry.find("tools/call") != std::string::npos)
            calls.push_back(entry);
    }
    // Strict alternation proves that the calls do not overlap: if the second were sent before the
    // first was answered, "> tools/call 12" would come ahead of "< tools/call 11".
    EXPECT_EQ(calls,
              (std::vector<std::string>{"> tools/call 11", "< tools/call 11", "> tools/call 12",
                                        "< tools/call 12", "> tools/call 13", "< tools/call 13"}));
    // The bridge is finished before the requests are fetched, so that anything it sends while
    // closing would be in the list.
    finish();

    std::vector<FakeRequest> seen = app.requests();
    ASSERT_GE(seen.size(), 2u);
    // The handshake is the bridge's own request under id 0, not the client's line with id 1, but
    // it carries the client's params unchanged.
    EXPECT_EQ(seen[0].body,
              R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":)" + params + "}");
    EXPECT_EQ(seen[1].body, R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    // The client's own notifications/initialized is not relayed, and no
    // session id was given, so nothing is deleted at the end.
    EXPECT_EQ(methods_of(seen),
              (std::vector<std::string>{"POST initialize", "POST notifications/initialized",
                                        "POST tools/list", "POST tools/call", "POST tools/call",
                                        "POST tools/call"}));
    EXPECT_EQ(app.unauthorized(), 0);
    EXPECT_EQ(seen[2].headers["accept"], "application/json, text/event-stream");
    // Without a session id the header is left out altogether, not sent empty.
    EXPECT_EQ(seen[2].headers.count("mcp-session-id"), 0u);
}

// Both results are the bare JSON value of "result"; the test wraps the expected one into a reply
// line.
struct InitializeCase {
    const char* name;
    std::string app_result;
    std::string reply_result;
};

TEST(BridgeInitialize, TheReplyIsBuiltFromTheApplicationsResult) {
    const std::string notice = "Snapshot {snapshotVersion}, app {appVersion}.";
    // Members the application sent keep their place, and those the bridge adds go to the end.
    // Capabilities that are not an object are replaced, while an object keeps its other members,
    // such as "x". The notice appears only when the application names a version other than 4.0.0:
    // "5.0" brings it in, and with no instructions to follow it stands alone, without a leading
    // blank line. An equal or missing version adds nothing.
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
        // Locals are destroyed in reverse order, so the directory outlives the process that works
        // in it. Each row gets a new process, because an earlier handshake would carry over.
        TempDir dir;
        BridgeProcess bridge(dir.path());
        FakeEndpoint app;
        app.set_initialize(row.app_result);
        bridge.write_default_files(true, notice);
        // The record is written before the start so that the first line already finds the
        // application.
        app.write_record(bridge.discovery_path());
        bridge.start();
        EXPECT_EQ(bridge.request(request("1", "initialize")), result_line("1", row.reply_result));
        bridge.close_input();
        // The end of input is a normal way to stop, hence exit code 0. The optional lets a process
        // that is still running differ from any exit code.
        EXPECT_EQ(bridge.wait_exit(2s), std::optional<int>(0));
    }
}

TEST_F(BridgeTest, WrongTokenIsRefusedAndTheBridgeAnswersOffline) {
    FakeEndpoint app("ffffffffffffffffffffffffffffffff");
    FakeEndpoint other; // a record carrying another token
    bridge.write_default_files();
    // The record is put together by hand because write_record() would name the endpoint's own,
    // matching token. This one pairs the port of one endpoint with the token of the other.
    write_file(bridge.discovery_path(), R"({"authToken":")" + other.token() +
                                            R"(","url":"http://127.0.0.1:)" +
                                            std::to_string(app.port()) + R"(/mcp"})");
    bridge.start();
    EXPECT_EQ(bridge.request(request("1", "resources/read")),
              error_line("1", -32000,
                         R"("Kesmo Studio is not running. Open \"Kesmo Studio\" and retry.")"));
    // Exactly one refused request: the bridge does not try the same token again for this line.
    EXPECT_EQ(app.unauthorized(), 1);
    // Only requests that pass the token check are recorded, so an empty list means nothing else
    // got through.
    EXPECT_TRUE(app.requests().empty());
    finish();
}

TEST_F(BridgeTest, BatchesAreRelayedAsOneLine) {
    FakeEndpoint app;
    start_with(app);
    // Two requests and a notification go in, and two results come back, since a notification has
    // no reply.
    std::string batch = "[" + request("1", "ping") + "," + request("2", "tools/list") +
                        R"(,{"jsonrpc":"2.0","method":"notifications/progress"}])";
    EXPECT_EQ(bridge.request(batch),
              "[" + app_result("1", "{}") + "," +
                  app_result("2", R"({"tools":)" + std::string(snapshot_tools) + "}") + "]");

    // A batch holding a tool call goes through the tool-call queue whole.
    std::string with_call = "[" + tool_call("3") + "," + request("4", "ping") + "]";
    EXPECT_EQ(
        bridge.request(with_call),
        "[" +
            app_result(
                "3", R"({"content":[{"text":"list_scenes done","type":"text"}],"isError":false})") +
            "," + app_result("4", "{}") + "]");
    // An initialize inside a batch goes to the application like the rest.
    EXPECT_EQ(bridge.request("[" + request("5", "initialize") + "]"),
              "[" + app_result("5", snapshot_initialize) + "]");
    finish();
    // The endpoint fills rpc_method only for bodies that are objects, so the initialize inside the
    // batch does not count here.
    EXPECT_EQ(app.count("initialize"), 1u); // the handshake only
    std::size_t batches = 0;
    // Comparing whole bodies shows that each batch arrived unchanged in a single request. The
    // third batch, holding the initialize, matches neither text, which leaves two.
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
    start_with(app);
    // These replies differ from the ones the bridge makes when it is alone. "prompts/list" gets
    // -32601 here but -32000 offline, and "hello" gets the endpoint's wording of the parse error,
    // which shows that even a line that is not JSON is passed on while the application runs.
    const std::vector<ErrorCase> cases = {
        {"-32601", request("1", "prompts/list"), app_error("1", -32601, "Method not found")},
        {"-32602 arguments", request("2", "tools/call", R"({"name":"undo","arguments":[]})"),
         app_error("2", -32602, "arguments must be an object")},
        {"-32602 unknown tool", tool_call("3", "fly"), app_error("3", -32602, "Unknown tool: fly")},
        {"-32700 from the app while it runs", "hello",
         app_error("null", -32700, "Parse error: the body is not JSON")},
        {"-32600 from the app", R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
         app_error("null", -32600, "Invalid request ID")},
    };
    // The rows share one bridge and one endpoint, so an error reply must leave the relay usable
    // for the next row.
    for (const ErrorCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bridge.request(row.line), row.reply);
    }
    finish();
}

// A row replaces the answer to one method and states what the client must see instead. The method
// need not be that of the client's line: the handshake rows replace "initialize" while the client
// sends something else.
struct FailureCase {
    const char* name;
    std::string method; // the JSON-RPC method whose answer is replaced
    FakeReply answer;
    std::string line;
    std::string reply;
    std::string diagnostic; // expected on standard error, when not empty
};

// A tool call that cannot be served gets a result marked isError, not a JSON-RPC error, so this is
// the value of "result".
const std::string offline_call =
    R"({"isError":true,"content":[{"type":"text","text":"Kesmo Studio is not running. Open \"Kesmo Studio\" and retry."}]})";

TEST(BridgeRelayFailures, RepliesTheApplicationDidNotMake) {
    // In the row with several lines each \r and each \n becomes one space, so \r\n leaves two and
    // \n one. In an event stream \r\n merely ends a data line, and the two lines are joined by a
    // single space. An error with a null id gets the request's id "p" in its place, with the rest
    // of the text untouched. The HTTP 500 row uses the raw string delimiter x because its text
    // contains a parenthesis followed by a quote, which would end a plain raw literal early.
    const std::vector<FailureCase> cases = {
        {"202 without a body", "ping", FakeReply{202, "application/json", ""}, request("1", "ping"),
         error_line("1", -32603, R"("The app sent no JSON-RPC reply")"), ""},
        {"garbage body", "tools/list", FakeReply{200, "application/json", "<html>oops"},
         request("2", "tools/list"), error_line("2", -32603, R"("The app sent no JSON-RPC reply")"),
         ""},
        {"event stream without data", "tools/list",
         FakeReply{200, "text/event-stream", "event: message\n\n: comment\n\n"},
         request("2", "tools/list"), error_line("2", -32603, R"("The app sent no JSON-RPC reply")"),
         ""},
        {"object without jsonrpc", "ping",
         FakeReply{200, "application/json", R"({"id":3,"result":{}})"}, request("3", "ping"),
         error_line("3", -32603, R"("The app sent no JSON-RPC reply")"), ""},
        {"HTTP 500 without JSON-RPC", "tools/list", FakeReply{500, "text/plain", "boom"},
         request("4", "tools/list"),
         error_line("4", -32603, R"x("The app rejected the request (HTTP 500)")x"),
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
        {"connection dropped after the request", "tools/call", FakeReply::dropped(), tool_call("7"),
         result_line("7", offline_call), "The connection to the app was lost"},
        {"handshake answered with garbage", "initialize",
         FakeReply{200, "application/json", "not json"}, tool_call("8"),
         result_line("8", offline_call), "The app is not available"},
        {"handshake answered 500", "initialize", FakeReply{500, "application/json", ""},
         request("9", "tools/list"),
         result_line("9", std::string(R"({"tools":)") + std::string(snapshot_tools) + "}"),
         "The app is not available"},
    };
    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        BridgeProcess bridge(dir.path());
        FakeEndpoint app;
        // Returning nullopt leaves the other methods to the endpoint, so the handshake succeeds
        // unless the row replaces "initialize" itself. The replacement applies to every request of
        // the method, including any the bridge sends on its own account.
        app.set_hook([&row](const FakeRequest& request) -> std::optional<FakeReply> {
            if (request.rpc_method == row.method)
                return row.answer;
            return std::nullopt;
        });
        bridge.write_default_files();
        app.write_record(bridge.discovery_path());
        bridge.start();
        EXPECT_EQ(bridge.request(row.line), row.reply);
        bridge.close_input();
        // A failed exchange is reported to the client and on standard error, but does not change
        // the exit code.
        EXPECT_EQ(bridge.wait_exit(2s), std::optional<int>(0));
        // Standard error is read after the process has ended, so no later output can be missed.
        // The added line feed requires the diagnostic to finish its line, without anything after
        // it. Rows with an empty diagnostic do not look at the output.
        if (!row.diagnostic.empty()) {
            EXPECT_NE(bridge.error_output().find(row.diagnostic + "\n"), std::string::npos)
                << bridge.error_output();
        }
    }
}

TEST_F(BridgeTest, LostConnectionEndsTheSessionAndTheNextLineHandshakesAgain) {
    FakeEndpoint app;
    // The flag is atomic because the endpoint serves its connections on threads of their own, and
    // the hook runs there.
    std::atomic<bool> dropped = false;
    app.set_hook([&dropped](const FakeRequest& request) -> std::optional<FakeReply> {
        // exchange() returns the old value, so only the first tool call is dropped. The method is
        // tested first, otherwise the handshake's requests would already set the flag.
        if (request.rpc_method == "tools/call" && !dropped.exchange(true))
            return FakeReply::dropped();
        return std::nullopt;
    });
    start_with(app);
    // The client gets the offline result at once, although the call may have reached the
    // application.
    EXPECT_EQ(bridge.request(tool_call("1")), result_line("1", offline_call));
    EXPECT_EQ(
        bridge.request(tool_call("2")),
        app_result("2",
                   R"({"content":[{"text":"list_scenes done","type":"text"}],"isError":false})"));
    finish();
    // The second handshake follows straight away: a lost connection does not start the two-second
    // pause that a failed handshake does.
    EXPECT_EQ(app.count("initialize"), 2u);
    EXPECT_EQ(app.count("tools/call"), 2u); // the lost call is not sent again
}

struct ToolsCase {
    const char* name;
    std::string app_tools;
    bool announced;
};

TEST(BridgeToolChanges, ANewSessionAnnouncesToolsThatDifferFromTheSnapshot) {
    // Tools are compared as JSON values, not as text: the order of members in an object does not
    // matter, but the order of tools in the array does. In the last row insert(1, ...) puts the
    // new tool right after the opening bracket, with a comma before the others.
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
        app.set_tools(row.app_tools);
        bridge.write_default_files();
        app.write_record(bridge.discovery_path());
        bridge.start();
        // Without a client initialize, the first relayed line makes the
        // session; the notice comes before the line's reply.
        bridge.send(request("1", "ping"));
        if (row.announced) {
            EXPECT_EQ(bridge.read_line(),
                      R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
        }
        // For rows that announce nothing this is the first line read, so an unwanted notice would
        // fail here.
        EXPECT_EQ(bridge.read_line(), app_result("1", "{}"));
        // A second request in the same session must get its reply directly, without the notice
        // being repeated.
        EXPECT_EQ(bridge.request(request("2", "ping")), app_result("2", "{}"));
        bridge.close_input();
        EXPECT_EQ(bridge.wait_exit(2s), std::optional<int>(0));
        // The client never asks for the tools, so the one tools/list is the bridge's own, made for
        // the comparison with the snapshot and not repeated for the second ping.
        EXPECT_EQ(app.count("tools/list"), 1u);
    }
}

TEST_F(BridgeTest, ARestartedApplicationIsFollowedWithTheClientsParameters) {
    FakeEndpoint first;
    start_with(first);
    const std::string params = R"({"protocolVersion":"2025-06-18","clientInfo":{"name":"t"}})";
    ASSERT_TRUE(bridge.request(request("1", "initialize", params)));
    EXPECT_EQ(bridge.request(request("2", "ping")), app_result("2", "{}"));

    // The first endpoint keeps running, so the bridge cannot learn of the change from a broken
    // connection; it has to notice the new record.
    FakeEndpoint second("0000aaaa1111bbbb2222cccc3333dddd");
    second.set_tools(R"([{"name":"undo","inputSchema":{"type":"object"}}])");
    // This overwrites the record with another port, token and pid; the default pid of 4242 gives
    // way to 5151.
    second.write_record(bridge.discovery_path(), 5151);
    bridge.send(request("3", "ping"));
    EXPECT_EQ(bridge.read_line(),
              R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
    // The line that uncovered the change is itself answered by the new application, after the
    // notice.
    EXPECT_EQ(bridge.read_line(), app_result("3", "{}"));
    finish();

    // Only the ping with id 2 went to the first endpoint; the one with id 3 must not appear in
    // both.
    EXPECT_EQ(first.count("ping"), 1u);
    std::vector<FakeRequest> seen = second.requests();
    ASSERT_FALSE(seen.empty());
    // The client sent initialize only once, so the bridge has to keep its params and use them
    // again for the new session.
    EXPECT_EQ(seen[0].body,
              R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":)" + params + "}");
}

TEST_F(BridgeTest, AFailedHandshakeHoldsOffForTwoSeconds) {
    FakeEndpoint app;
    app.set_hook([](const FakeRequest& request) -> std::optional<FakeReply> {
        if (request.rpc_method == "initialize")
            return FakeReply{500, "application/json", ""};
        return std::nullopt;
    });
    // The test moves the clock by hand, so the pause is checked without really waiting. It is
    // switched on before the bridge starts.
    bridge.use_test_clock();
    start_with(app);
    EXPECT_EQ(bridge.request(tool_call("1")), result_line("1", offline_call));
    // An empty hook gives the endpoint its own answers back, so from here on only the pause can
    // keep the bridge offline.
    app.set_hook(nullptr);

    // Within the two seconds no line handshakes again, even with the
    // application ready; 2.1 s after the failure the next line does.
    bridge.set_clock(1900ms);
    EXPECT_EQ(bridge.request(tool_call("2")), result_line("2", offline_call));
    // The count is still that of the failed attempt, so the second call was answered without
    // asking the application.
    EXPECT_EQ(app.count("initialize"), 1u);
    bridge.set_clock(2100ms);
    EXPECT_EQ(
        bridge.request(tool_call("3")),
        app_result("3",
                   R"({"content":[{"text":"list_scenes done","type":"text"}],"isError":false})"));
    EXPECT_EQ(app.count("initialize"), 2u);
    finish();
}

TEST_F(BridgeTest, SessionIdIsSentAndTheSessionClosedAtTheEnd) {
    FakeEndpoint app;
    // The id is set before the bridge starts because it has to be on the answer to the handshake
    // already.
    app.set_session_id("session-7");
    start_with(app);
    EXPECT_EQ(bridge.request(request("1", "ping")), app_result("1", "{}"));
    finish();
    std::vector<FakeRequest> seen = app.requests();
    // The assertion also guards the indexing below. The bridge's own tools/list comes ahead of the
    // ping that opened the session, and the closing DELETE has no body and thus no method name.
    ASSERT_EQ(methods_of(seen),
              (std::vector<std::string>{"POST initialize", "POST notifications/initialized",
                                        "POST tools/list", "POST ping", "DELETE "}));
    // The first request cannot carry an id, since the endpoint hands it out with the answer to
    // that request.
    EXPECT_EQ(seen[0].headers.count("mcp-session-id"), 0u);
    // Starting at index 1 covers everything after the handshake's first request, the closing
    // DELETE included.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].headers["mcp-session-id"], "session-7");
    EXPECT_TRUE(seen.back().body.empty());
}

TEST_F(BridgeTest, HugeLineIsAnsweredWithTheEndpointsSizeError) {
    FakeEndpoint app;
    start_with(app);
    // 17 MiB is just above the endpoint's limit of 16 MiB, so the refusal comes from the endpoint
    // and not from a limit in the bridge.
    std::string padding(17 * 1024 * 1024, 'x');
    bridge.send(request("1", "ping", R"({"pad":")" + padding + "\"}"));
    // The refusal has to reach the client as a JSON-RPC error under the request's own id 1, so
    // that the client can match it to the ping.
    EXPECT_EQ(
        bridge.read_line(60s),
        R"({"error":{"code":-32600,"message":"The request body is larger than 16 MiB"},"id":1,"jsonrpc":"2.0"})");
    finish();
}

} // namespace
} // namespace kesmo::bridge::testing

// Answers made by the bridge while the application is not reachable.

#include <string>
#include <vector>

#include "bridge_fixture.hpp"

namespace kesmo::bridge::testing {
namespace {

// The text keeps its own JSON quotes and escapes because it is pasted in as a complete JSON value,
// both as the message of an error reply and as the "text" member of a tool result.
const std::string message_json =
    R"("Kesmo Studio is not running. Open \"Kesmo Studio\" and retry.")";

// One line sent to the bridge and the exact line expected back. The comparison is on text, so
// member order and spacing count as well.
struct Exchange {
    const char* name;
    std::string line;
    std::string reply;
};

std::vector<Exchange> offline_exchanges() {
    // The initialize row asks for protocol version 2025-06-18, yet this result says 2025-03-26:
    // the answer is the stored one and does not echo the request.
    const std::string snapshot_result =
        R"({"protocolVersion":"2025-03-26","capabilities":{"tools":{"listChanged":true}},)"
        R"("serverInfo":{"name":"kesmo-studio","version":"4.0.0"},"instructions":"Use the tools."})";
    const std::string parse_error =
        error_line("null", -32700, R"("Parse error: the message is not valid JSON")");
    // Ids come back as they were spelled, as "list" and 2.5 show, while a missing id or one of
    // another type becomes null. The three-item batch gives two replies because its notification
    // gets none. The NUL row builds the byte with std::string(1, '\0'), since text converted from
    // a plain literal would end there. nested(256) fails only on its inner item; one level more is
    // refused whole. In the last row 300 brackets sit inside a string, with an escaped quote that
    // does not close it, so a depth count that did not track strings would pass 256.
    return {
        {"initialize from the snapshot",
         request("1", "initialize", R"({"protocolVersion":"2025-06-18","capabilities":{}})"),
         result_line("1", snapshot_result)},
        {"tools/list from the snapshot, string id", request(R"("list")", "tools/list"),
         result_line(R"("list")", std::string(R"({"tools":)") + std::string(snapshot_tools) + "}")},
        {"tools/call gets the offline message", tool_call("3"),
         result_line("3", R"({"isError":true,"content":[{"type":"text","text":)" + message_json +
                              "}]}")},
        {"ping", request("4", "ping"), result_line("4", "{}")},
        {"resources/list", request("5", "resources/list"), result_line("5", R"({"resources":[]})")},
        {"resources/templates/list", request("6", "resources/templates/list"),
         result_line("6", R"({"resourceTemplates":[]})")},
        {"resources/read", request("7", "resources/read", R"({"uri":"kesmo://project"})"),
         error_line("7", -32000, message_json)},
        {"another method", request("2.5", "prompts/list"), error_line("2.5", -32000, message_json)},
        {"batch with a notification",
         "[" + request("8", "ping") + "," + request("9", "tools/list") +
             R"(,{"jsonrpc":"2.0","method":"notifications/progress"}])",
         "[" + result_line("8", "{}") + "," +
             result_line("9", std::string(R"({"tools":)") + std::string(snapshot_tools) + "}") +
             "]"},
        {"not JSON", "hello", parse_error},
        {"a NUL byte after the value", request("1", "ping") + std::string(1, '\0') + "x",
         parse_error},
        {"version 1.0 with an id", R"({"jsonrpc":"1.0","id":3,"method":"ping"})",
         error_line("3", -32600, R"("Invalid JSON-RPC version")")},
        {"no version, no id", R"({"method":"ping"})",
         error_line("null", -32600, R"("Invalid JSON-RPC version")")},
        {"id of another type", R"({"jsonrpc":"2.0","id":true,"method":"ping"})",
         error_line("null", -32600, R"("The id must be a string or a number")")},
        {"request without method", R"({"jsonrpc":"2.0","id":5})",
         error_line("5", -32600, R"("The request has no method")")},
        {"notification without method", R"({"jsonrpc":"2.0"})",
         error_line("null", -32600, R"("Invalid Request: a notification needs a method name")")},
        {"neither object nor array", "42",
         error_line("null", -32600, R"("Invalid Request: expected a JSON object or array")")},
        {"empty batch", "[]",
         error_line("null", -32600, R"("Invalid Request: the batch is empty")")},
        {"batch items that are not objects", R"([1,"x"])",
         "[" + error_line("null", -32600, R"("Invalid Request: a batch item is not an object")") +
             "," +
             error_line("null", -32600, R"("Invalid Request: a batch item is not an object")") +
             "]"},
        {"256 levels are read", nested(256),
         "[" + error_line("null", -32600, R"("Invalid Request: a batch item is not an object")") +
             "]"},
        {"257 levels are refused", nested(257),
         error_line("null", -32600,
                    R"("The message nests arrays or objects more than 256 levels deep")")},
        {"brackets in strings do not count",
         R"({"jsonrpc":"2.0","id":11,"method":"ping","params":{"s":")" + std::string(300, '[') +
             R"(\"]"}})",
         result_line("11", "{}")},
    };
}

// Both ways of being out of reach run the same table, so a difference between them shows up as a
// failing row.
enum class Away { no_discovery_file, endpoint_gone };

class BridgeOffline : public BridgeTest, public ::testing::WithParamInterface<Away> {
protected:
    void SetUp() override {
        if (GetParam() == Away::endpoint_gone) {
            // A record naming a port that no longer listens.
            bridge.write_default_files();
            // The temporary endpoint is destroyed at the end of this statement, before the bridge
            // starts, and only the record outlives it. A named variable would still be listening
            // when start() runs.
            FakeEndpoint{}.write_record(bridge.discovery_path());
            bridge.start();
        } else {
            start_offline();
        }
    }
};

TEST_P(BridgeOffline, AnswersFromTheSnapshot) {
    // All rows go through one bridge process, so a malformed line must leave it able to answer the
    // next one.
    for (const Exchange& row : offline_exchanges()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bridge.request(row.line), row.reply);
    }
    // Notifications and client responses get nothing: the next line out
    // answers the ping.
    bridge.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    // An id with a result and no method is a client's response, not a request, although it does
    // carry an id.
    bridge.send(R"({"jsonrpc":"2.0","id":1,"result":{}})");
    bridge.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":9}})");
    EXPECT_EQ(bridge.request(request("12", "ping")), result_line("12", "{}"));
    finish();
    EXPECT_NE(bridge.error_output().find("The app is not available\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Away, BridgeOffline,
                         ::testing::Values(Away::no_discovery_file, Away::endpoint_gone),
                         [](const auto& info) {
                             // GoogleTest appends this text to the test's name and accepts only
                             // letters, digits and underscores there, which is why the words are
                             // run together.
                             return info.param == Away::no_discovery_file ? "NoDiscoveryFile"
                                                                          : "EndpointGone";
                         });

// Huge lines take a while in sanitizer builds; the time-outs only bound the
// wait.
TEST_F(BridgeTest, HugeLinesOffline) {
    start_offline();
    // 20 MiB is above the 16 MiB at which the endpoint refuses a body; with no application to ask,
    // the bridge still has to read the line and answer it.
    std::string padding(20 * 1024 * 1024, 'x');
    bridge.send(request("1", "ping", R"({"pad":")" + padding + "\"}"));
    EXPECT_EQ(bridge.read_line(60s), result_line("1", "{}"));
    // The bare padding is the same size but not JSON, so the error path has to cope with a huge
    // line too.
    bridge.send(padding);
    EXPECT_EQ(bridge.read_line(60s),
              error_line("null", -32700, R"("Parse error: the message is not valid JSON")"));
    finish();
}

} // namespace
} // namespace kesmo::bridge::testing

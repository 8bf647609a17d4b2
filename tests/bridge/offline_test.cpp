// Answers made by the bridge while the application is not reachable.

#include <string>
#include <vector>

#include "bridge_fixture.hpp"

namespace kesmo::bridge::testing {
namespace {

const std::string message_json =
    R"("Kesmo Studio is not running. Open \"Kesmo Studio\" and retry.")";

struct Exchange {
    const char* name;
    std::string line;
    std::string reply;
};

std::vector<Exchange> offlineExchanges() {
    const std::string snapshot_result =
        R"({"protocolVersion":"2025-03-26","capabilities":{"tools":{"listChanged":true}},)"
        R"("serverInfo":{"name":"kesmo-studio","version":"4.0.0"},"instructions":"Use the tools."})";
    const std::string parse_error =
        errorLine("null", -32700, R"("Parse error: the message is not valid JSON")");
    return {
        {"initialize from the snapshot",
         request("1", "initialize", R"({"protocolVersion":"2025-06-18","capabilities":{}})"),
         resultLine("1", snapshot_result)},
        {"tools/list from the snapshot, string id", request(R"("list")", "tools/list"),
         resultLine(R"("list")", std::string(R"({"tools":)") + std::string(snapshot_tools) + "}")},
        {"tools/call gets the offline message", toolCall("3"),
         resultLine("3",
                    R"({"isError":true,"content":[{"type":"text","text":)" + message_json + "}]}")},
        {"ping", request("4", "ping"), resultLine("4", "{}")},
        {"resources/list", request("5", "resources/list"), resultLine("5", R"({"resources":[]})")},
        {"resources/templates/list", request("6", "resources/templates/list"),
         resultLine("6", R"({"resourceTemplates":[]})")},
        {"resources/read", request("7", "resources/read", R"({"uri":"kesmo://project"})"),
         errorLine("7", -32000, message_json)},
        {"another method", request("2.5", "prompts/list"), errorLine("2.5", -32000, message_json)},
        {"batch with a notification",
         "[" + request("8", "ping") + "," + request("9", "tools/list") +
             R"(,{"jsonrpc":"2.0","method":"notifications/progress"}])",
         "[" + resultLine("8", "{}") + "," +
             resultLine("9", std::string(R"({"tools":)") + std::string(snapshot_tools) + "}") +
             "]"},
        {"not JSON", "hello", parse_error},
        {"a NUL byte after the value", request("1", "ping") + std::string(1, '\0') + "x",
         parse_error},
        {"version 1.0 with an id", R"({"jsonrpc":"1.0","id":3,"method":"ping"})",
         errorLine("3", -32600, R"("Invalid JSON-RPC version")")},
        {"no version, no id", R"({"method":"ping"})",
         errorLine("null", -32600, R"("Invalid JSON-RPC version")")},
        {"id of another type", R"({"jsonrpc":"2.0","id":true,"method":"ping"})",
         errorLine("null", -32600, R"("The id must be a string or a number")")},
        {"request without method", R"({"jsonrpc":"2.0","id":5})",
         errorLine("5", -32600, R"("The request has no method")")},
        {"notification without method", R"({"jsonrpc":"2.0"})",
         errorLine("null", -32600, R"("Invalid Request: a notification needs a method name")")},
        {"neither object nor array", "42",
         errorLine("null", -32600, R"("Invalid Request: expected a JSON object or array")")},
        {"empty batch", "[]",
         errorLine("null", -32600, R"("Invalid Request: the batch is empty")")},
        {"batch items that are not objects", R"([1,"x"])",
         "[" + errorLine("null", -32600, R"("Invalid Request: a batch item is not an object")") +
             "," +
             errorLine("null", -32600, R"("Invalid Request: a batch item is not an object")") +
             "]"},
        {"256 levels are read", nested(256),
         "[" + errorLine("null", -32600, R"("Invalid Request: a batch item is not an object")") +
             "]"},
        {"257 levels are refused", nested(257),
         errorLine("null", -32600,
                   R"("The message nests arrays or objects more than 256 levels deep")")},
        {"brackets in strings do not count",
         R"({"jsonrpc":"2.0","id":11,"method":"ping","params":{"s":")" + std::string(300, '[') +
             R"(\"]"}})",
         resultLine("11", "{}")},
    };
}

enum class Away { no_discovery_file, endpoint_gone };

class BridgeOffline : public BridgeTest, public ::testing::WithParamInterface<Away> {
protected:
    void SetUp() override {
        if (GetParam() == Away::endpoint_gone) {
            // A record naming a port that no longer listens.
            bridge.writeDefaultFiles();
            FakeEndpoint{}.writeRecord(bridge.discoveryPath());
            bridge.start();
        } else {
            startOffline();
        }
    }
};

TEST_P(BridgeOffline, AnswersFromTheSnapshot) {
    for (const Exchange& row : offlineExchanges()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bridge.request(row.line), row.reply);
    }
    // Notifications and client responses get nothing: the next line out
    // answers the ping.
    bridge.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    bridge.send(R"({"jsonrpc":"2.0","id":1,"result":{}})");
    bridge.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":9}})");
    EXPECT_EQ(bridge.request(request("12", "ping")), resultLine("12", "{}"));
    finish();
    EXPECT_NE(bridge.errorOutput().find("The app is not available\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Away, BridgeOffline,
                         ::testing::Values(Away::no_discovery_file, Away::endpoint_gone),
                         [](const auto& info) {
                             return info.param == Away::no_discovery_file ? "NoDiscoveryFile"
                                                                          : "EndpointGone";
                         });

// Huge lines take a while in sanitizer builds; the time-outs only bound the
// wait.
TEST_F(BridgeTest, HugeLinesOffline) {
    startOffline();
    std::string padding(20 * 1024 * 1024, 'x');
    bridge.send(request("1", "ping", R"({"pad":")" + padding + "\"}"));
    EXPECT_EQ(bridge.readLine(60s), resultLine("1", "{}"));
    bridge.send(padding);
    EXPECT_EQ(bridge.readLine(60s),
              errorLine("null", -32700, R"("Parse error: the message is not valid JSON")"));
    finish();
}

} // namespace
} // namespace kesmo::bridge::testing

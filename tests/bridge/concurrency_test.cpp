// Threads of the bridge: the tool-call queue and its cancellations, the
// bounded handler threads, and the end of input while the app stalls.

#include <set>
#include <string>

#include "bridge_fixture.hpp"

namespace kesmo::bridge::testing {
namespace {

const std::string done =
    R"({"content":[{"text":"list_scenes done","type":"text"}],"isError":false})";

std::string cancellation(std::string_view request_id) {
    return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" +
           std::string(request_id) + "}}";
}

bool saw_cancellation(const std::vector<FakeRequest>& seen, std::string_view request_id) {
    std::string wanted = cancellation(request_id);
    return std::any_of(seen.begin(), seen.end(),
                       [&](const FakeRequest& one) { return one.body == wanted; });
}

bool saw_call(const std::vector<FakeRequest>& seen, std::string_view id) {
    return std::any_of(seen.begin(), seen.end(), [&](const FakeRequest& one) {
        return one.rpc_method == "tools/call" && one.rpc_id == id;
    });
}

TEST_F(BridgeTest, CancellingAQueuedCallRemovesItAndARunningOneIsRelayed) {
    FakeEndpoint app;
    app.hold("tools/call");
    start_with(app);
    bridge.send(tool_call("1"));
    ASSERT_TRUE(app.wait_for([](const auto& seen) { return saw_call(seen, "1"); }));

    bridge.send(tool_call("2"));
    bridge.send(tool_call("4"));
    bridge.send(cancellation("2"));     // queued: removed, never relayed
    bridge.send(cancellation("1"));     // running: relayed
    bridge.send(cancellation("\"4\"")); // a string never names the numeric id 4
    bridge.send(tool_call("3"));
    ASSERT_TRUE(app.wait_for([](const auto& seen) {
        return saw_cancellation(seen, "1") && saw_cancellation(seen, "\"4\"");
    }));
    app.release();

    std::set<std::string> replies;
    for (int i = 0; i < 3; ++i)
        replies.insert(bridge.read_line().value_or("none"));
    EXPECT_EQ(replies, (std::set<std::string>{app_result("1", done), app_result("3", done),
                                              app_result("4", done)}));
    finish();
    std::vector<FakeRequest> seen = app.requests();
    EXPECT_FALSE(saw_call(seen, "2"));
    EXPECT_FALSE(saw_cancellation(seen, "2"));
    EXPECT_EQ(bridge.read_line(0ms), std::nullopt);
}

TEST_F(BridgeTest, WithoutSerialisingToolCallsRunTogetherAndCancellationsAreRelayed) {
    FakeEndpoint app;
    app.hold("tools/call");
    start_with(app, false);
    bridge.send(tool_call("1"));
    bridge.send(tool_call("2"));
    EXPECT_TRUE(app.wait_for_in_flight(2, 5s));
    bridge.send(cancellation("2"));
    EXPECT_TRUE(app.wait_for([](const auto& seen) { return saw_cancellation(seen, "2"); }));
    app.release();
    std::set<std::string> replies = {bridge.read_line().value_or("none"),
                                     bridge.read_line().value_or("none")};
    EXPECT_EQ(replies, (std::set<std::string>{app_result("1", done), app_result("2", done)}));
    finish();
}

// A flood of slow requests: at most the bounded number of handler threads
// wait on the application at once, and every request is answered.
TEST_F(BridgeTest, AFloodOfSlowRequestsIsHandledByBoundedThreads) {
    constexpr int flood = 40;
    constexpr int limit = 8;
    FakeEndpoint app;
    app.hold("ping");
    start_with(app);
    for (int id = 1; id <= flood; ++id)
        bridge.send(request(std::to_string(id), "ping"));
    ASSERT_TRUE(app.wait_for_in_flight(limit, 5s));
    // No further request gets through while these are held.
    EXPECT_FALSE(app.wait_for_in_flight(limit + 1, 300ms));
    EXPECT_EQ(app.count("ping"), static_cast<std::size_t>(limit));
    app.release();

    std::set<std::string> replies;
    for (int i = 0; i < flood; ++i)
        replies.insert(bridge.read_line().value_or("none"));
    std::set<std::string> expected;
    for (int id = 1; id <= flood; ++id)
        expected.insert(app_result(std::to_string(id), "{}"));
    EXPECT_EQ(replies, expected);
    EXPECT_EQ(app.max_in_flight(), limit);
    EXPECT_EQ(app.count("initialize"), 1u); // one handshake served them all
    finish();
}

// The app never answers a tool call nor the closing request: the bridge
// still ends with status 0 after its 3 s for work and 1 s for closing.
TEST_F(BridgeTest, EndOfInputWhileTheAppStallsEndsWithinTheShutDownLimits) {
    FakeEndpoint app;
    app.set_session_id("s-1");
    start_with(app);
    EXPECT_EQ(bridge.request(request("1", "ping")), app_result("1", "{}"));
    app.hold("tools/call");
    app.hold(""); // the closing DELETE has no JSON-RPC method
    bridge.send(tool_call("2"));
    ASSERT_TRUE(app.wait_for([](const auto& seen) { return saw_call(seen, "2"); }));

    auto closed = std::chrono::steady_clock::now();
    bridge.close_input();
    EXPECT_EQ(bridge.wait_exit(6s), std::optional<int>(0));
    auto took = std::chrono::steady_clock::now() - closed;
    EXPECT_GE(took, 3900ms); // it did wait for the call and for the close
    EXPECT_LT(took, 5500ms);
    EXPECT_EQ(bridge.read_line(0ms), std::nullopt); // nothing for the abandoned call
    EXPECT_TRUE(app.wait_for(
        [](const auto& seen) { return !seen.empty() && seen.back().http_method == "DELETE"; }));
}

} // namespace
} // namespace kesmo::bridge::testing

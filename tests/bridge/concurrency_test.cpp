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

bool sawCancellation(const std::vector<FakeRequest>& seen, std::string_view request_id) {
    std::string wanted = cancellation(request_id);
    return std::any_of(seen.begin(), seen.end(),
                       [&](const FakeRequest& one) { return one.body == wanted; });
}

bool sawCall(const std::vector<FakeRequest>& seen, std::string_view id) {
    return std::any_of(seen.begin(), seen.end(), [&](const FakeRequest& one) {
        return one.rpc_method == "tools/call" && one.rpc_id == id;
    });
}

TEST_F(BridgeTest, CancellingAQueuedCallRemovesItAndARunningOneIsRelayed) {
    FakeEndpoint app;
    app.hold("tools/call");
    startWith(app);
    bridge.send(toolCall("1"));
    ASSERT_TRUE(app.waitFor([](const auto& seen) { return sawCall(seen, "1"); }));

    bridge.send(toolCall("2"));
    bridge.send(toolCall("4"));
    bridge.send(cancellation("2"));     // queued: removed, never relayed
    bridge.send(cancellation("1"));     // running: relayed
    bridge.send(cancellation("\"4\"")); // a string never names the numeric id 4
    bridge.send(toolCall("3"));
    ASSERT_TRUE(app.waitFor([](const auto& seen) {
        return sawCancellation(seen, "1") && sawCancellation(seen, "\"4\"");
    }));
    app.release();

    std::set<std::string> replies;
    for (int i = 0; i < 3; ++i)
        replies.insert(bridge.readLine().value_or("none"));
    EXPECT_EQ(replies, (std::set<std::string>{appResult("1", done), appResult("3", done),
                                              appResult("4", done)}));
    finish();
    std::vector<FakeRequest> seen = app.requests();
    EXPECT_FALSE(sawCall(seen, "2"));
    EXPECT_FALSE(sawCancellation(seen, "2"));
    EXPECT_EQ(bridge.readLine(0ms), std::nullopt);
}

TEST_F(BridgeTest, WithoutSerialisingToolCallsRunTogetherAndCancellationsAreRelayed) {
    FakeEndpoint app;
    app.hold("tools/call");
    startWith(app, false);
    bridge.send(toolCall("1"));
    bridge.send(toolCall("2"));
    EXPECT_TRUE(app.waitForInFlight(2, 5s));
    bridge.send(cancellation("2"));
    EXPECT_TRUE(app.waitFor([](const auto& seen) { return sawCancellation(seen, "2"); }));
    app.release();
    std::set<std::string> replies = {bridge.readLine().value_or("none"),
                                     bridge.readLine().value_or("none")};
    EXPECT_EQ(replies, (std::set<std::string>{appResult("1", done), appResult("2", done)}));
    finish();
}

// A flood of slow requests: at most the bounded number of handler threads
// wait on the application at once, and every request is answered.
TEST_F(BridgeTest, AFloodOfSlowRequestsIsHandledByBoundedThreads) {
    constexpr int flood = 40;
    constexpr int limit = 8;
    FakeEndpoint app;
    app.hold("ping");
    startWith(app);
    for (int id = 1; id <= flood; ++id)
        bridge.send(request(std::to_string(id), "ping"));
    ASSERT_TRUE(app.waitForInFlight(limit, 5s));
    // No further request gets through while these are held.
    EXPECT_FALSE(app.waitForInFlight(limit + 1, 300ms));
    EXPECT_EQ(app.count("ping"), static_cast<std::size_t>(limit));
    app.release();

    std::set<std::string> replies;
    for (int i = 0; i < flood; ++i)
        replies.insert(bridge.readLine().value_or("none"));
    std::set<std::string> expected;
    for (int id = 1; id <= flood; ++id)
        expected.insert(appResult(std::to_string(id), "{}"));
    EXPECT_EQ(replies, expected);
    EXPECT_EQ(app.maxInFlight(), limit);
    EXPECT_EQ(app.count("initialize"), 1u); // one handshake served them all
    finish();
}

// The app never answers a tool call nor the closing request: the bridge
// still ends with status 0 after its 3 s for work and 1 s for closing.
TEST_F(BridgeTest, EndOfInputWhileTheAppStallsEndsWithinTheShutDownLimits) {
    FakeEndpoint app;
    app.setSessionId("s-1");
    startWith(app);
    EXPECT_EQ(bridge.request(request("1", "ping")), appResult("1", "{}"));
    app.hold("tools/call");
    app.hold(""); // the closing DELETE has no JSON-RPC method
    bridge.send(toolCall("2"));
    ASSERT_TRUE(app.waitFor([](const auto& seen) { return sawCall(seen, "2"); }));

    auto closed = std::chrono::steady_clock::now();
    bridge.closeInput();
    EXPECT_EQ(bridge.waitExit(6s), std::optional<int>(0));
    auto took = std::chrono::steady_clock::now() - closed;
    EXPECT_GE(took, 3900ms); // it did wait for the call and for the close
    EXPECT_LT(took, 5500ms);
    EXPECT_EQ(bridge.readLine(0ms), std::nullopt); // nothing for the abandoned call
    EXPECT_TRUE(app.waitFor(
        [](const auto& seen) { return !seen.empty() && seen.back().http_method == "DELETE"; }));
}

} // namespace
} // namespace kesmo::bridge::testing

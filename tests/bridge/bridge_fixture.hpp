#pragma once

#include <string>

#include <gtest/gtest.h>

#include "bridge_process.hpp"
#include "fake_endpoint.hpp"

namespace kesmo::bridge::testing {

// One bridge process in a temporary folder of its own.
class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() : bridge(dir.path()) {}

    void startOffline(bool serialize = true, std::string_view notice = "") {
        bridge.writeDefaultFiles(serialize, notice);
        bridge.start();
    }

    void startWith(const FakeEndpoint& endpoint, bool serialize = true,
                   std::string_view notice = "") {
        bridge.writeDefaultFiles(serialize, notice);
        endpoint.writeRecord(bridge.discoveryPath());
        bridge.start();
    }

    // Ends the input and expects status 0 within the limit.
    void finish(std::chrono::milliseconds limit = 2s) {
        bridge.closeInput();
        EXPECT_EQ(bridge.waitExit(limit), std::optional<int>(0)) << bridge.errorOutput();
    }

    TempDir dir;
    BridgeProcess bridge;
};

// Reply texts as the bridge writes them.
inline std::string resultLine(std::string_view id, std::string_view result) {
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"result":)" + std::string(result) +
           "}";
}

inline std::string errorLine(std::string_view id, int code, std::string_view message) {
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"error":{"code":)" +
           std::to_string(code) + R"(,"message":)" + std::string(message) + "}}";
}

// The endpoint's own reply texts, as the fake writes them.
inline std::string appResult(std::string_view id, std::string_view result) {
    return R"({"id":)" + std::string(id) + R"(,"jsonrpc":"2.0","result":)" + std::string(result) +
           "}";
}

inline std::string appError(std::string_view id, int code, std::string_view message) {
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":")" +
           std::string(message) + R"("},"id":)" + std::string(id) + R"(,"jsonrpc":"2.0"})";
}

inline std::string request(std::string_view id, std::string_view method,
                           std::string_view params = "") {
    std::string text = R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":")" +
                       std::string(method) + "\"";
    if (!params.empty())
        text += R"(,"params":)" + std::string(params);
    return text + "}";
}

inline std::string toolCall(std::string_view id, std::string_view tool = "list_scenes") {
    return request(id, "tools/call", R"({"name":")" + std::string(tool) + R"(","arguments":{}})");
}

inline std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace kesmo::bridge::testing

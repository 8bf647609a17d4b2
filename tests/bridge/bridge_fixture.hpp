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

    void start_offline(bool serialize = true, std::string_view notice = "") {
        bridge.write_default_files(serialize, notice);
        bridge.start();
    }

    void start_with(const FakeEndpoint& endpoint, bool serialize = true,
                    std::string_view notice = "") {
        bridge.write_default_files(serialize, notice);
        endpoint.write_record(bridge.discovery_path());
        bridge.start();
    }

    // Ends the input and expects status 0 within the limit.
    void finish(std::chrono::milliseconds limit = 2s) {
        bridge.close_input();
        EXPECT_EQ(bridge.wait_exit(limit), std::optional<int>(0)) << bridge.error_output();
    }

    TempDir dir;
    BridgeProcess bridge;
};

// Reply texts as the bridge writes them.
inline std::string result_line(std::string_view id, std::string_view result) {
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"result":)" + std::string(result) +
           "}";
}

inline std::string error_line(std::string_view id, int code, std::string_view message) {
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"error":{"code":)" +
           std::to_string(code) + R"(,"message":)" + std::string(message) + "}}";
}

// The endpoint's own reply texts, as the fake writes them.
inline std::string app_result(std::string_view id, std::string_view result) {
    return R"({"id":)" + std::string(id) + R"(,"jsonrpc":"2.0","result":)" + std::string(result) +
           "}";
}

inline std::string app_error(std::string_view id, int code, std::string_view message) {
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

inline std::string tool_call(std::string_view id, std::string_view tool = "list_scenes") {
    return request(id, "tools/call", R"({"name":")" + std::string(tool) + R"(","arguments":{}})");
}

inline std::string nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace kesmo::bridge::testing

// The endpoint settings in the INI file and in the fallback file.

#include <regex>

#include <gtest/gtest.h>

#include <kesmo/app/assistant/endpoint/settings.hpp>

#include "support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

std::string token_line(const std::string& ini) {
    std::smatch match;
    static const std::regex line("AuthToken=([^\r\n]*)");
    return std::regex_search(ini, match, line) ? match[1].str() : "";
}

TEST(McpSettings, FreshAccountGetsAPrivateTokenAndDefaults) {
    TempHome home;
    auto loaded = load_mcp_settings(steady_clock(), home.ini(), home.app_data());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_FALSE(loaded->enabled);
    EXPECT_EQ(loaded->port, 56789);
    EXPECT_TRUE(std::regex_match(loaded->token, std::regex("[0-9a-f]{32}")));
    // Version 4, RFC 4122 variant.
    EXPECT_EQ(loaded->token[12], '4');
    EXPECT_NE(std::string("89ab").find(loaded->token[16]), std::string::npos);
    const std::string ini = read_file(home.ini());
    EXPECT_EQ(ini, "[MCPServer]\r\nAuthToken=" + loaded->token + "\r\n");
    EXPECT_EQ(testing::mode_of(home.ini()), 0600u);
    EXPECT_EQ(testing::mode_of(home.ini().parent_path()), 0700u);
    // Loading again keeps it, and writes nothing.
    auto again = load_mcp_settings(steady_clock(), home.ini(), home.app_data());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->token, loaded->token);
    EXPECT_EQ(read_file(home.ini()), ini);
}

TEST(McpSettings, StoredValuesAsRead) {
    struct Row {
        std::string lines;
        bool enabled;
        std::uint16_t port;
        bool token_kept;
    };
    const std::string forty(40, 'a');
    const std::vector<Row> rows = {
        {"Enabled=1\r\nPort=+8080\r\nAuthToken=" + forty, true, 8080, true},
        {"Enabled=true\r\nPort=0\r\nAuthToken=" + forty, true, 0, true},
        {"Enabled=TRUE\r\nPort=abc\r\nAuthToken=" + std::string(32, 'A'), false, 56789, false},
        {"Enabled=yes\r\nPort=65536\r\nAuthToken=0123-4567-89ab-cdef-0123-4567-89ab-cd", false,
         56789, false},
        {"Port=-1\r\nAuthToken=" + std::string(31, 'a'), false, 56789, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lines);
        TempHome home;
        write_file(home.ini(), "[Kesmo]\r\nX=1\r\n[MCPServer]\r\n" + row.lines + "\r\n");
        auto loaded = load_mcp_settings(steady_clock(), home.ini(), home.app_data());
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ(loaded->enabled, row.enabled);
        EXPECT_EQ(loaded->port, row.port);
        const std::string text = read_file(home.ini());
        EXPECT_EQ(token_line(text), loaded->token);
        EXPECT_TRUE(valid_mcp_token(loaded->token));
        EXPECT_EQ(loaded->token == forty, row.token_kept);
        // Loading repairs the token only; a bad port is the start's to mend.
        EXPECT_NE(text.find("[Kesmo]\r\nX=1\r\n"), std::string::npos);
        if (row.lines.find("Port=abc") != std::string::npos) {
            EXPECT_NE(text.find("Port=abc"), std::string::npos);
        }
    }
}

TEST(McpSettings, StartPortRepairsAnUnreadablePort) {
    TempHome home;
    write_file(home.ini(), "[MCPServer]\r\nPort=abc\r\n");
    auto port = start_port(steady_clock(), home.ini());
    ASSERT_TRUE(port);
    EXPECT_EQ(*port, 56789);
    EXPECT_EQ(read_file(home.ini()), "[MCPServer]\r\nPort=56789\r\n");
    write_file(home.ini(), "[MCPServer]\r\nPort=0\r\n");
    EXPECT_EQ(start_port(steady_clock(), home.ini()).value_or(1), 0);
    EXPECT_EQ(read_file(home.ini()), "[MCPServer]\r\nPort=0\r\n");
}

TEST(McpSettings, StoringASetting) {
    TempHome home;
    write_file(home.ini(),
               "[General]\r\nA=b\r\n[MCPServer]\r\nAuthToken=" + std::string(32, 'c') + "\r\n");
    McpSettings settings{true, 4321, std::string(32, 'c')};
    const fs::path fallback = home.app_data() / "mcp-settings.json";
    ASSERT_TRUE(save_mcp_setting(settings, steady_clock(), home.ini(), fallback, "Enabled"));
    ASSERT_TRUE(save_mcp_setting(settings, steady_clock(), home.ini(), fallback, "Port"));
    EXPECT_EQ(read_file(home.ini()),
              "[General]\r\nA=b\r\n[MCPServer]\r\nAuthToken=" + std::string(32, 'c') +
                  "\r\nEnabled=true\r\nPort=4321\r\n");
    auto unknown = save_mcp_setting(settings, steady_clock(), home.ini(), fallback, "Token");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Unknown MCP setting");
    EXPECT_FALSE(fs::exists(fallback));
}

TEST(McpSettings, FallbackFileWithoutAnIni) {
    TempHome home;
    const fs::path folder = home.app_data();
    auto first = load_mcp_settings(steady_clock(), std::nullopt, folder);
    auto second = load_mcp_settings(steady_clock(), std::nullopt, folder);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->token, second->token);
    EXPECT_FALSE(fs::exists(folder));

    ASSERT_TRUE(save_mcp_setting(McpSettings{true, 7, "tok"}, steady_clock(), std::nullopt,
                                 folder / "mcp-settings.json", "Anything"));
    EXPECT_EQ(read_file(folder / "mcp-settings.json"),
              R"({"enabled":true,"port":7,"token":"tok"})");
    auto stored = load_mcp_settings(steady_clock(), std::nullopt, folder);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->enabled);
    EXPECT_EQ(stored->port, 7);
    EXPECT_EQ(stored->token, "tok");

    const std::vector<std::pair<std::string, std::string>> broken = {
        {R"({"enabled":true,"port":7})", "token"},
        {R"({"enabled":1,"port":7,"token":"t"})", "enabled"},
        {R"({"enabled":true,"port":70000,"token":"t"})", "port"},
    };
    for (const auto& [text, member] : broken) {
        write_file(folder / "mcp-settings.json", text);
        auto refused = load_mcp_settings(steady_clock(), std::nullopt, folder);
        ASSERT_FALSE(refused) << text;
        EXPECT_NE(refused.error().message.find("`" + member + "`"), std::string::npos)
            << refused.error().message;
    }
}

} // namespace
} // namespace kesmo::app

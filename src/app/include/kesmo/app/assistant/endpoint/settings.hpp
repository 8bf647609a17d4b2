#pragma once

// The endpoint's three settings: whether it runs, its port and its bearer
// token, kept in the INI settings file under "MCPServer", or in
// mcp-settings.json when the INI file has no place.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/app/platform/platform.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app {

struct McpSettings {
    bool enabled = false;
    std::uint16_t port = 56789;
    std::string token;
};

// 32 lower-case hexadecimal digits of a random version-4 UUID.
[[nodiscard]] std::string new_mcp_token();

// At least 32 characters, each a digit or a lower-case a to f.
[[nodiscard]] bool valid_mcp_token(std::string_view token);

// A decimal 0 to 65535, one leading "+" allowed.
[[nodiscard]] std::optional<std::uint16_t> read_mcp_port(std::string_view text);

// Reads the settings; an invalid or missing token in the INI file is
// replaced under the settings lock. Without an INI path the fallback file
// in `config_folder` is read (a missing one gives the defaults and a new
// token, writing nothing).
[[nodiscard]] Result<McpSettings> load_mcp_settings(Clock& clock,
                                                    const std::optional<std::filesystem::path>& ini,
                                                    const std::filesystem::path& config_folder);

// Stores "Enabled" or "Port" in the INI file, or the whole record in the
// fallback file when there is no INI path.
[[nodiscard]] Result<void> save_mcp_setting(const McpSettings& settings, Clock& clock,
                                            const std::optional<std::filesystem::path>& ini,
                                            const std::filesystem::path& fallback,
                                            std::string_view name);

// The port an endpoint starts on: "MCPServer/Port" read under the settings
// lock, written as "56789" first when it is missing or unreadable.
[[nodiscard]] Result<std::uint16_t> start_port(Clock& clock, const std::filesystem::path& ini);

} // namespace kesmo::app

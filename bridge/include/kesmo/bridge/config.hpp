#pragma once

// The bridge's configuration: the file "kesmo-mcp.json" beside the program,
// naming the discovery file, the offline snapshot and the texts shown while
// the application is not running.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <kesmo/error.hpp>

namespace kesmo::bridge {

struct Config {
    std::filesystem::path discovery_file;
    std::string offline_message;
    // The snapshot's "initialize" object and "tools" array as compact JSON.
    std::string snapshot_initialize;
    std::string snapshot_tools;
    bool serialize_tool_calls = true;
    std::string version_notice;
    std::chrono::milliseconds handshake_timeout{15'000};
    // Reads the time for the hold-off after a failed handshake.
    std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
};

// Reads the configuration file and the offline snapshot it names. A relative
// "discoveryFile" is taken in the support folder, a relative "snapshotFile"
// beside the configuration file. The first problem found is the error, one of
//   "Cannot read <path>", "<path> is not a JSON object",
//   "<path>: \"<key>\" must be a non-empty string",
//   "<path>: \"serializeToolCalls\" must be true or false",
//   "<path>: \"versionNotice\" must be a string",
//   "<snapshot>: needs an \"initialize\" object and a \"tools\" array".
[[nodiscard]] Result<Config> load_config(const std::filesystem::path& config_path,
                                         const std::filesystem::path& support_folder);

// The path's complete text, as messages show it.
[[nodiscard]] std::string display_name(const std::filesystem::path& path);

} // namespace kesmo::bridge

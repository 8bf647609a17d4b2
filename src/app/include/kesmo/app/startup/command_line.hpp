#pragma once

// The command line of Kesmo: paths of projects to open, the command-line
// modes --export-html5, --export-video, --capture-scene and -mcp-snapshot,
// --accept-agreement, and --help and --version. Arguments are kept exactly
// as the system handed them over.

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <kesmo/app/jobs/command_line_modes.hpp>

namespace kesmo::app {

// What start-up goes on with: no mode is the interactive application.
struct StartupContext {
    std::optional<CommandLineMode> mode;
    std::vector<std::string> launch_paths;
    // --accept-agreement: the first-launch agreement is accepted unasked.
    bool accept_agreement = false;

    [[nodiscard]] bool interactive() const { return !mode.has_value(); }
};

// -mcp-snapshot: write the catalogue snapshot there, and nothing else.
struct SnapshotRequest {
    std::string path;
};

// --help or --version: print it and end with 0, before anything else runs.
enum class Information { usage, version };
struct InformationRequest {
    Information what = Information::usage;
};

// The command line stops start-up before anything runs.
struct StartupRefusal {
    std::string message;
    int exit_status = 101;
};

using CommandLine =
    std::variant<SnapshotRequest, StartupContext, StartupRefusal, InformationRequest>;

// Reads the arguments after the program's own path, in order. A later mode
// replaces an earlier one; -mcp-snapshot takes the next argument, whatever it
// is, and ends the scan, as --help and --version end it where a switch is
// read (not as a mode's own argument, nor after "--"). Refusals (exit status
// 101 unless noted):
//   "provide an MCP snapshot path"      -mcp-snapshot is the last argument
//   "provide the source project"        a mode without a following argument
//   "provide a new output path"         a mode with only one
//   "The video filename must end in .mp4, .webm or .mkv."   (exit status 1)
//   "provide a time in milliseconds"    --capture-scene's time missing or invalid
//   "provide a scene ID: <reason>", "provide viewport width: <reason>",
//   "provide viewport height"
[[nodiscard]] CommandLine scan_command_line(std::span<const std::string> arguments);

// What --help prints: the modes with their arguments in order, the switches
// and the exit statuses.
[[nodiscard]] std::string usage_text();

} // namespace kesmo::app

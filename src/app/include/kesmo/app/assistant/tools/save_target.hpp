#pragma once

// Whether a file can be written where a tool was asked to save it, judged
// before anything is written so that the refusal speaks of the path the
// user gave, never of a temporary file beside it.

#include <filesystem>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::app {

// Refuses, each with the tool's "<tool> failed: " prefix: "The folder <f>
// does not exist", "<f> is not a folder", "The file name is too long"
// (more than 255 bytes), "The path is too long", "<path> cannot be written
// here: permission denied" and "<path> cannot be written here: the folder
// is read-only".
[[nodiscard]] Result<void> check_save_target(std::string_view tool,
                                             const std::filesystem::path& target);

// A failed save, with the tool's prefix: in the words above when the place
// is found wanting now (a folder removed meanwhile); a failure on a file
// staged beside the target as "<path> cannot be written here: <reason>";
// else with its own text.
[[nodiscard]] Error save_failure(std::string_view tool, const std::filesystem::path& target,
                                 const Error& error);

} // namespace kesmo::app

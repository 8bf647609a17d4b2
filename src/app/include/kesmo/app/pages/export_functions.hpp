#pragma once

// `export_functions`: script functions (by id, or the draft being edited)
// written to a JavaScript file chosen in a save panel, with the folder
// remembered per document for the next export.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <kesmo/app/documents/export_folders.hpp>
#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

inline constexpr std::uint16_t function_export_kind = 1001;

// A temporary file beside the target, synced and moved over it in one step;
// removed after a failure.
[[nodiscard]] Result<void> write_file_durably(const std::filesystem::path& target,
                                              std::string_view bytes);

[[nodiscard]] Result<json::Value> export_functions_body(CommandCall& call);

} // namespace kesmo::app

#pragma once

// `export_functions`: script functions (by id, or the draft being edited)
// written to a JavaScript file chosen in a save panel, with the folder
// remembered per document for the next export.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <kesmo/app/pages/dispatch.hpp>
#include <kesmo/app/state/shared.hpp>

namespace kesmo::app {

// The folder last used for each export kind, by owning document's session key.
struct ExportFolders {
    Shared<std::map<std::string, std::map<std::uint16_t, std::filesystem::path>>> shared;
};

inline constexpr std::uint16_t function_export_kind = 1001;

[[nodiscard]] std::optional<std::filesystem::path>
remembered_export_folder(App& app, const std::string& label, std::uint16_t kind);
// "Editor closed" when the owning document is not open.
[[nodiscard]] Result<void> remember_export_folder(App& app, const std::string& label,
                                                  std::uint16_t kind, std::filesystem::path folder);
void forget_export_folders(App& app, const std::string& key);

// A temporary file beside the target, synced and moved over it in one step;
// removed after a failure.
[[nodiscard]] Result<void> write_file_durably(const std::filesystem::path& target,
                                              std::string_view bytes);

[[nodiscard]] Result<json::Value> export_functions_body(CommandCall& call);

} // namespace kesmo::app

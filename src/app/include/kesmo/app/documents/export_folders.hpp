#pragma once

// The folder each document last exported to, by export kind, kept while
// the document is open.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/shared.hpp>

namespace kesmo::app {

// The folder last used for each export kind, by owning document's session key.
struct ExportFolders {
    Shared<std::map<std::string, std::map<std::uint16_t, std::filesystem::path>>> shared;
};

[[nodiscard]] std::optional<std::filesystem::path>
remembered_export_folder(App& app, const std::string& label, std::uint16_t kind);
// "Editor closed" when the owning document is not open.
[[nodiscard]] Result<void> remember_export_folder(App& app, const std::string& label,
                                                  std::uint16_t kind, std::filesystem::path folder);
void forget_export_folders(App& app, const std::string& key);

} // namespace kesmo::app

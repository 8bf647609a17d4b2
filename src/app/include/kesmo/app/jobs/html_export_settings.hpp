#pragma once

// The HTML export settings a project keeps for its dialog
// (`htmlExportConfig` with the last ad's "zip_path"), and the dialog's
// opening values.

#include <filesystem>
#include <optional>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/export/settings/html_settings.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

// The project's saved HTML export settings, every default when there are
// none or they do not read.
[[nodiscard]] html_export::HtmlSettings
html_settings_from_json(const project::ProjectState& project);

// The stored "zip_path" when it is a string.
[[nodiscard]] std::optional<std::string> stored_zip_path(const project::ProjectState& project);

// Stores the settings, with `zip_path` or else the stored one, as the
// project's copy (written with the next manifest, no undo step), unless
// they equal what it holds. Gives whether the project changed.
[[nodiscard]] Result<bool> store_html_settings(project::ProjectState& project,
                                               const html_export::HtmlSettings& settings,
                                               const std::optional<std::string>& zip_path);

// The path as a JSON string: "path contains invalid UTF-8 characters".
[[nodiscard]] Result<json::Value> path_to_utf8(const std::filesystem::path& path);

// {"config", "path", "zip"}: the stored settings, the last web output
// folder when it still is one (else "<stem>_HTML5" beside the project, or
// the project's folder when that name is a file), and the stored ZIP when
// its folder exists (else the project path with ".zip").
[[nodiscard]] Result<json::Value>
html_export_options(const project::ProjectState& project, const std::filesystem::path& project_path,
                    const std::optional<std::filesystem::path>& last_folder);

} // namespace kesmo::app

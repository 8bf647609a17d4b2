#pragma once

// The background HTML export of the export dialog: at most one at a time in
// the process, with its progress, a cancel flag, and the final status of the
// last one kept until the next starts. The paths finished exports reported
// are the only ones the dialog opens.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/error.hpp>
#include <kesmo/export/settings/html_settings.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

inline constexpr std::string_view html_export_running = "An HTML export is running";

[[nodiscard]] Result<void> ensure_no_html_export(App& app);

// {"status": "idle"}, {"status": "running", "progress", "folder"}, or the
// last job's final status.
[[nodiscard]] json::Value html_export_status(const HtmlJobState& state);
[[nodiscard]] json::Value html_export_status(App& app);
// Sets the running job's cancel flag; the status as it then is.
[[nodiscard]] json::Value cancel_html_export(App& app);

// The path when a finished export reported exactly this text.
[[nodiscard]] std::optional<std::string> find_exported_path(App& app, const std::string& path);
// The path when its extension is "html" in any case.
[[nodiscard]] std::optional<std::string> html_entry_path(const std::optional<std::string>& path);
// True only for an object whose "zip" is true.
[[nodiscard]] bool zip_option(const json::Value* options);

struct HtmlExportJob {
    // The copy of the project the export reads, unsaved edits included.
    std::shared_ptr<const project::Project> project;
    std::filesystem::path project_path;
    std::string project_name; // the page's title when the project has none
    // A folder for the web, the ZIP file for an ad.
    std::filesystem::path output;
    html_export::HtmlSettings settings;
    std::string folder;
};

// Registers the job as running and hands it to the blocking pool; the
// running status, or "An HTML export is running".
[[nodiscard]] Result<json::Value> start_html_export_job(App& app, HtmlExportJob job);

// The job body: runs the export and records its final status.
void run_html_export_job(App& app, const HtmlExportJob& job,
                         const std::shared_ptr<HtmlJobProgress>& progress);

// Cancels a running export when its project has no open document left that
// is not closing (or always, without `only_if_unused`), then, with `wait`,
// waits for it on the application's clock for at most 10 seconds.
void stop_html_export_on_close(App& app, bool only_if_unused, bool wait = true);

} // namespace kesmo::app

#pragma once

// One HTML export of a project held in memory: into a folder for the web
// (replacing an earlier export only with `overwrite`), or as an ad's ZIP
// with the network's checks. The export is built in a staging folder beside
// its destination, which changes only in the last step.

#include <filesystem>
#include <functional>

#include <kesmo/error.hpp>
#include <kesmo/export/publish/export_report.hpp>
#include <kesmo/export/settings/html_settings.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::app {

struct HtmlExportRun {
    const project::ProjectState* project = nullptr;
    std::filesystem::path project_path;
    std::string project_name; // the page's title when the project has none
    // A folder for the web target, the ZIP file for an ad.
    std::filesystem::path output;
    bool overwrite = false;
    html_export::HtmlSettings settings;
    std::function<bool()> keep_going = [] { return true; };
    html_export::ProgressCallback report_progress = [](std::uint32_t) { return true; };
    // Holds canvas/ksplayer.js (export_runtime_folder of the application).
    std::filesystem::path runtime_folder;
    // Sets an earlier ZIP aside and places the new one; the system's when empty.
    project::FileSystem* files = nullptr;
};

// Fails with output_in_project_message, "The HTML output must be a
// directory", "Could not create the output folder.", the "export_html
// failed: <path> already exists. ..." texts without `overwrite`, "The
// output file must be absolute", "The output file is a folder", "Backup
// images are not available yet", "The export was canceled", or the error of
// the copy, the publish or a move.
[[nodiscard]] Result<html_export::HtmlExportOutcome> run_html_export(const HtmlExportRun& run);

// The backup image beside an ad's ZIP: "<stem>_backup.jpg".
[[nodiscard]] std::filesystem::path backup_image_path(const std::filesystem::path& zip_path);

} // namespace kesmo::app

#pragma once

// One publish run: the open project turned into a finished HTML5 folder
// (page, data script, player runtime, resource folders, custom preloader,
// stylesheet with the installed fonts, ad variant). The run builds in a
// temporary folder beside the destination and moves it into place at the
// end, so a failed or canceled run leaves the destination as it was.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/export/fonts/font_database.hpp>
#include <kesmo/export/records.hpp>
#include <kesmo/export/settings/html_settings.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/file_system.hpp>

namespace kesmo::html_export {

inline constexpr std::string_view export_canceled_message = "The export was canceled";
inline constexpr std::string_view output_exists_message = "Choose a new output folder";
inline constexpr std::string_view output_in_project_message =
    "Choose an output folder that is not part of the project";

struct PublishRequest {
    const project::ProjectState* project = nullptr;
    // The project's file (.kesmo or .kesmopack): the base name and where its
    // resource files are read.
    std::filesystem::path project_path;
    // The project's name as its user knows it, the page's title when the
    // document has none. Empty: the project file's name without its
    // extension.
    std::string project_name;
    // Holds canvas/ksplayer.js and export/ksexportvideo.js.
    std::filesystem::path runtime_folder;
    // The folder to make; it must not exist.
    std::filesystem::path destination;
    PublishKind kind = publish_kind::Html{};
    // Used for an HTML export only; every other kind keeps all resources.
    HtmlSettings settings;
    // Called with 0, then per image, then 100; false cancels.
    ProgressCallback progress;
    // The button a preview shows when the browser holds sound back.
    std::optional<std::string> sound_start_label;
    project::FileSystem* files = &project::system_file_system();
    std::function<std::chrono::system_clock::time_point()> now = [] {
        return std::chrono::system_clock::now();
    };
    // None: the installed fonts.
    const FontDatabase* fonts = nullptr;
};

struct PublishResult {
    PublishReport report;
    // The page in the destination.
    std::filesystem::path page_path;
    // The resource folder's name below the destination, and whether the
    // installed fonts the pages use were written into it.
    std::string resource_folder;
    bool embedded_system_fonts = false;
    json::Value player_document;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t duration_ms = 0;
};

// The base name of the page, data script, stylesheet and preloader script:
// "index" for an ad, "kesmo-studio" for a package, else the project
// file's stem with ":" and "\" made "_".
[[nodiscard]] Result<std::string> publish_base_name(const std::filesystem::path& project_path,
                                                    const PublishKind& kind,
                                                    const HtmlSettings& settings);

// "var f = [];" and one entry per function of `scripts.functions`, each
// checked as the editor checks a function before it keeps it.
[[nodiscard]] Result<std::string> script_functions_code(const json::Value& document);

// With overwrite an export there would replace the project's own files:
// fails with output_in_project_message when the output, or one of its
// subfolders, is or lies in the loose project's resource folder (which
// holds the preloader's).
[[nodiscard]] Result<void> refuse_project_folder(const std::filesystem::path& project_path,
                                                 const std::filesystem::path& output,
                                                 const std::vector<std::string>& subfolders);

// Fails with "Choose a new output folder" (already exists) when the
// destination is there, output_in_project_message when it is, or lies in,
// the project's resource folder, "The export was canceled" (interrupted),
// or the first failing step's error.
[[nodiscard]] Result<PublishResult> publish_html(const PublishRequest& request);

} // namespace kesmo::html_export

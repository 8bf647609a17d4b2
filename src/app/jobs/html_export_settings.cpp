#include <kesmo/app/jobs/html_export_settings.hpp>
#include <kesmo/project/document/output_settings.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;
namespace hx = html_export;

html_export::HtmlSettings html_settings_from_json(const project::ProjectState& project) {
    if (const std::optional<json::Value> stored = project::html_export_settings(project))
        if (auto settings = hx::deserialize_html_settings(*stored))
            return *settings;
    return {};
}

std::optional<std::string> stored_zip_path(const project::ProjectState& project) {
    const std::optional<json::Value> stored = project::html_export_settings(project);
    const json::Value* zip = stored ? stored->find("zip_path") : nullptr;
    if (zip == nullptr || !zip->is_string())
        return std::nullopt;
    return zip->as_string();
}

Result<bool> store_html_settings(project::ProjectState& project,
                                 const html_export::HtmlSettings& settings,
                                 const std::optional<std::string>& zip_path) {
    const std::optional<std::string> stored_zip = stored_zip_path(project);
    const std::optional<std::string> keep = zip_path ? zip_path : stored_zip;
    if (html_settings_from_json(project) == settings && stored_zip == keep)
        return false;
    json::Value member = hx::serialize_html_settings(settings);
    if (!member.is_object())
        return fail("Could not write the HTML export settings");
    if (keep)
        member.as_object().set("zip_path", *keep);
    if (project::html_export_settings(project) == member)
        return false;
    project.pending_html_export_config = json::write_compact(member);
    return true;
}

Result<json::Value> path_to_utf8(const fs::path& path) {
    if (!text::is_valid_utf8(path.native()))
        return fail("path contains invalid UTF-8 characters");
    return json::Value(path.string());
}

Result<json::Value> html_export_options(const project::ProjectState& project,
                                        const fs::path& project_path,
                                        const std::optional<fs::path>& last_folder) {
    std::error_code error;
    fs::path folder;
    if (last_folder && fs::is_directory(*last_folder, error)) {
        folder = *last_folder;
    } else {
        const fs::path parent =
            project_path.has_parent_path() ? project_path.parent_path() : fs::path(".");
        const fs::path beside = parent / (project_path.stem().string() + "_HTML5");
        folder = fs::exists(beside, error) && !fs::is_directory(beside, error) ? parent : beside;
    }
    fs::path zip;
    const std::optional<std::string> stored = stored_zip_path(project);
    if (stored && fs::is_directory(fs::path(*stored).parent_path(), error))
        zip = *stored;
    else
        zip = fs::path(project_path).replace_extension("zip");
    return json::Value(
        json::Object{{"config", hx::serialize_html_settings(html_settings_from_json(project))},
                     {"path", KESMO_TRY(path_to_utf8(folder))},
                     {"zip", KESMO_TRY(path_to_utf8(zip))}});
}

} // namespace kesmo::app

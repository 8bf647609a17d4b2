#include <kesmo/app/stage/stage_sources.hpp>
#include <kesmo/export/fonts/font_database.hpp>
#include <kesmo/export/stage/canvas_document.hpp>

namespace kesmo::app {

Result<EditorDocument> build_editor_document(const project::Project& project,
                                             const std::filesystem::path& project_path,
                                             const std::filesystem::path& resource_folder) {
    EditorDocument editor;
    editor.resources =
        KESMO_TRY(html_export::build_editor_document(project, project_path, resource_folder));
    editor.thumbnail_versions = std::make_shared<const ThumbnailVersions>(
        editor.resources.digests->begin(), editor.resources.digests->end());
    return editor;
}

Result<json::Value> build_canvas_document(const EditorDocument& editor,
                                          const project::Project& project) {
    return html_export::build_canvas_document(editor.resources, project);
}

std::vector<std::string> list_system_font_families() {
    return html_export::list_system_font_families();
}

} // namespace kesmo::app

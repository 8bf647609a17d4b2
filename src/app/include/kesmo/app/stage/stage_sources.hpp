#pragma once

// What the stage data is built from: the stage's copy of the project's
// resource files, the stage document of every scene, and the installed
// font families, as the HTML export builds them for the stage.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/export/stage/canvas_resources.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

// Resource file name (as it stands after "resources/" in a request) to the
// version text a thumbnail request must name.
using ThumbnailVersions = std::map<std::string, std::string, std::less<>>;

// What the stage needs of the project's resources.
struct EditorDocument {
    html_export::EditorResources resources;
    std::shared_ptr<const ThumbnailVersions> thumbnail_versions =
        std::make_shared<const ThumbnailVersions>();
};

// Places the resource files the stage loads in `resource_folder` (created
// when missing); a thumbnail names the digest of its file as last copied.
// A file the project lacks is left out. Fails with the export's message.
[[nodiscard]] Result<EditorDocument>
build_editor_document(const project::Project& project, const std::filesystem::path& project_path,
                      const std::filesystem::path& resource_folder);

// The stage document: an array with one entry per scene, each an object
// whose `scene` member holds the scene's integer `id`.
[[nodiscard]] Result<json::Value> build_canvas_document(const EditorDocument& editor,
                                                        const project::Project& project);

// The installed font families, sorted, each once.
[[nodiscard]] std::vector<std::string> list_system_font_families();

} // namespace kesmo::app

#include <kesmo/app/stage/stage_sources.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/project/storage/temp_file.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

Result<void> write_stage_file(const fs::path& folder, const std::string& name,
                              std::string_view bytes) {
    auto file = KESMO_TRY(project::new_temp_file(folder));
    KESMO_TRY(file.write(bytes));
    return file.persist(folder / name, project::Replace::Allow);
}

} // namespace

Result<EditorDocument> build_editor_document(const project::Project& project,
                                             const fs::path& project_path,
                                             const fs::path& resource_folder) {
    const std::string text = KESMO_TRY(project::write_manifest_text(project));
    const auto stored = KESMO_TRY(project::parse_stored_envelope(text));
    const auto names = KESMO_TRY(project::stored_resource_files(stored));
    std::error_code error;
    fs::create_directories(resource_folder, error);
    if (error)
        return fail(resource_folder.string() + ": " + error.message(), ErrorKind::io);
    std::optional<project::ResourceSource> source;
    if (!project_path.empty())
        if (auto opened = project::open_resource_source(project_path))
            source = std::move(*opened);
    auto versions = std::make_shared<ThumbnailVersions>();
    for (const std::string& name : names) {
        std::string bytes;
        if (auto pending = project.renamed_files.find(name); pending != project.renamed_files.end())
            bytes = KESMO_TRY(pending->second.read());
        else if (!source)
            continue;
        else if (auto read = project::read_project_entry(*source, name))
            bytes = std::move(*read);
        else if (read.error().kind == ErrorKind::not_found)
            continue;
        else
            return fail(read.error());
        KESMO_TRY(write_stage_file(resource_folder, name, bytes));
        versions->emplace(name, project::sha256_hex(bytes));
    }
    EditorDocument editor;
    editor.thumbnail_versions = std::move(versions);
    return editor;
}

Result<json::Value> build_canvas_document(const EditorDocument&, const project::Project& project) {
    json::Array entries;
    for (const project::SceneEntry& scene : *project.scenes)
        entries.push_back(json::Object{
            {"scene", json::Object{{"id", json::Value::integer(scene.id)}, {"name", scene.name}}}});
    return json::Value(std::move(entries));
}

std::vector<std::string> list_system_font_families() {
    return {};
}

} // namespace kesmo::app

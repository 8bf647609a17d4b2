#include <algorithm>
#include <optional>
#include <system_error>

#include <kesmo/app/assistant/tools/resource_tools.hpp>
#include <kesmo/app/assistant/tools/symbol_export.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/project/clipboard/symbol_export.hpp>
#include <kesmo/project/related/related_documents.hpp>
#include <kesmo/project/storage/file_system.hpp>
#include <kesmo/project/storage/temp_file.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

Result<json::Value> export_symbol_file(const project::Project& project,
                                       const fs::path& project_path, const json::Value& arguments) {
    // 1.-3. Without `overwrite`, anything at the path stops the export.
    const json::Value* given = arguments.find("path");
    const std::string path =
        KESMO_TRY(absolute_path_argument(given ? *given : json::Value(), "path"));
    const json::Value* overwrite_value = arguments.find("overwrite");
    const bool overwrite = overwrite_value && overwrite_value->is_true();
    std::error_code unreadable;
    if (!overwrite && fs::exists(fs::symlink_status(path, unreadable)))
        return fail("The target symbol already exists");

    // 4., 5. A live symbol of the project, by id.
    const json::Value* id_value = arguments.find("resource_id");
    const std::optional<std::int64_t> id = id_value ? id_value->as_integer() : std::nullopt;
    if (!id)
        return fail("Missing resource ID");
    const std::vector<project::RelatedEntry> entries =
        KESMO_TRY(project::list_related_documents(project));
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& related) {
        return related.kind == project::RelatedKind::Symbol && related.id == *id;
    });
    if (entry == entries.end())
        return fail("Resource is not a symbol");

    // 6.-9. Built beside the target, so that the final move stays on one file
    // system, and moved there whole.
    const fs::path target(path);
    const fs::path folder = KESMO_TRY(project::create_temp_directory(project::folder_of(target)));
    const TemporaryFolder removed(folder);
    const fs::path built = folder / "Export.kesmosym";
    KESMO_TRY(project::build_symbol_export(project, project_path, *id, built));
    project::FileSystem& files = project::system_file_system();
    if (auto moved = files.rename(built, target,
                                  overwrite ? project::Replace::Allow : project::Replace::Refuse);
        !moved)
        return fail("failed to persist temporary file path: " + moved.error().message);
    KESMO_TRY(project::sync_folder(files, project::folder_of(target)));

    // 10.
    return json::Object{{"name", entry->name},
                        {"path", path},
                        {"resource_id", json::Value::integer(*id)},
                        {"type", "symbol"}};
}

} // namespace kesmo::app

/*
 * Brings a project's document up to `docVersion` 4 through the manifest edit driver and returns a
 * new project, leaving the one passed in as it was.
 */
#include <kesmo/project/document/container_id.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/files/migrations/legacy_fields.hpp>

namespace kesmo::project {

Result<Project> migrate_legacy_fields(const Project& project) {
    const std::uint32_t version = project.doc_version;
    if (version == 4)
        return clone_project(project);
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            // A document that is not an object fails the migration before a member is set.
            if (!document.is_object())
                return fail("Missing document");
            json::Object& members = document.as_object();
            // Versions 0 and 1 get these fields as well; versions 2 and 3 only get the new version
            // number.
            if (version <= 1) {
                members.set("resFolderHtml5Output", "resources");
                members.set("preResFolderHtml5Output", "preloader_resources");
                members.set("viewportWMeta", json::Value::integer(-3));
                members.set("viewportHMeta", json::Value::integer(-3));
                members.set("containerID", new_container_id());
                members.set("htmlOutput", "");
                members.set("cssDoc", "");
            }
            members.set("docVersion", json::Value::integer(4));
            return {};
        }));
    if (!outcome.changed)
        return clone_project(project);
    Project migrated = std::move(*outcome.changed);
    // Both histories come from the input project, so its undo and redo steps carry over and the
    // migration adds none of its own.
    migrated.undo_list = project.undo_list;
    migrated.redo_list = project.redo_list;
    return migrated;
}

} // namespace kesmo::project

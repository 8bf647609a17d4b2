#include <kesmo/json/json_members.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/model/resources/script_text.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/resources/svg_originals.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {

namespace {

bool is_recorded_path(std::string_view path) {
    return !path.empty() && path.starts_with('/') && is_text_resource_extension(path) &&
           is_svg_file_name(path);
}

Result<EditOutcome<NoResult>> mark_original(const Project& project, std::int64_t resource_id,
                                            std::string_view path) {
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        for (json::Value& entry : *KESMO_TRY(resource_table(document)))
            if (json::integer_at(entry, "id") == resource_id) {
                entry.as_object().set("originalResource", std::string(path));
                entry.as_object().set("resourceType", json::Value::integer(5));
                return {};
            }
        return fail("Resource not found");
    });
}

} // namespace

Result<void> record_original_svg_resource(EditOutcome<json::Value>& outcome,
                                          std::int64_t resource_id, std::string_view path,
                                          std::string_view digest) {
    if (!is_recorded_path(path) || !outcome.changed)
        return {};
    auto marked = KESMO_TRY(mark_original(*outcome.changed, resource_id, path));
    if (marked.changed) {
        outcome.splices = chain_text_splices(outcome.base.view(), std::move(outcome.splices),
                                             std::move(marked.splices));
        outcome.changed = std::move(marked.changed);
    }
    outcome.changed->svg_originals[resource_id] =
        SvgOriginal{std::string(path), std::string(digest)};
    return {};
}

Result<void> record_original_svg_resource(Project& project, std::int64_t resource_id,
                                          std::string_view path, std::string_view digest) {
    if (!is_recorded_path(path))
        return {};
    auto marked = KESMO_TRY(mark_original(project, resource_id, path));
    commit_without_history(project, marked);
    project.svg_originals[resource_id] = SvgOriginal{std::string(path), std::string(digest)};
    return {};
}

} // namespace kesmo::project

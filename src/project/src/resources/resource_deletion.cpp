#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/resources/pane_rows.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/resources/resource_deletion.hpp>

namespace kesmo::project {

Result<EditOutcome<json::Value>> remove_pane_resources(const Project& project,
                                                       const std::filesystem::path& project_path,
                                                       const std::vector<std::int64_t>& ids,
                                                       const std::set<std::int64_t>& open_symbols) {
    // 1. Each id once.
    const std::set<std::int64_t> selected(ids.begin(), ids.end());
    if (selected.empty())
        return fail("Select resources to delete");
    // 2-6. On the document as the driver reads it.
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<json::Value> {
        const std::set<std::int64_t> referenced = KESMO_TRY(referenced_resource_ids(
            project, project_path, document, selected, SelectionRule::Selected, open_symbols));
        json::Array removed;
        json::Array remaining;
        std::set<std::int64_t> marked;
        for (std::int64_t id : selected) {
            if (referenced.contains(id)) {
                remaining.push_back(json::Value::integer(id));
            } else {
                removed.push_back(json::Value::integer(id));
                marked.insert(id);
            }
        }
        for (json::Value& entry : *KESMO_TRY(resource_table(document)))
            if (std::optional<std::int64_t> id = json::integer_at(entry, "id");
                id && marked.contains(*id))
                entry.as_object().set("deleted", true);
        return json::Value(
            json::Object{{"remaining", std::move(remaining)}, {"removed", std::move(removed)}});
    });
}

} // namespace kesmo::project

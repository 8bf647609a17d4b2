/*
 * Duplicates or deletes elements of the first `acrossScenes` record, and sorts a mixed selection
 * into main-layer and across-layer ids. across_layer_operation checks its input, then runs
 * edit_across_layer inside apply_manifest_edit. The edit changes the element tree first and the
 * scene timelines after it, tied together by one id map: original to copy for a duplicate, id to
 * itself for a delete. Either way the answer lists references for the top-most elements only.
 */
#include <algorithm>
#include <set>
#include <string>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/across_layer_operations.hpp>
#include <kesmo/project/organisation/across_references.hpp>
#include <kesmo/project/records/breakpoints.hpp>

namespace kesmo::project {
namespace {

bool has_across_layer(const json::Value& document) {
    const json::Value* layers = document.find("acrossScenes");
    return layers != nullptr && layers->is_array() && !layers->as_array().empty();
}

json::Value summary(const json::Value& element, std::int64_t scene_id) {
    return element_reference(element, scene_id, LayerKind::Across);
}

// Needs a non-empty `acrossScenes` array, since the first line dereferences the lookup directly;
// across_layer_operation tests for it before it starts the edit.
Result<json::Value> edit_across_layer(json::Value& document, std::string_view operation,
                                      std::int64_t scene_id,
                                      std::span<const std::int64_t> element_ids) {
    json::Value& layer = document.find("acrossScenes")->as_array().front();
    std::vector<ElementPath> paths;
    for (const std::int64_t id : element_ids)
        paths.push_back(KESMO_TRY(locate_element(layer, id)));
    // A selected element inside another selected one goes with its ancestor.
    std::vector<std::size_t> top_most;
    // With /children/0 and /children/0/children/2 selected, only the first stays. The added slash
    // keeps /children/1 from passing as an ancestor of /children/10.
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (std::none_of(paths.begin(), paths.end(), [&](const ElementPath& other) {
                return paths[i].path.starts_with(other.path + "/");
            }))
            top_most.push_back(i);

    json::Array summaries;
    if (operation == "duplicate_element") {
        // Copies are inserted into a copy of the layer, which replaces the real one only after
        // each tree step has succeeded.
        json::Value copy = layer;
        std::int64_t next_id = KESMO_TRY(next_free_element_id(copy));
        ElementIdMap ids;
        std::vector<json::Value*> copies;
        for (const std::size_t i : top_most) {
            // Located again by id, because an earlier insertion shifts later siblings: with 5 and
            // 6 at indexes 0 and 1, copying 5 moves 6 to index 2.
            const ElementPath at = KESMO_TRY(locate_element(copy, element_ids[i]));
            json::Value duplicate = *copy.at_pointer(at.path);
            KESMO_TRY(reassign_element_ids(duplicate, next_id, ids));
            summaries.push_back(summary(duplicate, scene_id));
            // An empty parent path stands for the layer itself.
            json::Value& parent = at.parent_path.empty() ? copy : *copy.at_pointer(at.parent_path);
            json::Array& siblings = parent.find("children")->as_array();
            siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at.index + 1),
                            std::move(duplicate));
        }
        // The copies name each other, not their originals.
        for (const auto& [old_id, new_id] : ids)
            if (json::Value* duplicate = find_element_by_id(copy, new_id))
                renumber_across_references(*duplicate, ids);
        copy.as_object().set("nextChildId", json::Value::integer(next_id));
        layer = std::move(copy);
        KESMO_TRY(update_across_timelines(
            document, ids, true, document_current_layout(document.find("layoutBreakpoints"))));
    } else if (operation == "delete_element") {
        // Taken while the elements still exist; after the removal these paths no longer lead to
        // them.
        for (const std::size_t i : top_most)
            summaries.push_back(summary(*layer.at_pointer(paths[i].path), scene_id));
        // May hold more than the selected ids: descendants come along, and so do type 6 elements
        // that lose all their children.
        const std::set<std::int64_t> removed = collect_removed_ids(layer, element_ids);
        remove_elements_by_id(layer, removed);
        // Deleting only tests whether an id is a key of the map, so each id maps to itself.
        ElementIdMap ids;
        for (const std::int64_t id : removed)
            ids[id] = id;
        KESMO_TRY(update_across_timelines(
            document, ids, false, document_current_layout(document.find("layoutBreakpoints"))));
        // Runs after the tree and the timelines are cut, so that references held by the removed
        // elements or their animations no longer count.
        if (value_refers_to_element(document, removed, true))
            return fail("Another element still refers to this across-layer element");
    } else {
        return fail("Unknown across-layer operation");
    }
    return json::Value(json::Object{{"elements", std::move(summaries)}, {"changed", true}});
}

} // namespace

// Splits the selection by layer and keeps its order within each list. A layer number other than 0
// or 1, or an element its layer does not hold, fails the whole selection.
Result<EditableSelection> check_editable_selection(const ProjectState& project,
                                                   std::int64_t scene_id,
                                                   std::span<const SelectedEntry> selection) {
    KESMO_TRY(require_scene_entry(project, scene_id));
    if (selection.empty())
        return fail("Select editable elements");
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    EditableSelection split;
    for (const SelectedEntry& entry : selection) {
        const json::Value* root =
            entry.layer == 0   ? find_layer_container(document, scene_id, LayerKind::Main)
            : entry.layer == 1 ? find_layer_container(document, scene_id, LayerKind::Across)
                               : nullptr;
        if (root == nullptr || !locate_element(*root, entry.element_id))
            return fail("Select editable elements");
        (entry.layer == 0 ? split.main_ids : split.across_ids).push_back(entry.element_id);
    }
    return split;
}

Result<EditOutcome<json::Value>> across_layer_operation(const Project& project,
                                                        std::string_view operation,
                                                        std::int64_t scene_id,
                                                        std::span<const std::int64_t> element_ids) {
    if (!has_across_layer(KESMO_TRY(read_manifest_document(project))))
        return fail("No across layer");
    KESMO_TRY(require_scene_entry(project, scene_id));
    // Repeated ids must be refused here: equal paths do not count as nested, so [4, 4] would pass
    // the top-most filter twice and be duplicated twice.
    const std::set<std::int64_t> distinct(element_ids.begin(), element_ids.end());
    if (element_ids.empty() || distinct.size() != element_ids.size())
        return fail("Select distinct elements");
    return apply_manifest_edit(project, [&](json::Value& document) {
        return edit_across_layer(document, operation, scene_id, element_ids);
    });
}

} // namespace kesmo::project

/*
 * Builds the clipboard content for a selection in one scene: the element layer with its
 * animations, the assets it needs and the pixel positions of nested elements. Selected elements of
 * the across-scene layer are first merged into a private copy of the scene under fresh ids, so one
 * collection pass handles both kinds. The later steps work on that merged scene, which keeps ids
 * and positions in agreement. Positions come from a recursive walk, done once for each layout of
 * the scene.
 */
#include <algorithm>
#include <set>

#include <kesmo/project/clipboard/copied_fonts.hpp>
#include <kesmo/project/clipboard/element_layer_copy.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/elements/layer_copy.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/across_layer_operations.hpp>
#include <kesmo/project/records/object_ids.hpp>

namespace kesmo::project {

namespace {

// Turns a one-entry array into a plain id where it names a copied across element: with 7
// renumbered to 31, `element_id: [7]` becomes `element_id: 31`. Arrays that name other elements
// keep their form and their id.
void resolve_across_references(json::Value& value, const std::set<std::int64_t>& across,
                               const ElementIdMap& renumbered) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            resolve_across_references(item, across, renumbered);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [name, member] : value.as_object()) {
        if (name == "element_id" && member.is_array() && member.as_array().size() == 1) {
            const auto id = member.as_array().front().as_integer();
            if (id && across.contains(*id)) {
                if (const auto found = renumbered.find(*id); found != renumbered.end()) {
                    member = json::Value::integer(found->second);
                    continue;
                }
            }
        }
        resolve_across_references(member, across, renumbered);
    }
}

// The scene with the across-scene layer's elements appended under fresh
// ids; `main_ids` gains the new ids of the selected across elements.
Result<json::Value> merge_across_layer(const json::Value& document, const json::Value& scene,
                                       std::span<const std::int64_t> across_ids,
                                       std::vector<std::int64_t>& main_ids) {
    const json::Value* layers = document.find("acrossScenes");
    const json::Value layer = layers && layers->is_array() && !layers->as_array().empty()
                                  ? layers->as_array().front()
                                  : json::Value();
    // Collected under the old ids just to learn which ids the selected trees contain, nested ones
    // included. They decide below which references are rewritten.
    const CopiedLayer collected = KESMO_TRY(collect_layer_elements(layer, across_ids));
    std::set<std::int64_t> copied;
    for (const json::Value& element : collected.elements)
        for (const std::int64_t id : collect_tree_ids(element))
            copied.insert(id);

    json::Value merged = scene;
    // Numbering starts from the scene's own next id, so that across elements do not collide with
    // elements already in the scene.
    std::int64_t next = KESMO_TRY(next_object_id(scene));
    ElementIdMap renumbered;
    json::Array across_children;
    if (const json::Value* children = layer.is_object() ? layer.find("children") : nullptr;
        children && children->is_array())
        for (json::Value child : children->as_array()) {
            // The whole across layer gets new ids, not just the selected elements. `next` and
            // `renumbered` are shared by all children, so numbering carries on from one to the
            // next.
            KESMO_TRY(reassign_element_ids(child, next, renumbered));
            across_children.push_back(std::move(child));
        }
    for (const std::int64_t id : across_ids)
        if (const auto found = renumbered.find(id); found != renumbered.end())
            main_ids.push_back(found->second);

    json::Value& children = merged.as_object()["children"];
    if (children.is_null())
        children = json::Array{};
    if (!children.is_array())
        return fail("Missing scene children");
    for (json::Value& child : across_children)
        children.as_array().push_back(std::move(child));
    // Runs last, when `renumbered` is complete and the across children are in the tree, so
    // references in both parts of the scene are reached.
    resolve_across_references(merged, copied, renumbered);
    return merged;
}

// Adds up positions from the outside in. A parent at (100, 50) with border 2 and a child at left
// 10, top 5 place the child at (112, 57). `parent` is the size of the enclosing box, against which
// the child's own box is worked out.
Result<void> record_nested(const json::Value& node, LayoutPair layout, PixelSize parent,
                           StagePoint offset, bool top, NestedPositions& positions) {
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return {};
    for (const json::Value& child : children->as_array()) {
        const json::Value* entry = element_entry_or_base(child, layout);
        // Without an entry for this layout the element and its whole subtree have no position in
        // it.
        if (!entry)
            continue;
        const json::Value* values = entry->find("values");
        const PixelRect box = KESMO_TRY(element_pixel_size(values, parent));
        const StagePoint at{box.left + offset.x, box.top + offset.y};
        // Direct children of the scene are walked for the sake of their descendants but not
        // recorded themselves.
        if (!top) {
            const std::int64_t id = KESMO_TRY(required_id_member(child, "id"));
            positions[{id, layout}] = at;
        }
        const double border = border_width(values);
        KESMO_TRY(record_nested(child, layout, PixelSize{box.width, box.height},
                                StagePoint{at.x + border, at.y + border}, false, positions));
    }
    return {};
}

} // namespace

Result<NestedPositions> nested_element_positions(const json::Value& document,
                                                 const json::Value& scene) {
    NestedPositions positions;
    // The layout is part of the key, so one element can have a different position in each layout.
    for (const auto& [layout, stage] : KESMO_TRY(scene_stage_sizes(document, scene)))
        KESMO_TRY(record_nested(scene, layout, stage, StagePoint{}, true, positions));
    return positions;
}

Result<CopiedElements> copy_element_layers(const Project& project, ResourceSource& source,
                                           std::int64_t scene_id,
                                           std::span<const SelectedEntry> selection,
                                           std::optional<std::int64_t> timeline) {
    const EditableSelection editable =
        KESMO_TRY(check_editable_selection(project, scene_id, selection));
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    const json::Value* scenes = document.find("scenes");
    const json::Value* found = nullptr;
    if (scenes && scenes->is_array())
        for (const json::Value& scene : scenes->as_array())
            if (integer_id(scene) == scene_id) {
                found = &scene;
                break;
            }
    if (!found)
        return fail("Missing copied scene");

    std::vector<std::int64_t> main_ids = editable.main_ids;
    // Declared outside the branch because `scene` may point at it until the function returns.
    // Otherwise `scene` points into `document`, which must live as long.
    json::Value merged;
    const json::Value* scene = found;
    if (!editable.across_ids.empty()) {
        merged = KESMO_TRY(merge_across_layer(document, *found, editable.across_ids, main_ids));
        scene = &merged;
    }

    CopiedElements copy;
    copy.layer = KESMO_TRY(collect_layer_elements(*scene, main_ids));
    copy.timeline_id = timeline.value_or(current_timeline_id(*scene));
    // The timeline, whether passed in or taken as the scene's current one, must be listed in the
    // scene, or the copy fails.
    const json::Value* timelines = scene->at_pointer("/timelines/timelines");
    if (!timelines || !timelines->is_array() ||
        std::ranges::none_of(timelines->as_array(), [&](const json::Value& t) {
            return integer_id(t) == copy.timeline_id;
        }))
        return fail("Missing copied timeline");

    if (const json::Value* breakpoints = document.find("layoutBreakpoints");
        breakpoints && breakpoints->is_object()) {
        const json::Value* responsive = breakpoints->find("responsiveMode");
        if (responsive && responsive->is_true()) {
            // A layout id that is absent or not an integer counts as 0. Without responsive mode,
            // source_layout is not set here at all.
            auto id_of = [&](std::string_view key) {
                const json::Value* value = breakpoints->find(key);
                return (value ? value->as_integer() : std::nullopt).value_or(0);
            };
            copy.source_layout = LayoutPair{id_of("hCurrentId"), id_of("vCurrentId")};
        }
    }

    // Only the copied timeline's animations decide which assets go along.
    ReferencedIds references;
    for (const json::Value& element : copy.layer.elements)
        collect_referenced_ids(element, references);
    for (const CopiedAnimation& record : copy.layer.animations)
        if (record.timeline_id == copy.timeline_id)
            collect_referenced_ids(record.entry, references);
    // This assignment replaces the assets as a whole, so fonts have to be added after it. The font
    // step also relies on finding direct references already present.
    copy.assets = KESMO_TRY(referenced_assets(document, std::move(references), project, source));
    KESMO_TRY(
        copy_used_font_resources(copy.assets, project, source, document, copy.layer.elements));
    // Taken from the merged scene so that nested across elements appear under the same new ids as
    // in copy.layer.
    copy.nested_positions = KESMO_TRY(nested_element_positions(document, *scene));
    return copy;
}

} // namespace kesmo::project

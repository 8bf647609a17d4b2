/*
 * Applies an arrange or same-size operation to the selected elements of a scene at one time on its
 * timeline. Each element is copied with its values sampled at that time, and the arrangement works
 * on a second copy. The two copies are then compared and only members that differ go into the
 * document, so sampled values that the arrangement leaves alone don't replace stored ones. Each
 * element with a changed property or unit is finally passed on with its states before and after,
 * to be keyed where that applies. All measuring comes before the first write, because moves depend
 * on the whole selection's starting places.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/layouts/arrange_positions.hpp>
#include <kesmo/project/layouts/arrange_selection.hpp>
#include <kesmo/project/layouts/match_reference_size.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/property_changes_at_time.hpp>
#include <kesmo/project/records/element_record.hpp>

#include "layouts/arranged_numbers.hpp"

namespace kesmo::project {
namespace {

// One selected element as measured before the arrangement.
struct Measured {
    // Paths are kept instead of pointers, because the document is edited element by element and
    // each one is looked up again when its turn comes.
    std::string path;        // in the document
    std::string parent_path; // in the document
    bool top_level = false;  // its parent is the layer root
    ElementLayer layer = ElementLayer::Main;
    // The baseline that the arranged copy is compared with; it must stay unchanged after
    // measuring.
    json::Value at_time; // element_at_time
    ContainerSizes sizes;
};

bool is_same_size(std::string_view operation) {
    return operation == "same_width" || operation == "same_height" || operation == "same_size";
}

std::size_t minimum_count(std::string_view operation) {
    // Distributing against elements leaves the outer two in place, so it takes a third to have
    // something to move. The parent counts as one: two elements can be distributed in it, and a
    // single one aligned to it.
    return operation.starts_with("distribute_") || operation.starts_with("space_") ? 3 : 2;
}

// The place of `reference` ([id, layer]) in the selection; 0 when it is
// missing, malformed or not selected.
std::size_t reference_position(const json::Value* reference,
                               std::span<const SelectedEntry> selection) {
    if (reference == nullptr || !reference->is_array() || reference->as_array().size() != 2)
        return 0;
    const auto id = reference->as_array()[0].as_integer();
    const auto layer = reference->as_array()[1].as_integer();
    // An id or layer that isn't an integer keeps the loop from running, which gives 0. Both must
    // match, so an id in the other layer is not taken for the reference.
    for (std::size_t i = 0; id && layer && i < selection.size(); ++i)
        if (selection[i].element_id == *id && selection[i].layer == *layer)
            return i;
    return 0;
}

// Null, a value that isn't a number and a non-finite number all become 0, so the result can be
// compared and calculated with directly.
double number_or_zero(const json::Value* value) {
    const std::optional<double> number = value != nullptr ? value->as_double() : std::nullopt;
    return number && std::isfinite(*number) ? *number : 0;
}

// A number that differs in value, or a member that one side lacks.
bool differs(const json::Value* before, const json::Value* after) {
    if (before == nullptr || after == nullptr)
        return (before == nullptr) != (after == nullptr);
    const auto a = before->as_double();
    const auto b = after->as_double();
    // Numbers are compared by value first, so that 10 stored as an integer and 10.0 written by the
    // arithmetic don't count as a change.
    if (a && b)
        return *a != *b;
    return *before != *after;
}

// The result is never null, but it may be the shared empty object, so it is for reading only;
// write_back_entry creates missing values itself.
const json::Value* values_of(const json::Value& entry) {
    static const json::Value none = json::Object{};
    const json::Value* values = entry.find("values");
    return values != nullptr && values->is_object() ? values : &none;
}

// Collects over all layout entries of one element. `change` maps property names to new values;
// `units` records a changed unit code, which has no name of its own there.
struct ElementChange {
    json::Value change = json::Object{};
    bool units = false;
};

// Copies into the stored entry what the arrangement changed between the
// measured and the arranged values of one layout.
Result<void> write_back_entry(json::Value& stored, const json::Value& measured,
                              const json::Value& arranged, ElementChange& out) {
    // With "l" stored as 10 but sampled as 40, an arranged 40 leaves the stored 10 alone, while an
    // arranged 90 is written over it. Copying all arranged values would store the sampled ones
    // too.
    const json::Value* before = values_of(measured);
    const json::Value* after = values_of(arranged);
    json::Value* values = stored.find("values");
    if (values == nullptr || values->is_null())
        values = &stored.as_object().set("values", json::Object{});

    struct BoxKey {
        std::string_view key;
        std::string_view name; // in the change list; empty for a unit code
    };
    static constexpr BoxKey box_keys[] = {{"l", "x"},      {"t", "y"},    {"w", "width"},
                                          {"h", "height"}, {"unitX", ""}, {"unitY", ""}};
    bool height = false;
    for (const BoxKey& box : box_keys) {
        const json::Value* now = after->at_pointer("/path/" + std::string(box.key));
        // A member that the arranged copy lacks is skipped, so the stored one is never removed
        // here.
        if (!differs(before->at_pointer("/path/" + std::string(box.key)), now) || now == nullptr)
            continue;
        json::Value* path = KESMO_TRY(arranged::writable_member(*values, "path"));
        path->as_object().set(box.key, *now);
        // A new unit goes to the keys apart from the new position: "x"
        // and "y" name positions only.
        if (box.name.empty())
            out.units = true;
        else
            out.change.as_object().set(box.name, *now);
        height = height || box.key == "h";
    }
    // Done after the loop, when the new height is already in the stored values.
    if (height)
        take_text_min_height(*values);

    // The arranged values choose the transform's name, and both sides are read under it, so that
    // like is compared with like.
    const std::string_view transform_name = transform_key(*after);
    const json::Value* old_transform = before->find(transform_name);
    const json::Value* new_transform = after->find(transform_name);
    for (auto [key, name] :
         {std::pair{"translateX", "translate_x"}, {"translateY", "translate_y"}}) {
        const json::Value* now = json::member_at(new_transform, key);
        // A missing translation counts as 0, so an arrangement that only adds an explicit 0 writes
        // and keys nothing.
        if (number_or_zero(json::member_at(old_transform, key)) == number_or_zero(now) ||
            now == nullptr)
            continue;
        json::Value* record = KESMO_TRY(arranged::writable_member(*values, transform_name));
        record->as_object().set(key, *now);
        out.change.as_object().set(name, *now);
    }

    const json::Value* old_inherit = before->find("inherit");
    const json::Value* new_inherit = after->find("inherit");
    // Carries over the slots that arrange_positions added. It leaves `out` alone: a changed flag
    // is stored, but it is no property change to be keyed.
    if (new_inherit != nullptr && (old_inherit == nullptr || *old_inherit != *new_inherit))
        values->as_object().set("inherit", *new_inherit);
    return {};
}

// The stored element with only the arranged unit codes taken over: the
// step in which its keys change unit, before the new positions are keyed.
json::Value with_units_of(json::Value element, const json::Value& arranged) {
    json::Array* entries = json::array_at(&element, "respProps");
    const json::Array* targets = json::array_at(&arranged, "respProps");
    // Entries are paired by index, which holds because the arranged element comes from a copy of
    // the stored one. An entry without a path is left as it is.
    for (std::size_t i = 0; entries && targets && i < entries->size() && i < targets->size(); ++i)
        for (std::string_view unit : {"unitX", "unitY"}) {
            const json::Value* code = (*targets)[i].at_pointer("/values/path/" + std::string(unit));
            json::Value* path = (*entries)[i].at_pointer("/values/path");
            if (code != nullptr && path != nullptr && path->is_object())
                path->as_object().set(unit, *code);
        }
    return element;
}

} // namespace

json::Value element_at_time(const json::Value& element, const json::Value& timeline,
                            std::uint32_t time, ElementLayer layer) {
    json::Value copy = element;
    // Elements of type 8 in this layer are returned with their stored values, without sampling.
    if (layer == ElementLayer::Across && json::integer_at(element, "type") == 8)
        return copy;
    if (json::Array* entries = json::array_at(&copy, "respProps"))
        for (json::Value& entry : *entries)
            if (json::Value* values = entry.find("values"))
                *values =
                    sample_properties(timeline, layout_ids(entry), layer, element, *values, time)
                        .values;
    return copy;
}

std::string_view arrange_undo_name(std::string_view operation) {
    // Distributing and spacing also go by the alignment name.
    return operation.starts_with("same_") ? "Set Same Size" : "Set Alignment";
}

Result<EditOutcome<NoResult>> arrange_selection(const Project& project, std::int64_t scene_id,
                                                std::int64_t timeline_id, std::uint32_t time,
                                                std::span<const SelectedEntry> selection,
                                                const json::Value& arguments) {
    // 1. The arguments.
    const json::Value* name = arguments.find("operation");
    if (name == nullptr || !name->is_string())
        return fail("Missing arrangement");
    const std::string operation = name->as_string();
    const std::size_t r = reference_position(arguments.find("reference"), selection);
    const bool same_size = is_same_size(operation);
    ArrangeAgainst against = ArrangeAgainst::Elements;
    FlexibleLayout flexible = FlexibleLayout::Off;
    // A same-size operation ignores "relative_to", and "flexible_layout" is read only against the
    // parent, the one case in which a place can be a fraction of it.
    if (!same_size) {
        const json::Value* relative = arguments.find("relative_to");
        if (relative != nullptr && relative->is_string() && relative->as_string() == "parent") {
            against = ArrangeAgainst::Parent;
            const json::Value* option = arguments.find("flexible_layout");
            if (option != nullptr && option->is_true())
                flexible = FlexibleLayout::On;
        }
    }

    // 2. Enough elements, the parent counting as one.
    const std::size_t count = selection.size() + (against == ArrangeAgainst::Parent ? 1 : 0);
    // This also guarantees at least one selected element, as the parent alone makes a count of 1.
    // The reference index, which falls back to 0, is therefore valid in `records` below.
    if (count < minimum_count(operation))
        return fail("Not enough elements for this arrangement");

    const LayoutPair current = project_layout(project);
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        // 4. The scene and its timeline.
        const json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
        const std::size_t scene_index = KESMO_TRY(require_scene_index(document, scene_id));
        const std::string scene_path = "/scenes/" + std::to_string(scene_index);
        const json::Value* timeline = KESMO_TRY(require_scene_timeline(*scene, timeline_id));
        const PixelSize stage{number_or_zero(document.find("width")),
                              number_or_zero(document.find("height"))};

        // 5. Measure the selection at the playhead.
        std::vector<Measured> records;
        for (const SelectedEntry& entry : selection) {
            if (entry.layer != 0 && entry.layer != 1)
                return fail("Unknown layer");
            const ElementLayer layer = entry.layer == 1 ? ElementLayer::Across : ElementLayer::Main;
            const std::string root_path = entry.layer == 1 ? "/acrossScenes/0" : scene_path;
            const json::Value* root = document.at_pointer(root_path);
            if (root == nullptr || !root->is_object())
                return fail("Unknown scene layer");
            const ElementPath at = KESMO_TRY(locate_element(*root, entry.element_id));
            // Top-level elements get 0 for the layer root, and a parent without an integer id gets
            // -1, which keeps the two cases apart.
            const std::int64_t parent_id =
                at.parent_path.empty() ? 0
                                       : integer_id(*root->at_pointer(at.parent_path)).value_or(-1);
            // The container is measured at the same time and in the same layer as the element's
            // values, so that sizes and positions belong together.
            const RectSamplingOptions sampling{timeline, time,
                                               layer == ElementLayer::Across
                                                   ? RectSampling::AcrossLayer
                                                   : RectSampling::MainLayer};
            ContainerSizes sizes =
                KESMO_TRY(element_rect_in_container(*root, parent_id, stage, sampling));
            records.push_back({root_path + at.path, root_path + at.parent_path,
                               at.parent_path.empty(), layer,
                               element_at_time(*root->at_pointer(at.path), *timeline, time, layer),
                               std::move(sizes)});
        }
        // Taken only after the loop, since growing the vector could move its items and leave the
        // reference dangling.
        const Measured& reference = records[r];

        std::vector<json::Value> arranged;
        for (const Measured& record : records)
            arranged.push_back(record.at_time);
        if (same_size) {
            // 7. Everyone takes the reference's stored box size at the time.
            const json::Value* entries = reference.at_time.find("respProps");
            // A reference without an entry for the current layout falls back to the default one.
            // Its container size below does the same on its own.
            const json::Value* entry = layout_entry(entries, current);
            if (entry == nullptr)
                entry = layout_entry(entries, LayoutPair{});
            if (entry == nullptr)
                return fail("Missing reference size");
            auto size = reference.sizes.find(current);
            if (size == reference.sizes.end())
                size = reference.sizes.find(LayoutPair{});
            if (size == reference.sizes.end())
                return fail("Unknown reference layout");
            static const json::Value no_path;
            const json::Value* path = values_of(*entry)->find("path");
            const PixelRect box = element_rect_pixels(path ? *path : no_path, size->second);
            // The reference sets the size and stays as it is.
            for (std::size_t i = 0; i < arranged.size(); ++i)
                if (i != r)
                    KESMO_TRY(match_reference_size(arranged[i], records[i].sizes, current,
                                                   operation, {box.width, box.height}));
        } else {
            // 8. One container: the selection's parent, or the layer roots
            // of top-level elements, measured as the reference's.
            const bool one_parent = std::all_of(records.begin(), records.end(), [&](const auto& m) {
                return m.parent_path == reference.parent_path;
            });
            if (!one_parent && !std::all_of(records.begin(), records.end(),
                                            [](const auto& m) { return m.top_level; }))
                return fail("Choose elements that share a container");
            // The container is sampled as well, because its border width goes into the measured
            // outlines. For a top-level reference this is the layer root itself.
            const json::Value container = element_at_time(
                *document.at_pointer(reference.parent_path), *timeline, time, reference.layer);
            KESMO_TRY(arrange_positions(arranged, reference.sizes, operation, against, r, flexible,
                                        current, container));
        }

        // 9. Automatic keys, unless positions became percentages.
        const json::Value* auto_mode = document.find("autoKeyframeMode");
        const json::Value* auto_range = document.find("autoKeyframeRange");
        const bool auto_keys =
            auto_mode != nullptr && auto_mode->is_true() && flexible == FlexibleLayout::Off;
        const bool range = auto_range != nullptr && auto_range->is_true();

        // 10. Write back what changed, and key it at the playhead.
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Measured& record = records[i];
            json::Value* element = document.at_pointer(record.path);
            // A copy, because write_back_entry changes the stored element in place and the state
            // before it is still needed.
            const json::Value before = *element;
            json::Array* stored = json::array_at(element, "respProps");
            const json::Array* measured = json::array_at(&record.at_time, "respProps");
            const json::Array* changed = json::array_at(&arranged[i], "respProps");
            ElementChange change;
            for (std::size_t k = 0; stored && measured && changed && k < stored->size() &&
                                    k < measured->size() && k < changed->size();
                 ++k)
                if ((*stored)[k].is_object())
                    KESMO_TRY(
                        write_back_entry((*stored)[k], (*measured)[k], (*changed)[k], change));
            // Nothing to key for an element that kept its place, such as the reference of an
            // alignment.
            if (change.change.as_object().empty() && !change.units)
                continue;
            const json::Value after = *element;
            auto apply = [&](const json::Value& from, const json::Value& to,
                             const json::Value& properties) {
                return apply_property_changes_at_time(
                    document,
                    PropertyChangeAtTime{project.timeline_easings, scene_id, record.layer,
                                         timeline_id, time, auto_keys, range, current, properties,
                                         std::nullopt, from, to, record.sizes});
            };
            if (change.units) {
                // Keys change unit first, keeping their places; the new
                // positions are then keyed in the new unit.
                const json::Value step = with_units_of(before, after);
                KESMO_TRY(apply(before, step, json::Object{}));
                KESMO_TRY(apply(step, after, change.change));
            } else {
                KESMO_TRY(apply(before, after, change.change));
            }
        }
        return {};
    });
}

} // namespace kesmo::project

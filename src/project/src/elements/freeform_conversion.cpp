/*
 * Turns one shape element into a freeform that draws paths supplied by the caller, and gives it a
 * new object id. convert_to_freeform first lists the layouts and finds the base one, then does the
 * rest inside a single manifest edit: take an id, rewrite the element's type and id, store the
 * paths, and rename references. Paths pair with the listed layouts by index. The rename functions
 * walk the JSON tree and replace the old id wherever an action or animation names it.
 */
#include <optional>
#include <vector>

#include <kesmo/project/elements/element_creation.hpp>
#include <kesmo/project/elements/freeform_conversion.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/elements/element_fields.hpp>
#include <kesmo/project/model/elements/shape_layouts.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/records/object_ids.hpp>

namespace kesmo::project {
namespace {

constexpr std::int64_t freeform_shape_code = 594;
constexpr int shape_path_slot = 60;

// Shared input for every convert_layout call. It holds references, so the arrays must outlive it.
// layouts and paths have equal length, and base_index is a valid index into both.
struct Conversion {
    const json::Array& layouts; // the descriptions of list_shape_layouts
    std::size_t base_index = 0;
    const json::Array& paths;
    const json::Value& arrow; // of the freeform template
};

bool is_true(const json::Value& description, std::string_view key) {
    const json::Value* flag = description.find(key);
    return flag != nullptr && flag->is_true();
}

// A path's size and the layout's must agree: both missing (a member that is
// no number counts as missing) or equal numbers.
bool same_size(const json::Value& path, std::string_view path_key, const json::Value& layout,
               std::string_view layout_key) {
    const json::Value* drawn = path.find(path_key);
    const json::Value* measured = layout.find(layout_key);
    const auto a = drawn != nullptr ? drawn->as_double() : std::nullopt;
    const auto b = measured != nullptr ? measured->as_double() : std::nullopt;
    // Numbers are compared exactly, with no tolerance: 100 against 100.5 counts as a changed size.
    return a == b;
}

Result<void> convert_layout(const Conversion& conversion, json::Value& values, std::size_t index) {
    // 1. An inherited layout draws the base layout's outline.
    const json::Value& description = conversion.layouts[index];
    const bool inherited = is_true(description, "inherited");
    // With base_index 0, an inherited layout 2 takes path 0 and is checked against the
    // measurements of layout 0; the path supplied at index 2 is not read.
    const std::size_t source = inherited ? conversion.base_index : index;
    const json::Value& path = conversion.paths[source];
    const json::Value& measured = conversion.layouts[source];
    // 2. Drawn at the size the layout has now.
    if (!path.is_object() || !same_size(path, "path_width", measured, "width") ||
        !same_size(path, "path_height", measured, "height"))
        return fail("The path dimensions changed");
    // 3. The path, 4. the freeform's marks.
    KESMO_TRY(store_freeform_path(values, path));
    values.as_object().set("arrow", conversion.arrow);
    values.as_object().set("autoshapeType", json::Value::integer(freeform_shape_code));
    // 5. A layout drawn apart owns its path.
    const json::Value* flag = description.find("inherited");
    // Only an explicit false adds the slot; a missing or non-boolean flag adds nothing. The base
    // layout is left out because it is the source the others inherit from.
    if (flag != nullptr && flag->is_bool() && !flag->as_bool() && index != conversion.base_index) {
        const json::Value* inherit = values.find("inherit");
        if (inherit == nullptr || !inherit->is_array())
            return fail("Missing inheritance flags");
        KESMO_TRY(add_inherit_slot(values, shape_path_slot));
    }
    return {};
}

// The values of a layout entry, for writing.
Result<json::Value*> entry_values(json::Value& entry) {
    if (!entry.is_object())
        return fail("Missing shape");
    // An absent or null member becomes an empty object to write into, while values of another type
    // are an error.
    json::Value& values = entry.as_object()["values"];
    if (values.is_null())
        values = json::Object{};
    if (!values.is_object())
        return fail("Missing shape");
    return &values;
}

} // namespace

// Ids are compared as whole JSON values, so the integer 5 and the array [5] are different
// references. from and to must not lie inside value, since the walk overwrites ids while it still
// compares against them.
void rename_action_targets(json::Value& value, const json::Value& from, const json::Value& to) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            rename_action_targets(item, from, to);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [name, member] : value.as_object()) {
        if (name == "action_data" && member.is_object()) {
            if (json::Value* id = member.find("element_id"); id && *id == from) {
                *id = to;
                // A renamed action is not searched further, whereas one that names another element
                // is still walked for nested actions.
                continue;
            }
        }
        rename_action_targets(member, from, to);
    }
}

// Replaces ids in the entries of arrays named animations, then still descends into the same
// member, so animations nested deeper are reached too.
void rename_animation_targets(json::Value& value, const json::Value& from, const json::Value& to) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            rename_animation_targets(item, from, to);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [name, member] : value.as_object()) {
        if (name == "animations" && member.is_array())
            for (json::Value& animation : member.as_array())
                if (json::Value* id = animation.find("element_id"); id && *id == from)
                    *id = to;
        rename_animation_targets(member, from, to);
    }
}

// Actions are searched through the whole root, but animations under timelines alone, so an
// animations member elsewhere keeps its ids.
void rename_layer_targets(const json::Value& from, const json::Value& to, json::Value& root) {
    rename_action_targets(root, from, to);
    if (json::Value* timelines = root.find("timelines"))
        rename_animation_targets(*timelines, from, to);
}

Result<EditOutcome<std::int64_t>> convert_to_freeform(const Project& project,
                                                      const FreeformConversion& request) {
    // 1. The layouts as the page measured them.
    const json::Value layouts =
        KESMO_TRY(list_shape_layouts(project, request.scene_id, request.element_id, request.layer));
    const json::Array& descriptions = layouts.as_array();
    // 2. The base layout's outline is where inherited layouts draw from.
    std::optional<std::size_t> base_index;
    // The first layout written as [0,0] is the base. Finding one also proves that descriptions is
    // not empty, which the index 0 used further down relies on.
    for (std::size_t i = 0; i < descriptions.size() && !base_index; ++i)
        if (const json::Value* layout = descriptions[i].find("layout");
            layout && json::write_compact(*layout) == "[0,0]")
            base_index = i;
    if (!base_index)
        return fail("Missing base shape");
    // 3. One path per layout.
    if (!request.paths.is_array() || request.paths.as_array().size() != descriptions.size())
        return fail("The shape layouts changed");
    const json::Value template_record =
        element_template(static_cast<std::int64_t>(ElementType::Freeform));
    const json::Value* arrow = template_record.at_pointer("/respProps/0/values/arrow");
    // The braces matter: arrow binds to a temporary copy, and brace initialization of an aggregate
    // extends its life to that of conversion. A template without an arrow yields a default value.
    const Conversion conversion{descriptions, *base_index, request.paths.as_array(),
                                arrow != nullptr ? *arrow : json::Value()};

    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<std::int64_t> {
            // 4.1 The layer root.
            json::Value* scene = KESMO_TRY(require_scene(document, request.scene_id));
            json::Value* root = request.layer == LayerKind::Across
                                    ? find_layer_container(document, 0, LayerKind::Across)
                                    : scene;
            if (root == nullptr)
                return fail("Unknown scene");
            // 4.2 A new id.
            const std::int64_t id = KESMO_TRY(next_object_id(*root));
            // The upper limit itself is not handed out, so that id + 1, stored as the next id,
            // does not exceed highest_object_id.
            if (id >= highest_object_id)
                return fail("No available object IDs");
            root->as_object().set("nextChildId", json::Value::integer(id + 1));
            // 4.3 The element becomes a freeform.
            json::Value* element = find_element_by_id(*root, request.element_id);
            if (element == nullptr)
                return fail("Missing shape");
            element->as_object().set(
                "type", json::Value::integer(static_cast<std::int64_t>(ElementType::Freeform)));
            element->as_object().set("id", json::Value::integer(id));
            // 4.5 Every layout takes its path.
            json::Value* entries = element->find("respProps");
            if (entries != nullptr && entries->is_array()) {
                for (std::size_t n = 0; n < entries->as_array().size(); ++n) {
                    // The layouts were listed before this edit, so the document may hold more
                    // entries than were measured. The test also keeps the index inside both
                    // arrays.
                    if (n >= descriptions.size())
                        return fail("The shape layouts changed");
                    json::Value* values = KESMO_TRY(entry_values(entries->as_array()[n]));
                    KESMO_TRY(convert_layout(conversion, *values, n));
                }
            } else {
                // Without a respProps array the element's own members act as layout 0.
                KESMO_TRY(convert_layout(conversion, *element, 0));
            }
            // 4.6 References follow the new id.
            const json::Value from = element_id_value(request.element_id, request.layer);
            const json::Value to = element_id_value(id, request.layer);
            if (request.layer == LayerKind::Across) {
                // Any scene may refer to an across-scene element, so all are walked. Ids on a
                // scene's own layer are counted from that scene's root, so the other branch stays
                // within it: the same number in another scene can be a different element.
                if (json::Value* scenes = document.find("scenes"); scenes && scenes->is_array())
                    for (json::Value& each : scenes->as_array()) {
                        rename_action_targets(each, from, to);
                        if (json::Value* timelines = each.find("timelines"))
                            rename_animation_targets(*timelines, from, to);
                    }
                // The layer's own records name its elements either way, and
                // document actions can name them too.
                rename_layer_targets(from, to, *root);
                rename_layer_targets(json::Value::integer(request.element_id),
                                     json::Value::integer(id), *root);
                if (json::Value* events = document.find("events"))
                    rename_action_targets(*events, from, to);
            } else {
                rename_layer_targets(from, to, *root);
            }
            return id;
        }));
    // 4.7
    if (!outcome.is_changed())
        return fail("The shape did not change");
    return outcome;
}

} // namespace kesmo::project

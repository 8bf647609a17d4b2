/*
 * Writes parsed Canvas edits into the manifest as one edit, motion path anchors first and then
 * each element. For an element, the new values are written to the layouts that should receive them
 * and compared with what the animation shows at the current time; the real differences are
 * gathered as named changes. Copies of the element from before and after go with those changes to
 * the step that applies them at the given time. The order matters throughout: sampling and box
 * restoring need the state from before the first write, and the copy from after must include the
 * restored boxes.
 */
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/elements/property_writing.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/canvas_geometry.hpp>
#include <kesmo/project/properties/property_changes_at_time.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/records/shape_library.hpp>
#include <kesmo/project/timelines/animation_switches.hpp>

namespace kesmo::project {
namespace {

// In the keys, `name` labels the change that is reported, `key` is the member written in the
// element, and `unit` names the member holding its unit.
struct CodeRow {
    std::int64_t code;
    GeometryPropertyKeys keys;
};

// The four rows with a unit are stored under `path`, the rest under a transform. Codes 84 and 85
// share a name because run_element joins them into one location with x and y. The codes also serve
// as slot numbers for the inheritance flags.
constexpr std::array<CodeRow, 18> code_rows{{
    {0, {"x", "l", "unitX"}},
    {2, {"y", "t", "unitY"}},
    {4, {"width", "w", "unitW"}},
    {5, {"height", "h", "unitH"}},
    {7, {"scale_x", "scaleX", std::nullopt}},
    {8, {"scale_y", "scaleY", std::nullopt}},
    {9, {"skew_x", "skewX", std::nullopt}},
    {10, {"skew_y", "skewY", std::nullopt}},
    {11, {"rotation", "rotate", std::nullopt}},
    {12, {"origin_x", "originX", std::nullopt}},
    {13, {"origin_y", "originY", std::nullopt}},
    {83, {"_canvas_origin_z", "originZ", std::nullopt}},
    {84, {"_canvas_location", "translateX", std::nullopt}},
    {85, {"_canvas_location", "translateY", std::nullopt}},
    {86, {"translate_z", "translateZ", std::nullopt}},
    {87, {"rotation_x", "rotateX", std::nullopt}},
    {88, {"rotation_y", "rotateY", std::nullopt}},
    {89, {"scale_z", "scaleZ", std::nullopt}},
}};

// The inheritance slot for the path as a whole, next to the slots for single properties, which use
// their codes.
constexpr int path_slot = 60;
constexpr std::string_view fit_size_label = "Fit Size to Path";

// Unit codes 1 and 2 mean that the number is stored as a fraction, so 50 percent is 0.5. A
// property without a unit is never a percentage here.
bool percent_unit(const json::Value& values, std::optional<std::string_view> unit) {
    if (!unit)
        return false;
    const json::Value* code = values.at_pointer("/path/" + std::string(*unit));
    auto value = code != nullptr ? code->as_integer() : std::nullopt;
    return value == 1 || value == 2;
}

// A missing or non-integer unit reads as 0, so a layout that omits it matches one that stores 0.
std::int64_t unit_code(const json::Value& values, std::string_view unit) {
    const json::Value* code = values.at_pointer("/path/" + std::string(unit));
    return code != nullptr ? code->as_integer().value_or(0) : 0;
}

// The flat `transform2d` is used when it is an object and `transform` is missing or null. With
// neither present the answer is `transform`, which set_geometry_value then creates.
std::string_view container_of(const json::Value& values, const GeometryPropertyKeys& keys) {
    if (keys.unit)
        return "path";
    const json::Value* transform = values.find("transform");
    const json::Value* flat = values.find("transform2d");
    if ((transform == nullptr || transform->is_null()) && flat != nullptr && flat->is_object())
        return "transform2d";
    return "transform";
}

// Writes one stage value; gives the container it went to.
Result<std::string_view> set_geometry_value(json::Value& values, std::int64_t code, double stage,
                                            const GeometryPropertyKeys& keys) {
    // Scales and the rotation origin come as percent (150, 50).
    const bool scale = code == 7 || code == 8 || code == 89 || code == 12 || code == 13;
    // A scale of 150 is stored as 1.5, and a width of 50 in a percent unit as 0.5. A rotation of
    // 45 stays 45.
    const double value = percent_unit(values, keys.unit) || scale ? stage / 100 : stage;
    const std::string_view name = container_of(values, keys);
    json::Value& container = values.as_object()[name];
    if (container.is_null())
        container = json::Object{};
    if (!container.is_object())
        return fail("Malformed element geometry");
    const json::Value* stored = container.find(keys.key);
    // An equal number is not written again, which leaves the stored value exactly as it was.
    if (stored == nullptr || !stored->is_number() || stored->as_double() != value)
        container.as_object().set(keys.key, json::Value::from_double(value));
    // Setting the height drops the text's `minHeight`, even when the height itself was already
    // equal.
    if (code == 5)
        if (json::Value* text = values.find("text"); text != nullptr && text->is_object())
            text->as_object().erase("minHeight");
    return name;
}

// Has a side effect: an entry without `values` gets an empty object. Null means that the entry or
// its `values` has the wrong type.
json::Value* entry_values(json::Value& entry) {
    if (!entry.is_object())
        return nullptr;
    json::Value& values = entry.as_object()["values"];
    if (values.is_null())
        values = json::Object{};
    return values.is_object() ? &values : nullptr;
}

// The layout rule: the current layout always, the layouts that follow the
// base while it is current, none else. Gives the container written.
Result<std::optional<std::string_view>> write_code(json::Value& element, LayoutPair current,
                                                   std::int64_t code, double stage,
                                                   const GeometryPropertyKeys& keys) {
    // An element without per-layout entries holds its values directly, so there is a single place
    // to write.
    json::Value* entries = element.find("respProps");
    if (entries == nullptr || !entries->is_array())
        return std::optional<std::string_view>(
            KESMO_TRY(set_geometry_value(element, code, stage, keys)));
    // The current layout is located first, so that a missing one fails before any number is
    // written. The first match counts. The loop below recognises it by address, which works
    // because the list of entries is not resized in between.
    json::Value* current_values = nullptr;
    for (json::Value& entry : entries->as_array())
        if (entry.is_object() && layout_ids(entry) == current && current_values == nullptr)
            current_values = entry_values(entry);
    if (current_values == nullptr)
        return fail(std::string(missing_layout_message));

    std::optional<std::string_view> written;
    for (json::Value& entry : entries->as_array()) {
        json::Value* values = entry_values(entry);
        if (values == nullptr)
            continue;
        // Read before the write, since the branch below may set this very flag.
        const bool overridden = has_inherit_flag(*values, static_cast<int>(code));
        if (values == current_values) {
            const json::Value before = *values;
            written = KESMO_TRY(set_geometry_value(*values, code, stage, keys));
            // The first real change in a breakpoint layout marks the property as its own. If width
            // goes from 200 to 250 there, slot 4 is flagged, and a later width edit in the base
            // layout leaves the 250 alone.
            if (!current.is_base() && !overridden && *values != before)
                KESMO_TRY(add_inherit_slot(*values, static_cast<int>(code)));
            continue;
        }
        // A layout measuring in another unit would read the number in it.
        if (!current.is_base() || overridden ||
            (keys.unit && unit_code(*values, *keys.unit) != unit_code(*current_values, *keys.unit)))
            continue;
        // Each layout picks its own container, so one may write to `transform` and another to
        // `transform2d`. The caller hears of the current layout's container alone.
        KESMO_TRY(set_geometry_value(*values, code, stage, keys));
    }
    return written;
}

// Falls back to the first entry when no entry has this layout, unlike write_code, which fails. The
// result can still be null if the chosen entry has no `values`.
const json::Value* current_layout_values(const json::Value& element, LayoutPair current) {
    const json::Value* entries = element.find("respProps");
    if (entries == nullptr || !entries->is_array() || entries->as_array().empty())
        return nullptr;
    for (const json::Value& entry : entries->as_array())
        if (entry.is_object() && layout_ids(entry) == current)
            return entry.find("values");
    return entries->as_array().front().find("values");
}

// A missing scene and a missing timeline give the same failure. run_anchor passes it on, while
// run_element carries on without a timeline.
Result<json::Value*> scene_timeline(json::Value& document, std::size_t scene_index,
                                    std::int64_t timeline_id) {
    json::Value* scenes = document.find("scenes");
    if (scenes == nullptr || !scenes->is_array() || scene_index >= scenes->as_array().size())
        return fail("Unknown timeline");
    json::Value* timelines = scenes->as_array()[scene_index].at_pointer("/timelines/timelines");
    if (timelines != nullptr && timelines->is_array())
        for (json::Value& timeline : timelines->as_array())
            if (const json::Value* id = timeline.find("id"); id && id->as_integer() == timeline_id)
                return &timeline;
    return fail("Unknown timeline");
}

// Timelines key an across-layer element as [7] and a scene element as 7, which keeps equal ids in
// the two layers apart.
json::Value element_key(std::int64_t id, std::int64_t layer) {
    if (layer == 1)
        return json::Array{json::Value::integer(id)};
    return json::Value::integer(id);
}

// Facts shared by all edits of one request, read once at the start. It holds references to the
// project and the request, so it must not outlive the call that builds it.
struct Run {
    const Project& project;
    const CanvasGeometryRequest& request;
    LayoutPair current;
    bool responsive = false;
    PixelSize stage;
    bool auto_mode = false;
    bool auto_range = false;
    std::int64_t easing = 0;
};

// Layer 0 is the scene chosen by the request and layer 1 is the first record of `acrossScenes`.
// The pointer leads into the document, so callers can change the element in place.
Result<json::Value*> layer_record(json::Value& document, const Run& run, std::int64_t layer) {
    if (layer != 0 && layer != 1)
        return fail("Unknown Canvas layer");
    if (layer == 1 && !run.project.across_scene)
        return fail("Missing across layer");
    json::Value* record = nullptr;
    if (layer == 0) {
        json::Value* scenes = document.find("scenes");
        if (scenes && scenes->is_array() && run.request.scene_index < scenes->as_array().size())
            record = &scenes->as_array()[run.request.scene_index];
    } else if (json::Value* across = document.find("acrossScenes");
               across && across->is_array() && !across->as_array().empty()) {
        record = &across->as_array().front();
    }
    if (record == nullptr)
        return fail(layer == 1 ? "Missing across layer" : "The element is locked or missing");
    return record;
}

Result<void> check_unlocked(const json::Value& layer, std::int64_t id) {
    if (!locate_element(layer, id))
        return fail("The element is locked or missing");
    return {};
}

// The layer record is needed just to check the element; the edit itself changes the timeline. That
// timeline is taken from the request's scene even for an across-layer element, whose key then
// tells it apart.
Result<void> run_anchor(json::Value& document, const Run& run, const MotionAnchorEdit& edit) {
    json::Value* layer = KESMO_TRY(layer_record(document, run, edit.layer));
    KESMO_TRY(check_unlocked(*layer, edit.element_id));
    json::Value* timeline =
        KESMO_TRY(scene_timeline(document, run.request.scene_index, run.request.timeline_id));
    return edit_motion_anchor(*timeline, element_key(edit.element_id, edit.layer), run.current,
                              run.responsive, edit, run.easing);
}

// A breakpoint layout whose box the path edit must not reach keeps its old
// box, now as its own.
Result<void> keep_layout_boxes(json::Value& element, const json::Value& before,
                               const ElementGeometryEdit& edit,
                               const std::set<LayoutPair>& animated) {
    json::Value* entries = element.find("respProps");
    const json::Value* old_entries = before.find("respProps");
    if (entries == nullptr || !entries->is_array() || old_entries == nullptr ||
        !old_entries->is_array())
        return {};
    auto& list = entries->as_array();
    // Old and new entries are paired by position, so this relies on the edit not having reordered
    // them. The base layout is passed over, as it is the one being edited.
    for (std::size_t i = 0; i < list.size() && i < old_entries->as_array().size(); ++i) {
        const LayoutPair layout = layout_ids(list[i]);
        json::Value* values = entry_values(list[i]);
        const json::Value* old_values = old_entries->as_array()[i].find("values");
        if (layout.is_base() || values == nullptr || old_values == nullptr ||
            !old_values->is_object())
            continue;
        // Three things protect a box: the layout's own path flag, a path animation in that layout,
        // or an own box value that differs from the edited one.
        bool keep = has_inherit_flag(*values, path_slot) || animated.contains(layout);
        for (const auto& [code, stage] : edit.values) {
            const auto keys = geometry_property_keys(code);
            if (!keys || !keys->unit || !has_inherit_flag(*values, static_cast<int>(code)))
                continue;
            const auto stored =
                finite_number(values->at_pointer("/path/" + std::string(keys->key)));
            const double factor = percent_unit(*values, keys->unit) ? 100 : 1;
            // The stored number is brought back to stage units first: 0.5 in a percent unit is 50,
            // so against an edited 60 the box is kept. The small tolerance absorbs rounding from
            // dividing and multiplying by 100.
            keep = keep || (stored && std::abs(*stored * factor - stage) > 1e-8);
        }
        if (!keep)
            continue;
        // Collects which of x, y, width and height the edit changed. This must happen before the
        // old values are put back, when the difference would be gone.
        std::vector<int> moved;
        for (const CodeRow& row : code_rows) {
            if (!row.keys.unit)
                continue;
            const std::string at = "/path/" + std::string(row.keys.key);
            const json::Value* now = values->at_pointer(at);
            const json::Value* was = old_values->at_pointer(at);
            if ((now == nullptr) != (was == nullptr) || (now && *now != *was))
                moved.push_back(static_cast<int>(row.code));
        }
        *values = *old_values;
        // The flags go on after the old values are restored, because they live in those values and
        // would be overwritten. From then on the layout counts the path and the moved properties
        // as its own.
        for (int slot : {path_slot})
            if (!add_inherit_slot(*values, slot))
                return fail("Invalid path inheritance flags");
        for (int code : moved)
            if (!add_inherit_slot(*values, code))
                return fail("Invalid path inheritance flags");
    }
    return {};
}

Result<void> run_element(json::Value& document, const Run& run, std::int64_t id,
                         std::int64_t layer_number, const ElementGeometryEdit& edit) {
    const bool has_path = edit.object.find("path") != nullptr;
    const bool fit_size = run.request.label == fit_size_label;
    // Other labels that carry a path, such as "Change Path", do not restore the boxes of other
    // layouts.
    const bool path_edit = has_path && (fit_size || run.request.label == "Paste Path");

    // A timeline that cannot be found is not an error at this point: the morph check and the
    // sampling are skipped, and every value then counts as changed.
    auto found_timeline =
        scene_timeline(document, run.request.scene_index, run.request.timeline_id);
    const json::Value* timeline = found_timeline ? *found_timeline : nullptr;
    std::set<LayoutPair> animated;
    // Fitting the size first asks whether the path is animated. If it is in the current layout,
    // the whole element edit ends here successfully, its numeric values included. Other animated
    // layouts are remembered for keep_layout_boxes.
    if (fit_size && timeline != nullptr) {
        const AnimationTarget target{id, layer_number == 1 ? LayerKind::Across : LayerKind::Main};
        const auto animates = [&](LayoutPair layout) {
            return path_morph_state(*timeline, layout, {&target, 1}, {}) != PathMorphState::none;
        };
        // A path animated where the user edits is left to its keys.
        if (animates(run.current))
            return {};
        if (const json::Value* entries = timeline->find("respAnims");
            path_edit && entries && entries->is_array())
            for (const json::Value& layout : entries->as_array())
                if (layout.is_object() && animates(layout_ids(layout)))
                    animated.insert(layout_ids(layout));
    }

    json::Value* layer = KESMO_TRY(layer_record(document, run, layer_number));
    KESMO_TRY(check_unlocked(*layer, id));
    const auto parent = find_parent_group(*layer, id);
    if (!parent)
        return fail("Missing parent");
    // Measured before anything is written, so the sizes describe the element as it was.
    const ContainerSizes sizes = KESMO_TRY(element_rect_in_container(*layer, *parent, run.stage));
    json::Value* element = find_element_by_id(*layer, id);
    if (element == nullptr)
        return fail("Missing element");
    // A full copy, because `element` is changed in place from here on. Sampling, box restoring and
    // the final step all need the old state.
    const json::Value before = *element;

    json::Value changes = json::Object{};
    if (!edit.object.as_object().empty()) {
        // Path and adjustments are written before the numbers, so an explicit width or position in
        // the same edit has the last word.
        KESMO_TRY(create_element_properties(*element, edit.object, {}, run.current, sizes));
        if (has_path)
            changes.as_object().set("_canvas_path", edit.stage_path);
    }

    const ElementLayer element_layer =
        layer_number == 1 ? ElementLayer::Across : ElementLayer::Main;
    std::optional<json::Value> sampled;
    // Samples what the element showed at this time before the edit. It stays empty without a
    // timeline or layout values.
    if (const json::Value* values = current_layout_values(before, run.current); values && timeline)
        sampled = sample_properties(*timeline, run.current, element_layer, before, *values,
                                    run.request.time)
                      .values;

    std::map<std::int64_t, std::optional<std::string_view>> containers;
    // All codes are written before any is compared, and the container of each is remembered so
    // that the comparison reads the same place.
    for (const auto& [code, stage] : edit.values) {
        const GeometryPropertyKeys keys = KESMO_TRY(geometry_property_keys(code));
        containers[code] = KESMO_TRY(write_code(*element, run.current, code, stage, keys));
    }

    // Fetched after the writes, which may add members and move the values this points to.
    const json::Value* now = current_layout_values(*element, run.current);
    for (const auto& [code, stage] : edit.values) {
        // Dereferenced unchecked because the loop above has already looked up the same code
        // successfully.
        const GeometryPropertyKeys keys = *geometry_property_keys(code);
        // Both numbers are in stored form. If a scale of 150 was written as 1.5 and the animation
        // already showed 1.5, it is no change; had it shown 1.2, `scale_x` would be reported as
        // 150, the stage number. Without a sample to compare with, the value is always reported.
        if (const auto& container = containers[code]; container && sampled && now) {
            const std::string at = "/" + std::string(*container) + "/" + std::string(keys.key);
            const auto was = finite_number(sampled->at_pointer(at));
            const auto is = finite_number(now->at_pointer(at));
            if (was && is && std::abs(*was - *is) <= 1e-5)
                continue;
        }
        // An edit may carry just one axis, in which case the location holds x or y alone.
        if (code == 84 || code == 85) {
            json::Value& location = changes.as_object()["_canvas_location"];
            if (!location.is_object())
                location = json::Object{};
            location.as_object().set(code == 84 ? "x" : "y", json::Value::from_double(stage));
        } else {
            changes.as_object().set(keys.name, json::Value::from_double(stage));
        }
    }
    if (has_path && !fit_size && now != nullptr) {
        if (!is_outline_shape(*now))
            changes.as_object().set("_canvas_path_box", json::Value(true));
    }
    // Runs in the base layout alone, since that is where an edit spreads to other layouts. It has
    // to come before `after` is copied, or the copy would hold the boxes that were just undone.
    if (path_edit && run.current.is_base())
        KESMO_TRY(keep_layout_boxes(*element, before, edit, animated));

    const json::Value after = *element;
    const PropertyChangeAtTime at_time{run.project.timeline_easings,
                                       run.request.scene_id,
                                       element_layer,
                                       run.request.timeline_id,
                                       run.request.time,
                                       run.auto_mode,
                                       run.auto_range,
                                       run.current,
                                       changes,
                                       std::nullopt,
                                       before,
                                       after,
                                       sizes};
    return apply_property_changes_at_time(document, at_time);
}

} // namespace

// Serves both as the lookup for writing and as the parser's test for known codes; a code without a
// row is a failure.
Result<GeometryPropertyKeys> geometry_property_keys(std::int64_t code) {
    for (const CodeRow& row : code_rows)
        if (row.code == code)
            return row.keys;
    return fail("Unknown Canvas geometry property");
}

Result<EditOutcome<NoResult>> apply_canvas_geometry(const Project& project,
                                                    const CanvasGeometryRequest& request,
                                                    std::span<const MotionAnchorEdit> anchors,
                                                    const ElementGeometryEdits& edits) {
    // A failure in any anchor or element ends the edit at once, and the edits still to come are
    // not run.
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        Run run{project, request, {}, false, {}, false, false, 0};
        run.current = project_layout(project);
        run.responsive = is_responsive_mode(document.find("layoutBreakpoints"));
        // A missing or non-finite stage size counts as 0.
        run.stage = {finite_number(document.find("width")).value_or(0),
                     finite_number(document.find("height")).value_or(0)};
        const json::Value* auto_mode = document.find("autoKeyframeMode");
        const json::Value* auto_range = document.find("autoKeyframeRange");
        // Both automatic keyframe settings are off unless the document stores a literal true.
        run.auto_mode = auto_mode != nullptr && auto_mode->is_true();
        run.auto_range = auto_range != nullptr && auto_range->is_true();
        run.easing = easing_choice(project.timeline_easings, request.scene_id, request.timeline_id);
        // Anchors go first, so the elements are sampled against the motion path as already edited.
        for (const MotionAnchorEdit& anchor : anchors)
            KESMO_TRY(run_anchor(document, run, anchor));
        for (const auto& [element, edit] : edits)
            KESMO_TRY(run_element(document, run, element.first, element.second, edit));
        return {};
    });
}

} // namespace kesmo::project

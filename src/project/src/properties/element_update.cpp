/*
 * Changes the properties of one element in a parsed manifest document, working in place inside the
 * edit driver. An effect preset is first expanded into ordinary property changes. The target is
 * then checked against the project's index, and requests that ask for nothing new are dropped.
 * What remains is written to the element, after which its units are converted and its values are
 * keyed at the playhead. Copies of the element from before and after the write tell the later
 * steps what changed, so the order of the steps matters.
 */
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/elements/element_source.hpp>
#include <kesmo/project/model/elements/property_writing.hpp>
#include <kesmo/project/model/scenes/background_image.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/element_update.hpp>
#include <kesmo/project/properties/measure_units.hpp>
#include <kesmo/project/properties/property_changes_at_time.hpp>
#include <kesmo/project/properties/unit_changes.hpp>
#include <kesmo/project/records/element_data.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/shape_library.hpp>
#include <kesmo/project/scenes/scene_edits.hpp>
#include <kesmo/project/scenes/scene_names.hpp>
#include <kesmo/project/timelines/playback_refresh.hpp>

namespace kesmo::project {

namespace {

// The preset number is the index into this table, so the order of the angles is part of what
// callers rely on: preset 0 gives 225 and preset 7 gives 180.
constexpr std::array<std::int64_t, 8> shadow_angles{225, 270, 315, 135, 90, 45, 0, 180};

// One filter member with its whole-number value, used both for the neutral set and for the
// presets. The name is a view, here of string literals, which last as long as the program.
struct FilterField {
    std::string_view name;
    std::int64_t value;
};
// What each filter preset sets over the neutral values.
const std::array<std::vector<FilterField>, 9>& filter_presets() {
    // Built once, on the first call, and returned by reference afterwards. The position is the
    // preset number, and preset 0 is empty, so it amounts to the neutral filter.
    static const std::array<std::vector<FilterField>, 9> presets{{
        {},
        {{"hue_degrees", 10}, {"saturate_percent", 150}},
        {{"contrast_percent", 90}, {"brightness_percent", 110}, {"saturate_percent", 150}},
        {{"brightness_percent", 105}, {"saturate_percent", 60}},
        {{"blur_px", 1}},
        {{"hue_degrees", 180}},
        {{"invert_percent", 100}},
        {{"sepia_percent", 100}},
        {{"grayscale_percent", 100}},
    }};
    return presets;
}

// Names all eight members, so that values left by an earlier filter are overwritten and not mixed
// with the new ones. The members that scale the picture are neutral at 100, the others at 0.
json::Object neutral_filter() {
    json::Object filter;
    for (auto [name, value] : std::array<FilterField, 8>{{{"invert_percent", 0},
                                                          {"hue_degrees", 0},
                                                          {"contrast_percent", 100},
                                                          {"brightness_percent", 100},
                                                          {"saturate_percent", 100},
                                                          {"sepia_percent", 0},
                                                          {"grayscale_percent", 0},
                                                          {"blur_px", 0}}})
        filter.set(name, json::Value::integer(value));
    return filter;
}

// Searches the tree depth first and returns a pointer into the entries, valid as long as they are.
// With through_unlocked set, a locked entry is skipped together with its children, so an unlocked
// element inside a locked group is not found either.
const PaneEntry* find_pane_entry(const std::vector<PaneEntry>& entries, std::int64_t id,
                                 bool through_unlocked) {
    for (const PaneEntry& entry : entries) {
        if (through_unlocked && entry.is_locked)
            continue;
        if (entry.id == id)
            return &entry;
        if (const PaneEntry* found = find_pane_entry(entry.children, id, through_unlocked))
            return found;
    }
    return nullptr;
}

// A missing member and one that is not a number both count as 0.
double number_or_zero(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member ? member->as_double().value_or(0) : 0;
}

// A dash offset or line length is taken only in its own draw mode; one
// handed back as stored asks for nothing, so it does not count.
void drop_unchanged_line_fields(json::Value& changes, const json::Value& element,
                                LayoutPair current) {
    json::Value* border = changes.find("border");
    if (!border || !border->is_object())
        return;
    // Each lookup may come back empty. Without stored values for this layout nothing can be equal,
    // and both fields stay in the request.
    const json::Value* values = layout_entry(element.find("respProps"), current);
    values = values ? values->find("values") : nullptr;
    // Pairs the name used in the request with the name used in the stored border.
    for (auto [field, key] :
         {std::pair{"dash_offset", "dashOffset"}, std::pair{"line_length", "lineLength"}}) {
        const json::Value* given = border->find(field);
        const json::Value* stored =
            values ? values->at_pointer(std::string("/border/") + key) : nullptr;
        // Numbers are compared by value, not by how they are written, so a requested 5 matches a
        // stored 5.0. The erase comes last because given points into the object it is erased from.
        if (given && stored && given->is_number() && stored->is_number() &&
            given->as_double() == stored->as_double())
            border->as_object().erase(field);
    }
    // Without this, a request that held just unchanged fields would still ask for a border change.
    if (border->as_object().empty())
        changes.as_object().erase("border");
}

} // namespace

// An empty optional means that no preset was asked for and the request is to be used as it is. A
// preset that is asked for but malformed is a failure. On success, changes holds the values to
// write and fields names those that the preset itself sets.
Result<std::optional<EffectPreset>> effect_preset_changes(const json::Value& changes) {
    if (!changes.is_object())
        return std::optional<EffectPreset>();
    for (std::string_view group : {"shadow", "filter"}) {
        const json::Value* request = changes.find(group);
        if (!request || !request->is_object())
            continue;
        const json::Value* preset = request->find("preset");
        const json::Value* reset = request->find("reset");
        if (!preset && !reset)
            continue;
        // A preset has to stand alone in the request. {"filter": {"preset": 1}} passes, but adding
        // a name beside the filter, or a reset beside the preset, makes one of the two sizes 2 and
        // is refused.
        if (changes.as_object().size() != 1 || request->as_object().size() != 1)
            return fail("Apply a single effect preset at a time");
        EffectPreset result;
        // Reset is known to the filter group alone and must be true. For a shadow, or with another
        // value, the code goes on to the number test, finds no preset and fails.
        if (group == "filter" && reset && reset->is_true()) {
            result.changes = json::Value(json::Object{{"filter", json::Value(neutral_filter())}});
            return std::optional(std::move(result));
        }
        auto number = preset && preset->is_number() ? json::unsigned_value(preset->number_text())
                                                    : std::nullopt;
        if (!number)
            return fail("Invalid effect preset");
        if (group == "shadow") {
            // Eight angles allow the numbers 0 to 7. The test has to come before the subscript.
            if (*number >= shadow_angles.size())
                return fail("Invalid shadow preset");
            const std::int64_t angle = shadow_angles[static_cast<std::size_t>(*number)];
            // The angle is the one value that differs between shadow presets: preset 1 gives 270
            // with the same blur, colour, distance and style as the rest.
            result.changes = json::Value(json::Object{
                {"shadow", json::Value(json::Object{{"angle", json::Value::integer(angle)},
                                                    {"blur", json::Value::integer(5)},
                                                    {"color", json::Value("#80000000")},
                                                    {"distance", json::Value::integer(5)},
                                                    {"style", json::Value("drop_shadow")}})}});
            // Preset 5's angle is the stored default.
            if (*number != 5)
                result.fields.push_back("angle");
            return std::optional(std::move(result));
        }
        if (*number >= filter_presets().size())
            return fail("Invalid filter preset");
        // Starts from neutral and lays the preset over it. Preset 3 ends with brightness 105 and
        // saturation 60, while contrast stays 100 and the other five stay neutral; its fields list
        // names just the two.
        json::Object filter = neutral_filter();
        for (const FilterField& field : filter_presets()[static_cast<std::size_t>(*number)]) {
            filter.set(field.name, json::Value::integer(field.value));
            result.fields.push_back(std::string(field.name));
        }
        result.changes = json::Value(json::Object{{"filter", json::Value(std::move(filter))}});
        return std::optional(std::move(result));
    }
    return std::optional<EffectPreset>();
}

// The project supplies the index and the state before the edit, while writes go to the document,
// which has to be the manifest of that same project. The result names the element that was edited,
// not the values written.
Result<json::Value> update_element_properties_in(json::Value& document, const Project& project,
                                                 const ElementUpdate& update) {
    // 1. Presets.
    const std::optional<EffectPreset> preset = KESMO_TRY(effect_preset_changes(update.changes));
    // A reference into either the preset or the update, so the preset has to stay alive for the
    // whole function.
    const json::Value& requested = preset ? preset->changes : update.changes;

    // 2. to 4. Layer, lock and name, from the index.
    const SceneEntry* layer = update.across
                                  ? (project.across_scene ? &*project.across_scene : nullptr)
                                  : find_scene_entry(project, update.scene_id);
    // Null when the scene is not in the index, or when the across layer is asked for and the
    // project has none.
    if (!layer)
        return fail("Missing element layer");
    if (!find_pane_entry(layer->pane_entries, update.element_id, true)) {
        // The whole request is compared, so a locked element can be unlocked with exactly
        // {"locked": false}. Adding any other member to it is refused unless allow_locked is set.
        const bool unlocking =
            requested == json::Value(json::Object{{"locked", json::Value(false)}});
        if (!(update.allow_locked || unlocking) ||
            !find_pane_entry(layer->pane_entries, update.element_id, false))
            return fail("Unknown or locked element");
    }
    if (const json::Value* name = requested.is_object() ? requested.find("name") : nullptr;
        name && name->is_string()) {
        // The name is compared in its normalised form, since that is the form the index is
        // searched with.
        const std::string normalised = normalize_scene_name(name->as_string());
        auto current = layer->element_name_map->find(update.element_id);
        const bool same =
            current != layer->element_name_map->end() && current->second == normalised;
        // An element that keeps its own name skips the search. Otherwise the name must not belong
        // to another element found for this scene and layer.
        if (!same && find_scene_by_name(project, update.scene_id,
                                        update.across ? NamedLayer::Across : NamedLayer::Scene,
                                        NamedThing::Element, update.element_id, normalised))
            return fail("The element name already exists.\nPlease enter another name.");
    }

    // 5. and 6. The scene, the stage and the settings.
    json::Value* scene = KESMO_TRY(require_scene(document, update.scene_id));
    const PixelSize stage{number_or_zero(document, "width"), number_or_zero(document, "height")};
    // Called for its failure alone; the value is not used. It runs before the element is touched.
    KESMO_TRY(background_image_resource(document, requested));
    const json::Value* mode = document.find("autoKeyframeMode");
    const json::Value* range = document.find("autoKeyframeRange");
    const bool auto_keyframe_mode = mode && mode->is_true();
    const bool auto_keyframe_range = range && range->is_true();

    // 7. The timeline sizes are sampled on.
    const bool geometry =
        requested.is_object() && (requested.find("pin") || requested.find("units"));
    const bool sized =
        requested.is_object() && (requested.find("width") || requested.find("height"));
    // A copy, not a pointer into the document, because the document is written to further down
    // while the timeline is still being read.
    std::optional<json::Value> timeline;
    // For other requests the timeline stays empty, and then the sampling keeps its defaults, no
    // playhead is passed on and the step that keys a following side is skipped.
    if (geometry || (update.full_update && sized)) {
        if (const json::Value* timelines = scene->at_pointer("/timelines/timelines");
            timelines && timelines->is_array())
            for (const json::Value& candidate : timelines->as_array())
                if (integer_id(candidate) == update.timeline_id) {
                    timeline = candidate;
                    break;
                }
    }
    const ElementLayer element_layer = update.across ? ElementLayer::Across : ElementLayer::Main;

    // 8. The element and its container.
    json::Value* root = find_layer_container(document, update.scene_id,
                                             update.across ? LayerKind::Across : LayerKind::Main);
    if (!root)
        return fail("Unknown element");
    // The group that holds the element directly; its size is what the element's measures relate
    // to, and its id is compared with parent_id below.
    const auto parent = find_parent_group(*root, update.element_id);
    if (!parent)
        return fail("Unknown element");
    // Filled in just for pin or unit changes. It points to the timeline copy above, which must
    // outlive the measuring.
    RectSamplingOptions sampling;
    if (geometry && timeline)
        sampling = {&*timeline, update.time_ms,
                    update.across ? RectSampling::AcrossLayer : RectSampling::MainLayer};
    // Measured before anything is written to the element; the same sizes serve the writing, the
    // unit conversion and the keys, so these steps agree with each other.
    const ContainerSizes sizes =
        KESMO_TRY(element_rect_in_container(*root, *parent, stage, sampling));
    json::Value* element = KESMO_TRY(require_element(*root, update.element_id));
    // The state before the first write, needed later to see which sides changed, to make the keys
    // and to decide on the playbacks.
    const json::Value before = *element;

    // 9. The changes and the unit-only measures.
    if (!requested.is_object())
        return fail("Expected a property object");
    // A working copy from which each handled or unchanged member is taken out, so that the writers
    // and the keys see just what is left.
    json::Value changes = requested;
    // Read by value: writing members below may move the element's storage.
    const json::Value* type_member = element->find("type");
    // Falls back to -1 when the type is missing or not an integer, which matches none of the type
    // tests below.
    const std::int64_t kind = type_member ? type_member->as_integer().value_or(-1) : -1;
    // Collected now but applied after the new values are written, since the conversion works on
    // the element as it then stands.
    const std::vector<UnitChange> unit_changes = KESMO_TRY(take_unit_changes(changes, kind));

    // What the inspector read reports but no writer takes: handed back as
    // it was, it is no change; any other value stays for the writer to
    // refuse.
    if (!update.compared_with_read) {
        if (const json::Value* parent_id = changes.find("parent_id");
            parent_id && parent_id->as_integer() == *parent)
            changes.as_object().erase("parent_id");
        if (const json::Value* duration = changes.find("duration_ms")) {
            const json::Value* stored = element->find("duration");
            // A missing stored duration counts as 0, so a request for 0 on such an element is
            // dropped and one for 500 stays.
            if (duration->as_integer() == (stored ? stored->as_integer().value_or(0) : 0))
                changes.as_object().erase("duration_ms");
        }
    }
    if (const json::Value* alt = changes.find("alt");
        alt && alt->is_string() && alt->as_string().empty()) {
        const json::Value* stored = element->find("alt");
        // An empty text for an element that has none stored is no change and adds no member. If a
        // text is stored, the empty one stays in the request as a real change.
        if (!stored || !stored->is_string())
            changes.as_object().erase("alt");
    }
    // Compared with the stored layout's values, which the draw mode check
    // reads, not with the values shown at the playhead.
    drop_unchanged_line_fields(changes, *element, project_layout(project));

    // 10. The locked aspect ratio.
    if (update.full_update) {
        if (const json::Value* locked = changes.find("aspect_ratio_locked")) {
            if (!locked->is_bool())
                return fail("Expected a boolean");
            const json::Value* stored = element->find("isAspectRatioLocked");
            // An absent flag counts as false, so asking for false on an element without one writes
            // nothing and the stored JSON stays the same.
            if ((stored && stored->is_true()) != locked->as_bool())
                element->as_object().set("isAspectRatioLocked", *locked);
            // The flag has been dealt with here, so it is kept from the writers and the keys.
            changes.as_object().erase("aspect_ratio_locked");
        }
    }

    // 11. A shape keeps its library shape.
    if (const json::Value* shape_name = changes.find("shape_name")) {
        const json::Value* shape = find_library_shape(element_data().find("shapes"), *shape_name);
        if (!shape)
            return fail("Unknown shape name");
        // The shape type is read from the first layout, not from the current one.
        const json::Value* own = element->at_pointer("/respProps/0/values/autoshapeType");
        const json::Value* library = shape->find("autoshapeType");
        // Naming the shape the element already has is accepted as no change. An element of another
        // type, or one where either shape type is missing, is refused.
        if (kind != 9 || !own || !library || !(*own == *library))
            return fail("A shape keeps the library shape it was added with");
        changes.as_object().erase("shape_name");
    }

    // 12. and 13. Sources, then the values of the current layout.
    KESMO_TRY(update_element_source(project, project.file_path, *element, changes));
    const LayoutPair current = project_layout(project);
    // Stays empty without a timeline, and the writer then gets a null pointer for it.
    std::optional<Playhead> playhead;
    if (timeline)
        playhead.emplace(Playhead{*timeline, update.time_ms, element_layer});
    KESMO_TRY(create_element_properties(*element, changes, layer->element_name_map, current, sizes,
                                        playhead ? &*playhead : nullptr));

    // 14. Measures that switch units.
    const UnitConversions conversions =
        KESMO_TRY(convert_measure_units(*element, current, unit_changes, sizes));

    // 15. The side that follows a changed side is keyed with it.
    if (update.full_update && !geometry && timeline) {
        // Compares the layouts from before the edit with those just written. When a request sets
        // width alone and the stored height moved with it, height is added to the changes. Its
        // value is true, a marker that the side changed and not its size.
        const json::Value* old_layouts = before.find("respProps");
        const json::Value* new_layouts = element->find("respProps");
        for (auto [name, key] : {std::pair{"width", "w"}, std::pair{"height", "h"}})
            if (!changes.find(name) && old_layouts && new_layouts &&
                size_channel_changed(*old_layouts, *new_layouts, key))
                changes.as_object().set(name, json::Value(true));
    }

    // 16. Keys follow the units; the values land at the playhead.
    const json::Value after = *element;
    KESMO_TRY(apply_unit_conversions(document, update.scene_id, update.across, after, current,
                                     conversions));
    // Keeps apart the lack of a preset, which gives an empty optional, and a preset without fields
    // of its own, such as filter preset 0, which gives an empty span. The span views strings owned
    // by preset.
    const std::optional<std::span<const std::string>> preset_fields =
        preset ? std::optional<std::span<const std::string>>(preset->fields) : std::nullopt;
    KESMO_TRY(apply_property_changes_at_time(
        document, PropertyChangeAtTime{project.timeline_easings, update.scene_id, element_layer,
                                       update.timeline_id, update.time_ms, auto_keyframe_mode,
                                       auto_keyframe_range, current, changes, preset_fields, before,
                                       after, sizes}));

    // 17. Playbacks of what the element plays.
    auto member = [](const json::Value& record, std::string_view key) {
        // A missing member gives a default value, so two records that both lack it compare as
        // equal.
        const json::Value* found = record.find(key);
        return found ? *found : json::Value();
    };
    // The walk below is needed just when the element plays media and its duration or its resource
    // changed.
    if (plays_media(element_type_of_code(kind)) &&
        (member(before, "duration") != member(after, "duration") ||
         member(before, "resourceId") != member(after, "resourceId"))) {
        const json::Value* resources = document.find("resources");
        const json::Value none;
        const ProjectState* state = &project;
        // The scope limits the refresh to the edited element in its layer. Symbol documents are
        // read through the project as the walk asks for them.
        visit_document_elements(
            document, resources ? *resources : none,
            [state](const json::Value& resource) { return read_symbol_document(state, resource); },
            PlaybackScope{update.across ? LayerKind::Across : LayerKind::Main, update.element_id});
    }

    // 18. The identity.
    return json::Value(json::Object{
        {"element_id", json::Value::integer(update.element_id)},
        {"layer", json::Value(update.across ? "across" : "main")},
        {"name", member(after, "name")},
        {"scene_id", json::Value::integer(update.scene_id)},
    });
}

// Runs the edit above through the driver, which supplies the document and turns the change into an
// outcome. The lambda holds references to both arguments, so it must not be kept beyond this call.
Result<EditOutcome<json::Value>> update_element_properties(const Project& project,
                                                           const ElementUpdate& update) {
    return apply_manifest_edit(project, [&](json::Value& document) {
        return update_element_properties_in(document, project, update);
    });
}

} // namespace kesmo::project

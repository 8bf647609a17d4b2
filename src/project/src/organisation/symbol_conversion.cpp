/*
 * Turns a set of sibling elements into a symbol: a document of its own that holds copies of them
 * with their animations, and one symbol element that takes their place in the project. The
 * conversion first builds the symbol from copies of the selection and of the source scene, then
 * rewrites the layer, the timelines and the remaining references in the project. Two operations
 * sit on top of it: one reports a free name and whether fitting is possible, the other runs the
 * conversion as a single manifest edit together with the new resource entry and file. The `across`
 * flag tells the across layer from the main one and sets the form of element references
 * throughout.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/timeline_display.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/geometry/visual_bounds.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/model/scenes/new_scene_record.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/symbol_conversion.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {
namespace {

// The one entry put in the `inherit` list of the symbol's animation when its playback is made in a
// layout other than the base one.
constexpr std::int64_t playback_slot = 39;
constexpr std::int64_t lost_target = -20;
constexpr std::string_view symbol_extension = ".kesmosym";

json::Value integer(std::int64_t value) {
    return json::Value::integer(value);
}

// `member` is "values" for the layouts of scenes and elements and "animations" for those of
// timelines, so both kinds of entry carry their pair of ids the same way.
json::Value layout_entry_record(LayoutPair pair, std::string_view member, json::Value value) {
    return json::Object{{"hLayoutId", integer(pair.horizontal)},
                        {"vLayoutId", integer(pair.vertical)},
                        {std::string(member), std::move(value)}};
}

// A plain, fully shown layout entry per pair, each with the path.
json::Array shown_layouts(const std::vector<LayoutPair>& layouts, const json::Value& path) {
    json::Array entries;
    for (LayoutPair pair : layouts)
        entries.push_back(layout_entry_record(
            pair, "values",
            json::Object{{"background", json::Object{{"fillStyle", integer(0)}}},
                         {"display", integer(1)},
                         {"inherit", json::Array{}},
                         {"opacity", integer(1)},
                         {"path", path}}));
    return entries;
}

// The id an element reference names in the layer's form.
std::optional<std::int64_t> referenced_id(const json::Value& reference, bool across) {
    // The main layer writes a plain 7, the across layer [7]. A list with no id or with several
    // names no single element and gives nothing.
    if (!across)
        return reference.as_integer();
    if (!reference.is_array() || reference.as_array().size() != 1)
        return std::nullopt;
    return reference.as_array().front().as_integer();
}

// A missing reference matches nothing, and neither does one in the other layer's form, so element
// 7 of the main layer is not taken for element 7 of the across layer.
bool names_one_of(const json::Value* reference, const IdSet& ids, bool across) {
    if (reference == nullptr)
        return false;
    const std::optional<std::int64_t> id = referenced_id(*reference, across);
    return id && ids.contains(*id);
}

// The inverse of referenced_id: the result reads back as `id` under the same `across`.
json::Value element_reference_value(std::int64_t id, bool across) {
    return across ? json::Value(json::Array{integer(id)}) : integer(id);
}

bool non_empty_list(const json::Value* value) {
    return value != nullptr && value->is_array() && !value->as_array().empty();
}

// The layouts of a scene's `respProps` in order, the base layout last
// unless listed.
std::vector<LayoutPair> scene_layouts(const json::Value& scene) {
    std::vector<LayoutPair> pairs;
    for (const json::Value& entry : json::array_at_key(&scene, "respProps"))
        pairs.push_back(layout_ids(entry));
    if (std::find(pairs.begin(), pairs.end(), LayoutPair{}) == pairs.end())
        pairs.push_back(LayoutPair{});
    return pairs;
}

// Every element reference below the value (an `element_id` member, speech
// sources aside) that `keep` refuses becomes -20, the mark of an action
// whose target is gone.
template <class Keep>
void mark_lost_targets(json::Value& value, const Keep& keep) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            mark_lost_targets(item, keep);
        return;
    }
    if (!value.is_object())
        return;
    // An `element_id` is judged as a whole and not searched further; other members are searched at
    // every depth. `speechSource` is passed over here because retarget_speech_sources deals with
    // it in the copies.
    for (auto& [name, member] : value.as_object()) {
        if (name == "element_id") {
            if (!keep(member))
                member = integer(lost_target);
        } else if (name != "speechSource") {
            mark_lost_targets(member, keep);
        }
    }
}

// Inside the symbol, references among the moved elements stay; any other
// element it could name stays behind in the project.
void clear_targets_left_behind(json::Value& value, const IdSet& moved, bool across) {
    mark_lost_targets(value, [&](const json::Value& target) {
        if (referenced_id(target, across) && moved.contains(*referenced_id(target, across)))
            return true;
        // Both forms are tested whatever the layer, since a main-layer action can also name an
        // across element. With 7 moved from the main layer, 7 stays while 9 and [5] become -20; 0,
        // negative numbers and values that hold no id are left as they are.
        const std::optional<std::int64_t> plain = target.as_integer();
        const std::optional<std::int64_t> listed = referenced_id(target, true);
        return !(plain && *plain > 0) && !(listed && *listed > 0);
    });
}

// In the project, only references to the moved elements lose their target.
void clear_targets_moved(json::Value& value, const IdSet& moved, bool across) {
    mark_lost_targets(value, [&](const json::Value& target) {
        // With 7 moved from the main layer, 7 loses its target but [7] stays, as it names an
        // across element. Asking for a positive id keeps out the -1 that id_of puts into the set
        // for an element without an id.
        const std::optional<std::int64_t> id = referenced_id(target, across);
        return !(id && *id > 0 && moved.contains(*id));
    });
}

// A stored value re-expressed against the content box: a fraction of its
// size, or pixels. An empty box has no fraction to give.
Result<json::Value> fitted_value(double pixels, double size, bool percent,
                                 std::string_view non_finite) {
    if (percent && size == 0)
        return fail("Parent has zero size");
    // 50 pixels in a box of 200 give 0.25 as a fraction and 50 otherwise. Dividing by a tiny size
    // can overflow even for finite input, so the result is what gets checked.
    const double value = percent ? pixels / size : pixels;
    if (!std::isfinite(value))
        return fail(std::string(non_finite));
    return json::Value::from_double(value);
}

constexpr std::string_view key_overflow = "Keyframe conversion produced a non-finite value";
constexpr std::string_view coordinate_overflow =
    "Coordinate conversion produced a non-finite value";

// The selected element's geometry keys, moved into the content box's space.
Result<void> fit_geometry_keys(json::Value& animation, ParentBox parent, const PixelRect& box) {
    json::Value* tracks = animation.find("keyframes");
    if (tracks == nullptr || !tracks->is_array())
        return {};
    for (json::Value& track : tracks->as_array()) {
        // Types 0 to 3 are treated as positions, 4 and 5 as sizes; other tracks pass unchanged. A
        // size in pixels does not depend on the box, so "px" is converted for positions only.
        const std::optional<std::int64_t> type = json::integer_at(&track, "type");
        if (!type || *type < 0 || *type >= 6)
            continue;
        const json::Value* unit = track.find("unit");
        const bool percent = unit && unit->is_string() && unit->as_string() == "%";
        const bool pixels = unit && unit->is_string() && unit->as_string() == "px" && *type <= 3;
        if (!percent && !pixels)
            continue;
        const bool vertical = *type == 2 || *type == 3 || *type == 5;
        const double extent = vertical ? parent.size.height : parent.size.width;
        const double position = vertical ? box.top : box.left;
        const double size = vertical ? box.height : box.width;
        // The offset is the gap between the parent's edge and the box's edge on the side the track
        // counts from: the near side for types 0 and 2, the far side for 1 and 3, and none for
        // sizes. With a parent 800 wide and a box 400 wide at 100, the gaps are 100 and 800 - 100
        // - 400 = 300.
        double offset = 0;
        if (*type == 0 || *type == 2)
            offset = position;
        else if (*type == 1 || *type == 3)
            offset = extent - position - size;
        json::Value* keys = track.find("keyValues");
        if (keys == nullptr || !keys->is_array())
            continue;
        for (json::Value& key : keys->as_array())
            for (std::string_view member : {"value", "valueMinus", "value_minus"}) {
                // A key can hold up to three values, each wrapped in a `val`; one that is missing
                // or not a finite number is skipped without failing the conversion.
                json::Value* val = json::member_at(json::member_at(&key, member), "val");
                const std::optional<double> number = val ? val->as_double() : std::nullopt;
                if (!number || !std::isfinite(*number))
                    continue;
                // A percent key is stored as a fraction of the parent: 0.5 of 800 is 400, less an
                // offset of 100 leaves 300, which in a box 400 wide becomes 0.75.
                const double pixels = percent ? *number * extent - offset : *number - offset;
                *val = KESMO_TRY(fitted_value(pixels, size, percent, key_overflow));
            }
    }
    return {};
}

// The element's base layout, moved into the content box: only base
// entries stay, and the first holds the element's place in the box.
Result<void> fit_element_layout(json::Value& copy, const PixelRect& measured,
                                const PixelRect& box) {
    // `respProps` must be present: the conversion looks up the base entry while measuring, before
    // it calls this. Entries that are not kept are lost when the list is replaced at the end.
    json::Value* entries = copy.find("respProps");
    json::Array kept;
    for (json::Value& entry : entries->as_array())
        if (entry.is_object() && layout_ids(entry) == LayoutPair{})
            kept.push_back(std::move(entry));
    if (kept.empty())
        return fail("Missing base layout");
    json::object_member(kept.front(), "values");
    json::Value& values = *kept.front().find("values");
    const double b = border_width(&values);
    json::Object& path = json::object_member(values, "path");
    const json::Value* path_value = values.find("path");
    double dx = measured.left - box.left;
    double dy = measured.top - box.top;
    // Pins 1 and 2 count the horizontal distance from the right edge, 2 and 3 the vertical one
    // from the bottom, and the border adds to the size on both sides. In a box 400 wide, an
    // element 100 wide with a border of 5 that sits 50 from the left is 400 - 100 - 10 - 50 = 240
    // from the right.
    if (const std::optional<std::int64_t> pin = json::integer_at(path_value, "coordinateType")) {
        if (*pin == 1 || *pin == 2)
            dx = box.width - measured.width - 2 * b - dx;
        if (*pin == 2 || *pin == 3)
            dy = box.height - measured.height - 2 * b - dy;
    }
    struct Member {
        std::string_view key, unit;
        double value, dimension;
    };
    const Member members[] = {{"l", "unitX", dx, box.width},
                              {"t", "unitY", dy, box.height},
                              {"w", "unitW", measured.width, box.width},
                              {"h", "unitH", measured.height, box.height}};
    for (const Member& member : members) {
        // Unit 1 stores a fraction of the box, unit 2 leaves the stored number untouched, and
        // other units or a missing one store pixels.
        const std::optional<std::int64_t> unit = json::integer_at(path_value, member.unit);
        if (unit == 2)
            continue;
        path.set(member.key, KESMO_TRY(fitted_value(member.value, member.dimension, unit == 1,
                                                    coordinate_overflow)));
    }
    *entries = std::move(kept);
    return {};
}

// The symbol's timelines: copies of the source scene's that animate a moved
// element, holding only those animations.
Result<json::Array> symbol_timelines(const json::Value& source_scene, const IdSet& moved,
                                     const IdSet& selected, bool across, bool fit, ParentBox parent,
                                     const PixelRect& box, const json::Value& scene_record,
                                     LayoutPair current) {
    json::Array kept;
    // Holds the first source timeline, emptied of animations, for the case that no timeline
    // animates a moved element.
    std::optional<json::Value> set_aside;
    const json::Array& sources = json::array_at_key(source_scene.find("timelines"), "timelines");
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const json::Value& source = sources[i];
        // Animations are read from `source`, not from the copy, whose `respAnims` is replaced
        // below. Members that are not reset here keep what new_timeline leaves in them.
        json::Value copy = source;
        new_timeline(copy);
        if (!copy.is_object())
            continue;
        json::Object& record = copy.as_object();
        // The source's events, triggers and labels do not travel with the elements, and the three
        // times restart at 0; `duration` follows once the list is final.
        for (std::string_view list : {"events", "triggers", "map_label_to_ts"})
            record.set(list, json::Array{});
        for (std::string_view time : {"explicit_duration", "current_time", "auto_keyframe_time"})
            record.set(time, integer(0));
        json::Array entries;
        bool taken_any = false;
        for (const json::Value& entry : json::array_at_key(&source, "respAnims")) {
            const LayoutPair pair = layout_ids(entry);
            // A fitted symbol has only the base layout, so entries for other layouts have no place
            // in it.
            if (fit && pair != LayoutPair{})
                continue;
            json::Array taken;
            for (const json::Value& animation : json::array_at_key(&entry, "animations")) {
                if (!names_one_of(animation.find("element_id"), moved, across))
                    continue;
                json::Value animation_copy = animation;
                // Only the selected elements sit directly in the content box. Their descendants
                // are placed against their own parents, so their keys keep their values.
                if (fit && names_one_of(animation.find("element_id"), selected, across))
                    KESMO_TRY(fit_geometry_keys(animation_copy, parent, box));
                clear_targets_left_behind(animation_copy, moved, across);
                taken.push_back(std::move(animation_copy));
            }
            // This has to read `taken` before the next line moves it away. One layout with an
            // animation is enough to keep the timeline, along with its empty entries.
            taken_any = taken_any || !taken.empty();
            entries.push_back(layout_entry_record(pair, "animations", std::move(taken)));
        }
        record.set("respAnims", std::move(entries));
        if (taken_any)
            kept.push_back(std::move(copy));
        else if (i == 0)
            set_aside = std::move(copy);
    }
    // If only the last of three timelines animates a moved element, just that copy is kept. If
    // none does, the emptied copy of the first one is used, and failing that the timeline of the
    // scene record, so the result has at least one entry.
    if (kept.empty())
        kept.push_back(timeline_or_first(std::move(set_aside), scene_record));
    const LayoutPair measured = fit ? LayoutPair{} : current;
    // Durations wait until the list is final because the calculation depends on which timeline
    // comes first, and the first one here need not be the first of the source scene.
    for (std::size_t j = 0; j < kept.size(); ++j)
        if (kept[j].is_object())
            kept[j].as_object().set("duration",
                                    integer(timeline_content_end(kept[j], measured, j == 0)));
    return kept;
}

// A fitted symbol has one layout, so it gets this fresh table with responsive mode off in place of
// the document's breakpoints.
json::Value fitted_breakpoints() {
    return json::Object{{"hCurrentId", integer(0)},
                        {"nextId", integer(1)},
                        {"responsiveMode", false},
                        {"vCurrentId", integer(0)}};
}

// Half away from zero; 0 for what is no finite number.
std::int64_t rounded_size(double value) {
    // Casting a double outside the 64-bit range is undefined. That range ends near 9.22e18, so the
    // limit stays just below it. 120.5 becomes 121, -2.5 becomes -3 and 1e19 becomes 0.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return 0;
    return static_cast<std::int64_t>(std::round(value));
}

// The result refers either into `object` or to one shared null value, so it must not be used after
// `object` changes.
const json::Value& member_or_null(const json::Value& object, std::string_view key) {
    static const json::Value none;
    const json::Value* found = object.find(key);
    return found ? *found : none;
}

// The document of a project's current manifest; an empty one without it.
Result<json::Value> project_document(const Project& project) {
    json::Value manifest = KESMO_TRY(read_manifest(project));
    json::Value* document = manifest.find("document");
    return document ? std::move(*document) : json::Value(json::Object{});
}

// Deleted resources free their names, and ASCII letter case is ignored, so a live "Hero" blocks
// "hero".
bool name_in_use(const json::Value& document, std::string_view name) {
    for (const json::Value& entry : json::array_at_key(&document, "resources")) {
        const json::Value* stored = entry.find("name");
        if (!is_deleted_resource(entry) && stored && stored->is_string() &&
            text::equals_ignoring_ascii_case(stored->as_string(), name))
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers

json::Array copy_selected_elements(const json::Value& layer_root, std::string_view parent_path,
                                   const std::vector<std::size_t>& indices) {
    // There is one copy per index, a null value where the index lies past the end, so the copies
    // line up with `indices`.
    const json::Value* parent = layer_root.at_pointer(parent_path);
    const json::Array& children = json::array_at_key(parent, "children");
    json::Array copies;
    for (std::size_t index : indices)
        copies.push_back(index < children.size() ? children[index] : json::Value());
    return copies;
}

// An element without an integer id enters the set as -1.
void gather_subtree_ids(const json::Value& element, IdSet& ids) {
    ids.insert(id_of(element));
    for (const json::Value& child : json::array_at_key(&element, "children"))
        gather_subtree_ids(child, ids);
}

double number_member(const json::Value& object, std::string_view key) {
    return json::number_at(&object, key).value_or(0);
}

Result<ParentBox> parent_pixel_box(const json::Value& layer_root, std::string_view parent_path,
                                   PixelSize stage, LayoutPair layout) {
    // The walk starts with the stage and replaces the size at each level, so an ancestor is
    // resolved against the one above it: if an outer group comes out 400 wide on a stage of 800,
    // the inner group is measured against 400. A level without a path keeps the size handed down,
    // and the border is that of the last level measured.
    ParentBox box{stage, 0};
    const json::Value* node = &layer_root;
    auto measure = [&](const json::Value& at) -> Result<void> {
        const json::Value* values = layout_values(at, layout);
        if (const json::Value* path = json::member_at(values, "path"); path && path->is_object()) {
            const PixelRect rect = KESMO_TRY(element_pixel_size(values, box.size));
            box.size = {rect.width, rect.height};
        }
        box.border = border_width(values);
        return {};
    };
    KESMO_TRY(measure(*node));
    // The path's steps are pairs "children", index.
    for (std::size_t at = 0; at < parent_path.size();) {
        // Searching from at + 1 steps over the separator the cursor stands on. For
        // "/children/2/children/0" the loop measures "/children/2" and then the whole path.
        const std::size_t next = parent_path.find("/children/", at + 1);
        const std::size_t end = next == std::string_view::npos ? parent_path.size() : next;
        node = layer_root.at_pointer(parent_path.substr(0, end));
        if (node == nullptr)
            break;
        KESMO_TRY(measure(*node));
        at = end;
    }
    return box;
}

// A non-empty `inherit` list marks an override. One such animation, in any timeline and any
// layout, that names one of the ids is enough.
bool find_animation_override(const json::Value& timelines, const IdSet& ids, bool across) {
    if (!timelines.is_array())
        return false;
    for (const json::Value& timeline : timelines.as_array())
        for (const json::Value& entry : json::array_at_key(&timeline, "respAnims"))
            for (const json::Value& animation : json::array_at_key(&entry, "animations"))
                if (non_empty_list(animation.find("inherit")) &&
                    names_one_of(animation.find("element_id"), ids, across))
                    return true;
    return false;
}

// Looks at the selected elements themselves, not at their descendants. A non-empty `inherit` list
// in a layout entry or in an animation counts as an override, and fitting cannot carry one because
// it writes the base layout alone.
bool selection_has_overrides(const json::Value& source_scene, const json::Array& copies,
                             bool across) {
    IdSet ids;
    for (const json::Value& copy : copies) {
        for (const json::Value& entry : json::array_at_key(&copy, "respProps"))
            if (non_empty_list(json::member_at(entry.find("values"), "inherit")))
                return true;
        ids.insert(id_of(copy));
    }
    static const json::Value none;
    const json::Value* timelines = source_scene.at_pointer("/timelines/timelines");
    return find_animation_override(timelines ? *timelines : none, ids, across);
}

// A speech source that moves along gets scene 1, the number symbol_scene_record passes to
// new_scene_record; a source outside the moved elements is removed, as the symbol does not contain
// it. The whole subtree is treated this way.
void retarget_speech_sources(json::Value& element, const IdSet& moved, bool across) {
    if (!element.is_object())
        return;
    if (json::Value* speech = element.find("speechSource")) {
        if (names_one_of(json::member_at(speech, "element_id"), moved, across)) {
            if (json::Value* scene = speech->find("scene_id"))
                *scene = integer(1);
        } else {
            element.as_object().erase("speechSource");
        }
    }
    if (json::Value* children = element.find("children"); children && children->is_array())
        for (json::Value& child : children->as_array())
            retarget_speech_sources(child, moved, across);
}

// Unit 1 marks a fraction, so a width and height of 1 at offset 0 cover the whole parent whatever
// its size.
json::Value full_size_path() {
    return json::Object{{"coordinateType", integer(0)},
                        {"h", integer(1)},
                        {"l", integer(0)},
                        {"t", integer(0)},
                        {"unitH", integer(1)},
                        {"unitW", integer(1)},
                        {"unitX", integer(1)},
                        {"unitY", integer(1)},
                        {"w", integer(1)}};
}

// Serves for the symbol's scene and for its across layer alike. The caller adds the children to
// one of them and replaces the timelines of the scene.
json::Value symbol_scene_record(const json::Value& source_scene, std::string_view name,
                                const std::vector<LayoutPair>& layouts) {
    json::Value record = new_scene_record(source_scene, 1);
    // Its timeline starts empty: the project's across elements it lists are
    // not the symbol's.
    if (json::Array* timelines = json::array_at(record.find("timelines"), "timelines"))
        for (json::Value& timeline : *timelines)
            if (json::Array* entries = json::array_at(&timeline, "respAnims"))
                for (json::Value& entry : *entries)
                    if (entry.is_object())
                        entry.as_object().set("animations", json::Array{});
    record.as_object().set("name", std::string(name));
    record.as_object().set("respProps", shown_layouts(layouts, full_size_path()));
    return record;
}

bool has_element_with_id(const json::Array& records, std::int64_t id) {
    return std::any_of(records.begin(), records.end(),
                       [&](const json::Value& record) { return id_of(record) == id; });
}

// The given timeline comes first, then the first one of the scene record; a null value results
// when there is neither.
json::Value timeline_or_first(std::optional<json::Value> fallback,
                              const json::Value& scene_record) {
    if (fallback)
        return std::move(*fallback);
    const json::Array& timelines = json::array_at_key(scene_record.find("timelines"), "timelines");
    return timelines.empty() ? json::Value() : timelines.front();
}

// A missing or non-integer id reads as -1, which the code that clears references excludes by
// asking for ids above 0.
std::int64_t id_of(const json::Value& record) {
    return json::integer_at(&record, "id").value_or(-1);
}

// The symbol element gets the same place in each layout passed in: the content box in pixels (unit
// 0) when fitted, otherwise the whole of its parent.
json::Array symbol_element_layouts(const std::vector<LayoutPair>& layouts, bool fit,
                                   const PixelRect& box) {
    json::Value path = full_size_path();
    if (fit)
        path = json::Object{{"coordinateType", integer(0)},
                            {"h", json::Value::from_double(box.height)},
                            {"l", json::Value::from_double(box.left)},
                            {"t", json::Value::from_double(box.top)},
                            {"unitH", integer(0)},
                            {"unitW", integer(0)},
                            {"unitX", integer(0)},
                            {"unitY", integer(0)},
                            {"w", json::Value::from_double(box.width)}};
    return shown_layouts(layouts, path);
}

void remove_children_by_id(json::Array& children, const IdSet& ids) {
    erase_if(children, [&](const json::Value& child) { return ids.contains(id_of(child)); });
}

// The fallback covers a missing segment only; a segment without `d` gives null.
json::Value segment_duration_or(const json::Value* segment, json::Value fallback) {
    if (segment == nullptr)
        return fallback;
    const json::Value* d = segment->find("d");
    return d ? *d : json::Value();
}

// The across layer belongs to all scenes, so each scene's timelines may animate its elements,
// while a main layer concerns its own scene alone. The pointers lead into `scenes` and hold only
// while that array is not resized.
std::vector<json::Value*> scenes_holding_layer(json::Array& scenes, bool across,
                                               std::int64_t scene_id) {
    std::vector<json::Value*> holding;
    for (json::Value& scene : scenes)
        if (across || json::integer_at(&scene, "id") == scene_id)
            holding.push_back(&scene);
    return holding;
}

void remove_element_animations(json::Array& animations, bool across, const IdSet& ids) {
    erase_if(animations, [&](const json::Value& animation) {
        return names_one_of(animation.find("element_id"), ids, across);
    });
}

// ---------------------------------------------------------------------------
// The conversion edit

Result<SymbolConversion> convert_elements_to_symbol(json::Value& document,
                                                    const json::Value& arguments,
                                                    std::int64_t resource_id,
                                                    std::string_view name) {
    // 1. The scene, the current layout and the scene as it was.
    const std::optional<std::int64_t> scene_id = json::integer_at(&arguments, "scene_id");
    if (!scene_id)
        return fail("Missing scene ID");
    const std::size_t scene_index = KESMO_TRY(require_scene_index(document, *scene_id));
    json::Array* scenes = json::array_at(&document, "scenes");
    const LayoutPair current = document_current_layout(document.find("layoutBreakpoints"));
    // This is a copy, kept apart from `layer_root`, which for the main layer points at the same
    // scene inside the document and is edited in step 14.
    const json::Value source_scene = *KESMO_TRY(require_scene(document, *scene_id));

    // 2. The layer.
    const json::Value* layer_text = arguments.find("layer");
    // A missing or non-string `layer` means the main one; an unknown word is refused.
    bool across = false;
    if (layer_text && layer_text->is_string()) {
        if (layer_text->as_string() == "across")
            across = true;
        else if (layer_text->as_string() != "main")
            return fail("Unknown layer");
    }
    const LayerKind layer = across ? LayerKind::Across : LayerKind::Main;
    json::Value* layer_root = across
                                  ? document.at_pointer("/acrossScenes/0")
                                  : document.at_pointer("/scenes/" + std::to_string(scene_index));
    if (layer_root == nullptr || !layer_root->is_object())
        return fail("Missing scene layer");

    // 3. The selection and the symbol element's id.
    const std::vector<std::int64_t> ids = KESMO_TRY(argument_element_ids(arguments));
    const SiblingSelection siblings = KESMO_TRY(selected_siblings(*layer_root, ids));
    // The id is picked while the selection is still in the layer, so that it is free among the
    // moved ids as well. Step 16 needs this to tell the symbol's references from those to moved
    // elements.
    const std::int64_t instance_id = KESMO_TRY(next_free_element_id(*layer_root));

    // 4. Copies of the selection, and every id that moves.
    json::Array copies =
        copy_selected_elements(*layer_root, siblings.parent_path, siblings.indices);
    // `moved` holds whole subtrees and decides which animations and references go to the symbol.
    // `selected` holds the top elements only, the ones that are refitted and taken out of the
    // parent.
    IdSet moved;
    IdSet selected;
    for (const json::Value& copy : copies) {
        gather_subtree_ids(copy, moved);
        selected.insert(id_of(copy));
    }

    // 5. The stage and the parent, measured in the current layout.
    const PixelSize stage{number_member(document, "width"), number_member(document, "height")};
    const ParentBox parent =
        KESMO_TRY(parent_pixel_box(*layer_root, siblings.parent_path, stage, current));

    // 6. The content box when fitting, else the stage.
    const json::Value* fit_member = arguments.find("fit_content");
    const bool fit = fit_member && fit_member->is_true();
    PixelRect box{0, 0, stage.width, stage.height};
    std::vector<PixelRect> measured;
    if (fit) {
        // The elements are measured in the current layout but written to the base one, so the two
        // must not differ.
        if (selection_has_overrides(source_scene, copies, across))
            return fail("Fit Content requires elements without layout or animation overrides");
        // The bounds start inside out, so the first finite corner sets both ends. If min_x is
        // still above max_x afterwards, no corner was finite on that axis, and the box stays at 0
        // there.
        double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x;
        double min_y = min_x, max_y = -min_x;
        for (const json::Value& copy : copies) {
            // fit_element_layout relies on this check when it takes `respProps` in step 8.
            if (layout_entry(copy.find("respProps"), LayoutPair{}) == nullptr)
                return fail("Missing base layout");
            const json::Value* values = layout_values(copy, current);
            const PixelRect rect = KESMO_TRY(element_pixel_size(values, parent.size));
            measured.push_back(rect);
            const double b = border_width(values);
            // Measured where the elements' own `l` and `t` are, and the
            // symbol element's will be: inside the parent's border. Counting
            // the border in would shift the content out of its own symbol.
            const CornerGeometry geometry{rect, b, 0, json::member_at(values, "transform")};
            // A width of 100 with a border of 5 spans 110. All four corners are transformed
            // because a rotation can make any of them the outermost.
            const double w = rect.width + 2 * b;
            const double h = rect.height + 2 * b;
            for (auto [x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) {
                const CornerPoint point = transform_corner(geometry, x, y);
                if (std::isfinite(point.x))
                    min_x = std::min(min_x, point.x), max_x = std::max(max_x, point.x);
                if (std::isfinite(point.y))
                    min_y = std::min(min_y, point.y), max_y = std::max(max_y, point.y);
            }
        }
        box = PixelRect{};
        if (min_x <= max_x)
            box.left = min_x, box.width = max_x - min_x;
        if (min_y <= max_y)
            box.top = min_y, box.height = max_y - min_y;
        // Two finite bounds can lie so far apart that their difference overflows to infinity.
        if (!std::isfinite(box.width) || !std::isfinite(box.height))
            return fail(std::string(coordinate_overflow));
    }

    // 7. The symbol's layouts.
    const std::vector<LayoutPair> layouts = scene_layouts(source_scene);
    // `layouts` stays in use for the project's side, for the symbol element and the timelines
    // around it, while `symbol_layouts` applies inside the symbol.
    const std::vector<LayoutPair> symbol_layouts =
        fit ? std::vector<LayoutPair>{LayoutPair{}} : layouts;

    // 8. The copies, unlocked and shown, holding nothing outside the symbol.
    for (std::size_t i = 0; i < copies.size(); ++i) {
        json::Value& copy = copies[i];
        if (!copy.is_object())
            continue;
        // Lock and visibility are reset on the selected elements only; their descendants keep
        // their own flags.
        copy.as_object().set("isLocked", false);
        copy.as_object().set("isVisible", true);
        retarget_speech_sources(copy, moved, across);
        clear_targets_left_behind(copy, moved, across);
        // measured[i] belongs to copies[i], since both were filled in the order of the selection.
        if (fit)
            KESMO_TRY(fit_element_layout(copy, measured[i], box));
    }

    // 9. The symbol's scene and across-scene layer.
    json::Value symbol_scene = symbol_scene_record(source_scene, "Scene_1", symbol_layouts);
    json::Value symbol_across =
        symbol_scene_record(source_scene, "Across-Scene Layer", symbol_layouts);
    // The copies stay on the kind of layer they came from, so references among them keep the form
    // they are written in.
    json::Value& holder = across ? symbol_across : symbol_scene;
    // Ids come from files: the largest one has no successor.
    const std::int64_t highest = *std::max_element(moved.begin(), moved.end());
    holder.as_object().set(
        "nextChildId",
        integer(highest < std::numeric_limits<std::int64_t>::max() ? highest + 1 : highest));
    holder.as_object().set("children", std::move(copies));

    // 10. The timeline that receives the playback.
    std::int64_t chosen = 1;
    // The argument wins over the scene's stored current timeline, and that over 1. The chosen id
    // must exist in the scene even when no playback is going to be added.
    if (const std::optional<std::int64_t> given = json::integer_at(&arguments, "timeline_id"))
        chosen = *given;
    else if (const std::optional<std::int64_t> stored =
                 json::integer_at(json::member_at(&source_scene, "timelines"), "current_timeline"))
        chosen = *stored;
    const json::Array& source_timelines =
        json::array_at_key(source_scene.find("timelines"), "timelines");
    if (!has_element_with_id(source_timelines, chosen))
        return fail("Unknown playback timeline");

    // 11. The symbol's timelines.
    json::Array timelines = KESMO_TRY(symbol_timelines(source_scene, moved, selected, across, fit,
                                                       parent, box, symbol_scene, current));
    // The id has to be read before the list is moved into the scene below.
    const std::int64_t first_id = timelines.empty() ? -1 : id_of(timelines.front());
    symbol_scene.as_object().set("timelines", json::Object{{"current_timeline", integer(first_id)},
                                                           {"timelines", std::move(timelines)}});

    // 12. The symbol document.
    json::Value symbol = json::Object{
        {"acrossScenes", json::Array{std::move(symbol_across)}},
        {"align", integer(4)},
        {"autofit", false},
        {"events", json::Array{}},
        {"height", fit ? integer(rounded_size(box.height)) : member_or_null(document, "height")},
        {"layoutBreakpoints",
         fit ? fitted_breakpoints() : member_or_null(document, "layoutBreakpoints")},
        {"scenes", json::Array{std::move(symbol_scene)}},
        {"width", fit ? integer(rounded_size(box.width)) : member_or_null(document, "width")},
    };

    // 13. The symbol element.
    json::Value instance = json::Object{
        {"children", json::Array{}},
        {"events", json::Array{}},
        {"id", integer(instance_id)},
        {"isLocked", false},
        {"isVisible", true},
        {"name", std::string(name)},
        {"resourceId", integer(resource_id)},
        {"respProps", symbol_element_layouts(layouts, fit, box)},
        {"type", integer(static_cast<std::int64_t>(ElementType::Symbol))},
    };
    // The reference is taken now because the next step moves `instance` into the layer.
    json::Value reference = element_reference(instance, *scene_id, layer);

    // 14. The symbol element takes the selection's place.
    // A hidden group would hide the symbol; the layer itself stays as it is.
    json::Value* parent_node = layer_root->at_pointer(siblings.parent_path);
    if (!siblings.parent_path.empty())
        parent_node->as_object().set("isVisible", true);
    json::Array& children = parent_node->find("children")->as_array();
    // Removing the selected elements takes their subtrees along. With children 1 and 3 of five
    // selected, three remain and the symbol goes in at 1, where the first selected one stood. This
    // needs the front index to be the lowest, so that no removal shifts it.
    remove_children_by_id(children, selected);
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(siblings.indices.front()),
                    std::move(instance));
    layer_root->as_object().set("nextChildId", integer(instance_id + 1));

    // 15. How long the symbol plays in each layout that gets a playback.
    std::map<LayoutPair, json::Value> durations;
    const json::Value* add_member = arguments.find("add_playback");
    // Only an explicit false turns the playback off; a missing or non-boolean member counts as
    // yes. When it is off, `durations` stays empty and step 16 adds the symbol's animation without
    // a playback.
    if (!(add_member && add_member->is_bool() && !add_member->as_bool())) {
        const json::Value start_template = json::Array{json::Object{
            {"action", integer(20)},
            {"action_data", json::Object{{"speed", integer(100)}}},
            {"event_value", json::Object{{"action_time", integer(0)}}},
        }};
        // With the base layout current, each layout of the scene gets the playback; with another
        // one current, that layout alone gets it.
        const std::vector<LayoutPair> played =
            current != LayoutPair{} ? std::vector<LayoutPair>{current} : layouts;
        for (LayoutPair pair : played) {
            // The length is worked out from the layer and the symbol element's id, so the element
            // must already be in place from step 14.
            const PlaybackSource source =
                KESMO_TRY(symbol_playback_length(symbol, *layer_root, instance_id, stage, pair));
            const json::Array segments = KESMO_TRY(playback_timestamp(source, start_template));
            // The duration is the `d` of the first segment, or 0 when there is no segment.
            durations.insert_or_assign(
                pair,
                segment_duration_or(segments.empty() ? nullptr : &segments.front(), integer(0)));
        }
    }

    // 16. Every timeline of the scenes holding the layer: the moved
    // elements' animations go, the symbol's arrives.
    const json::Value symbol_reference = element_reference_value(instance_id, across);
    for (json::Value* scene : scenes_holding_layer(*scenes, across, *scene_id)) {
        // Compared by address: an across conversion visits all scenes, but only the requested one
        // may receive the playback.
        const bool source = scene == &(*scenes)[scene_index];
        json::Value* list = scene->at_pointer("/timelines/timelines");
        if (list == nullptr || !list->is_array())
            continue;
        for (std::size_t i = 0; i < list->as_array().size(); ++i) {
            json::Value& timeline = list->as_array()[i];
            if (!timeline.is_object())
                continue;
            // The old end of the content is taken before any animation is removed, because
            // refresh_timeline_duration gets it at the end of this turn next to the changed
            // timeline.
            const std::int64_t previous_end = timeline_content_end(timeline, current, i == 0);
            json::Value& entries = json::entry_at_key(timeline, "respAnims");
            if (entries.is_null())
                entries = json::Array{};
            if (!entries.is_array())
                return fail("Invalid timeline layouts");
            // Layouts the timeline lacks get an empty entry, so that the symbol's animation has a
            // place in each layout of the source scene.
            for (LayoutPair pair : layouts)
                if (layout_entry(&entries, pair) == nullptr)
                    entries.as_array().push_back(
                        layout_entry_record(pair, "animations", json::Array{}));
            const bool chosen_timeline = source && id_of(timeline) == chosen;
            for (json::Value& entry : entries.as_array()) {
                json::Value* animations = json::member_at(&entry, "animations");
                if (animations == nullptr || !animations->is_array())
                    return fail("Invalid timeline animations");
                // `moved` is used here rather than `selected`, so the animations of descendants go
                // as well.
                remove_element_animations(animations->as_array(), across, moved);
                json::Array playback;
                // The playback lands only in the chosen timeline and only in layouts that step 15
                // measured; elsewhere the symbol's animation carries an empty list.
                if (const auto found = durations.find(layout_ids(entry));
                    chosen_timeline && found != durations.end())
                    playback.push_back(json::Object{
                        {"action", integer(20)},
                        {"action_data", json::Object{{"duration", found->second},
                                                     {"element_id", symbol_reference},
                                                     {"speed", integer(100)}}},
                        {"event", integer(201)},
                        {"event_value", json::Object{{"action_time", integer(0)}}},
                    });
                json::Array inherit;
                // This test must come before the list below takes `playback` over by move, which
                // would leave it empty.
                if (!playback.empty() && current != LayoutPair{})
                    inherit.push_back(integer(playback_slot));
                animations->as_array().push_back(json::Object{
                    {"element_id", symbol_reference},
                    {"inherit", std::move(inherit)},
                    {"keyframes", json::Array{}},
                    {"playback", std::move(playback)},
                    {"preset_anims", json::Array{}},
                });
            }
            refresh_timeline_duration(timeline, previous_end, current, i == 0);
        }
        // The whole scene is searched, including the symbol animations just added. Their
        // references survive because `instance_id` is not one of the moved ids.
        clear_targets_moved(*scene, moved, across);
    }
    // The across layer lies beside the scenes, so the loop has not reached it. A main layer is one
    // of the scenes and is already done.
    if (across)
        clear_targets_moved(*layer_root, moved, across);
    if (json::Value* events = document.find("events"))
        clear_targets_moved(*events, moved, across);

    return SymbolConversion{std::move(symbol), std::move(reference)};
}

// ---------------------------------------------------------------------------
// Operations

Result<json::Value> describe_symbol_conversion(const Project& project,
                                               const json::Value& arguments) {
    const json::Value document = KESMO_TRY(project_document(project));
    const json::Array& scenes = json::array_at_key(&document, "scenes");
    const json::Value* wanted = arguments.find("scene_id");
    // Ids are compared as JSON values. Without a `scene_id` no scene matches, and the call ends
    // with "Unknown scene".
    const auto scene = std::find_if(scenes.begin(), scenes.end(), [&](const json::Value& s) {
        const json::Value* id = s.find("id");
        return wanted && id && *id == *wanted;
    });
    if (scene == scenes.end())
        return fail("Unknown scene");
    const json::Value* layer = arguments.find("layer");
    const bool across = layer && layer->is_string() && layer->as_string() == "across";
    const json::Value* root = &*scene;
    if (across) {
        // Stands in for the across layer of a project that has none. It is static because `root`
        // still points to it after this block ends.
        static const json::Value none = json::Object{};
        root = document.at_pointer("/acrossScenes/0");
        if (root == nullptr)
            root = &none;
    }
    const std::vector<std::int64_t> ids = KESMO_TRY(argument_element_ids(arguments));
    const SiblingSelection siblings = KESMO_TRY(selected_siblings(*root, ids));
    const json::Array selection =
        copy_selected_elements(*root, siblings.parent_path, siblings.indices);

    json::Array names;
    // `names` keeps the stored spelling for the caller, while `taken` holds lowercase forms, so
    // the search below ignores case as name_in_use does.
    std::set<std::string> taken;
    for (const json::Value& entry : json::array_at_key(&document, "resources")) {
        const json::Value* stored = entry.find("name");
        if (is_deleted_resource(entry) || !stored || !stored->is_string())
            continue;
        names.push_back(*stored);
        taken.insert(text::ascii_lowercase(stored->as_string()));
    }
    std::string name = "symbol";
    // With "Symbol" and "symbol_1" in use, the proposal is "symbol_2".
    for (std::int64_t n = 1; taken.contains(name); ++n)
        name = "symbol_" + std::to_string(n);
    // `fit_content` comes from the same test that makes the conversion refuse to fit, so it tells
    // beforehand whether overrides rule the option out.
    return json::Value(
        json::Object{{"fit_content", !selection_has_overrides(*scene, selection, across)},
                     {"name", name},
                     {"names", std::move(names)}});
}

Result<EditOutcome<json::Value>>
convert_to_symbol_resource(const Project& project, const std::filesystem::path& project_path,
                           const json::Value& arguments) {
    // 1. The name, which also names the file.
    const json::Value* given = arguments.find("name");
    std::string name = given && given->is_string() ? given->as_string() : std::string();
    // One trailing extension is dropped here and added again for the file, so "hero" and
    // "hero.kesmosym" both give the resource "hero" and the file "hero.kesmosym". A name that is
    // nothing but the extension ends up empty and is refused.
    if (name.ends_with(symbol_extension))
        name.resize(name.size() - symbol_extension.size());
    if (name.empty())
        return fail("A symbol name is required");
    KESMO_TRY(check_project_resource_filename(name));

    // 2-7. Run on the document being edited, which is the project's own:
    // the name check, the id, the conversion and the resource entry, as one
    // change.
    ResourceFile file{name + std::string(symbol_extension), {}};
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<json::Value> {
            if (name_in_use(document, name))
                return fail("The resource name is already used");
            // The id is allocated ahead of the resource entry because the symbol element has to
            // store it in `resourceId`.
            const std::int64_t id = KESMO_TRY(
                allocate_resource_id(project, project_path, member_or_null(document, "resources")));
            SymbolConversion conversion =
                KESMO_TRY(convert_elements_to_symbol(document, arguments, id, name));
            // `file` lives outside the edit: its contents are filled in here and handed over after
            // the edit has gone through.
            file.contents = json::write_compact(conversion.symbol_document);
            const json::Value summary =
                KESMO_TRY(append_symbol_resource(document, id, name, file, project, project_path));
            // By now the layer holds a symbol element with this id. An entry under another id
            // would leave that element without its resource, so the edit fails instead.
            if (json::integer_at(&summary, "resource_id") != id)
                return fail("Symbol allocation changed");
            // `instance` is the element reference built in step 13, not the whole symbol element.
            json::Value result = std::move(conversion.instance);
            result.as_object().set("resource_id", integer(id));
            result.as_object().set("changed", true);
            return result;
        }));
    if (!outcome.changed)
        return fail("No elements changed");
    // The file is stored only once the edit has succeeded and produced a change, so a failed
    // conversion leaves no file behind.
    store_unsaved_file(*outcome.changed, std::move(file));
    return outcome;
}

} // namespace kesmo::project

/*
 * Turns one stored scene into the record the player reads, with its layouts showing their values
 * at time 0. export_scene plans those values; scene_record then gathers the text animation codes,
 * has ElementExporter walk the element tree, and adds the transition and the timelines. The order
 * matters: element records need the codes, and the autoplay marks need both the finished records
 * and the map that export_timelines fills. The stored scene is not modified, as changed values go
 * into copies. Further helpers detect 3D transforms and supply an empty timeline for a scene that
 * has none.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/player/actions.hpp>
#include <kesmo/export/player/channels.hpp>
#include <kesmo/export/player/layout_styles.hpp>
#include <kesmo/export/player/scenes.hpp>
#include <kesmo/export/player/segments.hpp>
#include <kesmo/export/player/timelines.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/timeline_display.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/scene_layer.hpp>

#include "initial_values.hpp"
#include "stored_values.hpp"

namespace kesmo::html_export {

namespace {

using project::ElementType;
using project::LayerKind;

const json::Value& null_value() {
    static const json::Value none;
    return none;
}

// The scene's `timelines` member is an object, and the list sits in that object's own `timelines`
// member. When the object is missing, null goes to optional_list in its place.
Result<const json::Array*> scene_timelines(const json::Value& scene) {
    const json::Value* holder = scene.find("timelines");
    return optional_list(holder != nullptr ? *holder : null_value(), "timelines");
}

// Whether a timeline plays a symbol of the scene's own layer: its length
// depends on the instance's size, which the values at time 0 may change.
bool has_symbol_playback(const json::Value& scene) {
    const json::Value* holder = scene.find("timelines");
    for (const json::Value& timeline : json::array_at_key(holder, "timelines"))
        for (const json::Value& entry : json::array_at_key(&timeline, "respAnims"))
            for (const json::Value& animation : json::array_at_key(&entry, "animations")) {
                const std::optional<std::int64_t> id = json::integer_at(animation, "element_id");
                // Animations without an id or a playback are passed over first, so the search
                // through the element tree runs only for those that can matter.
                if (!id || json::array_at_key(&animation, "playback").empty())
                    continue;
                const json::Value* element = project::find_element_by_id(scene, *id);
                if (element != nullptr && json::integer_at(*element, "type") == 7)
                    return true;
            }
    return false;
}

// The OR of the text animation codes of each element's presets, over every
// timeline and layout.
Result<TextAnimationFlags> text_animation_flags(const json::Value& scene) {
    // An element with several presets gets one combined value: codes 1 and 4 give 5. Absent lists
    // are skipped, but a preset without an integer `textAnim` fails the export. A code of 0 still
    // creates a map entry, which element_record filters out again.
    TextAnimationFlags flags;
    const json::Array* timelines = KESMO_TRY(scene_timelines(scene));
    if (timelines == nullptr)
        return flags;
    for (const json::Value& timeline : *timelines) {
        const json::Array* layouts = KESMO_TRY(optional_list(timeline, "respAnims"));
        if (layouts == nullptr)
            continue;
        for (const json::Value& entry : *layouts) {
            const json::Array* animations = KESMO_TRY(optional_list(entry, "animations"));
            if (animations == nullptr)
                continue;
            for (const json::Value& animation : *animations) {
                const std::optional<std::int64_t> id = json::integer_at(animation, "element_id");
                if (!id)
                    continue;
                const json::Array* presets = KESMO_TRY(optional_list(animation, "preset_anims"));
                if (presets == nullptr)
                    continue;
                for (const json::Value& preset : *presets) {
                    const json::Value* options = preset.find("effectOptions");
                    flags[*id] |= KESMO_TRY(
                        require_integer(options != nullptr ? *options : null_value(), "textAnim"));
                }
            }
        }
    }
    return flags;
}

// A scene stored without its transition has none, as the editor reads it.
Result<json::Value> scene_transition(const json::Value& scene) {
    const std::int64_t type = KESMO_TRY(integer_or(scene, "tsType", 0));
    // Type 0 drops a stored duration, so type 0 with 500 gives [0, 0] and adds nothing to the
    // document's running time. Type 1 with 500 gives [1, 500, easing], and type 2 adds the
    // direction as a fourth value. The duration has to stay second, where the length calculations
    // read it.
    const std::int64_t duration = type != 0 ? KESMO_TRY(integer_or(scene, "tsDuration", 0)) : 0;
    json::Array transition = array_of(json::Value::integer(type), json::Value::integer(duration));
    switch (type) {
    case 1:
        transition.push_back(copy_member(scene, "tsEasing"));
        break;
    case 2:
        transition.push_back(copy_member(scene, "tsEasing"));
        transition.push_back(copy_member(scene, "tsDirection"));
        break;
    case -1:
    case 0:
    case 3:
    case 4:
    case 5:
        break;
    default:
        return std::unexpected(export_error("Unsupported scene transition"));
    }
    return json::Value(std::move(transition));
}

// The editor's state of the current timeline: the first whose `id` is
// `timelines.current_timeline`.
void add_current_timeline_state(const json::Value& scene, const json::Array* timelines,
                                json::Object& record) {
    const json::Value* holder = scene.find("timelines");
    const json::Value* current = json::member_at(holder, "current_timeline");
    const json::Value* found = nullptr;
    if (current != nullptr && timelines != nullptr)
        for (const json::Value& timeline : *timelines)
            if (const json::Value* id = timeline.find("id"); id != nullptr && *id == *current) {
                found = &timeline;
                break;
            }
    // A state that is missing or not an integer is written as 0, so both members are present in
    // the scene record.
    record.set("autoKeyTime",
               json::Value::integer(json::integer_at(found, "auto_keyframe_time").value_or(0)));
    record.set("currentTime",
               json::Value::integer(json::integer_at(found, "current_time").value_or(0)));
}

// In each layout, `ap` false on a medium where a playback of the first
// timeline starts it, true elsewhere.
void mark_layout_autoplay(json::Value& record, std::span<const project::LayoutPair> layouts,
                          const LayoutAutoplayMap& autoplay) {
    // Works on finished records from element_record, which sets `rp` on each of them, and goes
    // down through `elems`. An audio or video element that is not in `autoplay` keeps its plain
    // `ap` member and gets no marks.
    const std::optional<std::int64_t> kind = json::integer_at(record, "k");
    const std::optional<std::int64_t> id = json::integer_at(record, "id");
    if (kind && project::is_audio_or_video(project::element_type_of_code(*kind)) && id)
        if (auto started = autoplay.find(*id); started != autoplay.end()) {
            json::Array& entries = json::entry_at_key(record, "rp").as_array();
            for (const project::LayoutPair layout : layouts) {
                const bool flag = !started->second.contains(layout);
                auto matches = [&](const json::Value& entry) {
                    const json::Array& items = entry.as_array();
                    return items[0].as_integer() == layout.horizontal &&
                           items[1].as_integer() == layout.vertical;
                };
                // Entries are found by their layout pair, not by position, because a layout may
                // have produced no styles and so have no entry. If a video is started in layout 0,
                // 0 but not in 1, 0, the first gets `ap` false and the second true; without an
                // entry for 1, 0, one holding nothing but `ap` is appended.
                auto entry = std::find_if(entries.begin(), entries.end(), matches);
                if (entry != entries.end())
                    entry->as_array()[2].as_object().set("ap", flag);
                else
                    entries.push_back(array_of(json::Value::integer(layout.horizontal),
                                               json::Value::integer(layout.vertical),
                                               json::Object{{"ap", flag}}));
            }
        }
    if (json::Value* children = record.find("elems"))
        for (json::Value& child : children->as_array())
            mark_layout_autoplay(child, layouts, autoplay);
}

// Compares the depth-related values with those of a flat element; a value that is missing or not a
// finite number counts as flat. A `rotateY` of 30 makes the result true, while a `perspectiveOrgZ`
// of 1200 does not. The perspective values are read from the layout's values, not from the
// transform inside them.
bool transform_is_3d(const json::Value& values) {
    const json::Value* transform = values.find(project::transform_key(values));
    auto differs = [](const json::Value* object, std::string_view key, double flat) {
        const std::optional<double> value = finite_number(json::member_at(object, key));
        return value && *value != flat;
    };
    for (std::string_view key : {"originZ", "translateZ", "rotateX", "rotateY"})
        if (differs(transform, key, 0))
            return true;
    return differs(transform, "scaleZ", 1) || differs(&values, "perspectiveOrgX", 0.5) ||
           differs(&values, "perspectiveOrgY", 0.5) || differs(&values, "perspectiveOrgZ", 1200);
}

Result<void> add_type_members(const json::Value& element, std::int64_t type,
                              const json::Value* volume, json::Object& record) {
    // Unknown type codes and components stop the export here. The remaining kinds without a case
    // below pass and simply get no extra members.
    const auto kind = project::element_type_of_code(type);
    if (!kind || *kind == ElementType::Component)
        return std::unexpected(export_error("Unsupported element type " + std::to_string(type)));
    auto copy = [&](std::string_view key, std::string_view as) {
        record.set(as, copy_member(element, key));
    };
    switch (*kind) {
    case ElementType::Image:
        copy("resourceId", "rs");
        record.set("it", json::Value::from_double(number_or(element.find("imageType"), 0)));
        break;
    case ElementType::Audio:
    case ElementType::Video:
        copy("resourceId", "rs");
        copy("autoplay", "ap");
        copy("controls", "ct");
        copy("preload", "pl");
        copy("loop", "lo");
        // The volume comes in as a parameter because a planned value at time 0 may replace the
        // stored one. Without a usable value it is 100.
        record.set("vol", json::Value::from_double(percent_or(volume, 100)));
        break;
    case ElementType::Symbol:
        copy("resourceId", "rs");
        copy("autoplay", "ap");
        break;
    case ElementType::HtmlWidget:
        for (std::string_view key : {"useresource", "srcdoc", "HTMLSelected", "HTMLWidgetType"})
            copy(key, key);
        // A widget carries either the resource or the address, never both, depending on this flag.
        if (is_true_member(element, "useresource"))
            copy("resourceId", "rs");
        else
            copy("url", "url");
        break;
    case ElementType::Custom:
        copy("ch", "ch");
        break;
    default:
        break;
    }
    return {};
}

// The element records of a tree, each layout with its values at time 0.
class ElementExporter {
public:
    // A null `initial` means the layouts are exported as stored. The exporter keeps references and
    // a pointer, so the image sizes, the flags and the plan must outlive it.
    ElementExporter(const ImageSizeTable& image_sizes, const TextAnimationFlags& text_animation,
                    const InitialValuePlan* initial)
        : m_image_sizes(image_sizes), m_text_animation(text_animation), m_initial(initial) {}

    Result<json::Value> element(const json::Value& element) const {
        return element_record(element, std::nullopt);
    }

    // A scene is of the scene kind when it does not say, as the editor
    // reads it.
    Result<json::Value> scene(const json::Value& scene) const {
        return element_record(scene, static_cast<std::int64_t>(ElementType::Scene));
    }

private:
    Result<json::Value> element_record(const json::Value& element,
                                       std::optional<std::int64_t> type_when_missing) const {
        // Stays null when there is no plan or the plan has nothing for this element; the stored
        // volume and layouts are used then.
        const ElementInitialValues* initial =
            m_initial != nullptr ? m_initial->find(element) : nullptr;

        // 1-4. The element itself.
        const std::int64_t type = type_when_missing
                                      ? KESMO_TRY(integer_or(element, "type", *type_when_missing))
                                      : KESMO_TRY(require_integer(element, "type"));
        const std::int64_t id = KESMO_TRY(require_integer(element, "id"));
        json::Object record{{"id", json::Value::integer(id)},
                            {"n", copy_member(element, "name")},
                            {"k", json::Value::integer(type)}};
        const json::Value* volume =
            initial != nullptr && initial->volume ? &*initial->volume : element.find("volume");
        KESMO_TRY(add_type_members(element, type, volume, record));
        // A combined code of 0 is left out, so the absence of `taf` also covers elements whose
        // presets have no text animation.
        if (auto flags = m_text_animation.find(id);
            flags != m_text_animation.end() && flags->second != 0 && type != 8)
            record.set("taf", json::Value::integer(flags->second));

        // 5. Its children, back to front.
        if (const json::Array* children = KESMO_TRY(optional_list(element, "children"));
            children != nullptr && !children->empty()) {
            // An element without children gets no `elems` member at all, which is why
            // mark_layout_autoplay looks for it before going down.
            json::Array records;
            records.reserve(children->size());
            for (const json::Value& child : *children)
                records.push_back(KESMO_TRY(this->element(child)));
            record.set("elems", std::move(records));
        }

        // 6. Its styles per layout.
        json::Array styles;
        // `i` is the position in the stored list, and the plan files its changes under that
        // position. Layouts that yield no entry are dropped, so positions in `rp` can differ from
        // it: if the first of three is dropped, stored layout 1 becomes entry 0.
        if (const json::Array* layouts = KESMO_TRY(optional_list(element, "respProps"))) {
            styles.reserve(layouts->size());
            for (std::size_t i = 0; i < layouts->size(); ++i)
                if (auto entry = KESMO_TRY(
                        layout_styles((*layouts)[i], i, initial, static_cast<ElementType>(type))))
                    styles.push_back(std::move(*entry));
        }
        record.set("rp", std::move(styles));

        // 7.
        KESMO_TRY(export_events(element, record));
        return json::Value(std::move(record));
    }

    Result<std::optional<json::Value>> layout_styles(const json::Value& layout, std::size_t index,
                                                     const ElementInitialValues* initial,
                                                     ElementType type) const {
        // Copies just the layout that the plan changes and exports the copy; a layout without
        // planned writes goes straight through. If the layout has no values yet, a null pointer is
        // passed and the result becomes its values.
        if (initial != nullptr)
            if (auto writes = initial->layouts.find(index); writes != initial->layouts.end()) {
                json::Value at_zero = layout;
                json::Value& values = at_zero.as_object()["values"];
                values = values_at_time_zero(values.is_null() ? nullptr : &values, writes->second);
                return export_layout_styles(at_zero, type, m_image_sizes);
            }
        return export_layout_styles(layout, type, m_image_sizes);
    }

    const ImageSizeTable& m_image_sizes;
    const TextAnimationFlags& m_text_animation;
    const InitialValuePlan* m_initial;
};

// The scene record, with its layouts' values at time 0 as planned.
Result<json::Value> scene_record(const json::Value& scene, const InitialValuePlan* initial,
                                 const ImageSizeTable& image_sizes, LayerKind layer,
                                 const ExportContext& context) {
    // 1-3. The scene's own element record.
    const json::Array* timelines = KESMO_TRY(scene_timelines(scene));
    // Must come before the element walk, because the records take their `taf` from this map.
    const TextAnimationFlags flags = KESMO_TRY(text_animation_flags(scene));
    json::Value record = KESMO_TRY(ElementExporter(image_sizes, flags, initial).scene(scene));
    json::Object& members = record.as_object();
    members.set("aa", copy_member(scene, "autoAdvance"));
    members.set("sceneLayer", json::Value::integer(static_cast<std::int64_t>(layer)));

    // 4-5.
    add_current_timeline_state(scene, timelines, members);
    members.set("st", KESMO_TRY(scene_transition(scene)));

    // 6-7. Timelines, and where the first one starts autoplaying media.
    // Every scene of the main layer collects them: an autoplaying medium
    // that a later playback starts or pauses also plays from 0, as the
    // timeline shows it, whether or not the layouts are marked.
    const bool main_layer = layer == LayerKind::Main;
    // Marks need both the main layer and known layouts. Symbols are built without layouts, so
    // their media are not marked per layout, although their main scenes still pass the map to
    // export_timelines.
    const bool marks = main_layer && context.layouts.has_value();
    LayoutAutoplayMap autoplay;
    members.set("timelines",
                KESMO_TRY(export_timelines(scene, context, main_layer ? &autoplay : nullptr)));
    // Has to follow export_timelines, which fills the map. With an empty map the walk is skipped,
    // as no record could match.
    if (marks && !autoplay.empty())
        mark_layout_autoplay(record, *context.layouts, autoplay);
    return record;
}

} // namespace

Result<json::Value> export_element(const json::Value& element, const ImageSizeTable& image_sizes,
                                   const TextAnimationFlags& text_animation) {
    return ElementExporter(image_sizes, text_animation, nullptr).element(element);
}

Result<json::Value> scene_at_time_zero(const json::Value& scene, LayerKind layer) {
    // The plan is made for the copy and applied to it, so the caller's scene keeps its stored
    // values.
    json::Value copy = scene;
    // The plan keeps pointers into the copy that apply_to writes through.
    copy.make_own();
    const InitialValuePlan plan = KESMO_TRY(plan_initial_values(copy, layer));
    plan.apply_to(copy);
    return copy;
}

Result<json::Value> build_scene_record(const json::Value& scene, const ImageSizeTable& image_sizes,
                                       LayerKind layer, const ExportContext& context) {
    // Passes no plan, so the values are taken as they stand. export_scene relies on this for a
    // scene that scene_at_time_zero has already changed; the plan is not applied a second time.
    return scene_record(scene, nullptr, image_sizes, layer, context);
}

Result<json::Value> export_scene(const json::Value& scene, const ImageSizeTable& image_sizes,
                                 LayerKind layer, const ExportContext& context) {
    // 1-4. The values at time 0 go into copies of the layouts they change;
    // the whole scene is copied only when a symbol's playback measures it.
    const InitialValuePlan plan = KESMO_TRY(plan_initial_values(scene, layer));
    json::Value record;
    // scene_record gives export_timelines the scene it was handed, not the changed layouts. A
    // playback measured from an instance's size would therefore see the stored size, so in this
    // case a fully changed scene is built first. Other scenes avoid the full copy.
    if (!plan.empty() && has_symbol_playback(scene)) {
        const json::Value at_zero = KESMO_TRY(scene_at_time_zero(scene, layer));
        record = KESMO_TRY(build_scene_record(at_zero, image_sizes, layer, context));
    } else {
        record = KESMO_TRY(scene_record(scene, &plan, image_sizes, layer, context));
    }
    // 5.
    if (uses_3d_transform(scene))
        record.as_object().set("t3d", true);
    return record;
}

// Searches the element's own layouts and then its children, and stops at the first 3D value. One
// layout of one nested element is enough to mark the whole scene. export_scene asks this of the
// stored scene, not of its values at time 0.
bool uses_3d_transform(const json::Value& element) {
    if (const json::Array* layouts = json::array_at(&element, "respProps"))
        for (const json::Value& layout : *layouts)
            if (const json::Value* values = layout.find("values");
                values != nullptr && values->is_object() && transform_is_3d(*values))
                return true;
    if (const json::Array* children = json::array_at(&element, "children"))
        for (const json::Value& child : *children)
            if (uses_3d_transform(child))
                return true;
    return false;
}

// True when the timelines are absent or the list is empty. Data of the wrong shape gives false, so
// that it reaches the export as stored and is not covered up by an empty timeline: an object with
// an empty list is true, a number in place of the object is false.
bool lacks_main_timeline(const json::Value& scene) {
    if (!scene.is_object())
        return false;
    const json::Value* holder = json::present_at(&scene, "timelines");
    const json::Value* list = json::present_at(holder, "timelines");
    return holder == nullptr ||
           (holder->is_object() &&
            (list == nullptr || (list->is_array() && list->as_array().empty())));
}

// The same 1 goes into `current_timeline` and into the new timeline, because
// add_current_timeline_state finds the current timeline by comparing ids.
json::Value empty_main_timelines() {
    return json::Object{{"current_timeline", json::Value::integer(1)},
                        {"timelines", json::Array{project::init_timeline_display(1, "Main")}}};
}

} // namespace kesmo::html_export

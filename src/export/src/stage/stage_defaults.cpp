/*
 * Fills gaps in stored scenes, in place, before the strict conversion reads them.
 * fill_symbol_stage_defaults passes each scene of a symbol to fill_stage_defaults, which sets the
 * scene's own members, prunes its elements, makes sure it has a timeline and then repairs the
 * tracks below. The order matters: untimed media are gathered from the pruned element tree, and
 * their playback is dropped from timelines that are in place by then.
 */
#include "stage/stage_defaults.hpp"

#include <algorithm>
#include <set>

#include <kesmo/export/player/scenes.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::html_export {

namespace {

bool has_integer(const json::Value& object, std::string_view key) {
    return json::integer_at(object, key).has_value();
}

bool has_duration(const json::Value* record) {
    const auto duration = json::integer_at(record, "duration");
    // 0 counts as a known length, a negative one as unknown.
    return duration && *duration >= 0;
}

// Audio and video elements whose length neither they nor their resource
// know: the editor cannot time their playback, and the stage holds media
// still anyway.
void collect_untimed_media(const json::Value& node, const json::Array& resources,
                           std::set<std::int64_t>& untimed) {
    const json::Array* children = json::array_at(&node, "children");
    if (children == nullptr)
        return;
    for (const json::Value& child : *children) {
        const auto id = json::integer_at(child, "id");
        if (id && project::is_audio_or_video(project::element_type_of(child)) &&
            !has_duration(&child)) {
            // Reached only when the element has no duration of its own. One on its resource is
            // then enough to keep the playback.
            const json::Value* resource = nullptr;
            for (const json::Value& entry : resources)
                if (json::integer_at(entry, "id") == json::integer_at(child, "resourceId"))
                    resource = &entry;
            if (!has_duration(resource))
                untimed.insert(*id);
        }
        collect_untimed_media(child, resources, untimed);
    }
}

void drop_untimed_playback(json::Value& value, const std::set<std::int64_t>& untimed) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            drop_untimed_playback(item, untimed);
        return;
    }
    if (!value.is_object())
        return;
    // The ids were gathered from the scene that owns these timelines, so an equal id in another
    // scene loses nothing.
    if (const auto id = json::integer_at(value, "element_id"); id && untimed.contains(*id))
        value.as_object().erase("playback");
    for (auto& [key, member] : value.as_object())
        drop_untimed_playback(member, untimed);
}

void drop_kindless_elements(json::Value& node) {
    json::Array* children = json::array_at(&node, "children");
    if (children == nullptr)
        return;
    // Only objects are judged; a child of another type stays in the list. Pruning before the
    // descent saves walking subtrees that are dropped.
    erase_if(*children, [](const json::Value& child) {
        return child.is_object() && !has_integer(child, "type");
    });
    for (json::Value& child : *children)
        drop_kindless_elements(child);
}

// Tracks and effects anywhere below a scene's timelines.
void fill_track_defaults(json::Value& value) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            fill_track_defaults(item);
        return;
    }
    if (!value.is_object())
        return;
    json::Object& object = value.as_object();
    if (json::Array* keys = json::array_at(&value, "keyValues")) {
        // A key without a value has nothing the editor can sample.
        erase_if(*keys,
                 [](const json::Value& key) { return key.is_object() && !key.find("value"); });
        // Counted after the keys without a value are gone. Three keys, one of them without a
        // value, leave one gap, so three stored segments are cut to one. An empty list is handled
        // apart because size() - 1 would wrap around to a huge number.
        const std::size_t gaps = keys->empty() ? 0 : keys->size() - 1;
        json::Value* stored = value.find("keyframeSegments");
        if (stored == nullptr || stored->is_null())
            object.set("keyframeSegments", json::Array{});
        // Looked up again because the array may have been added just now. A stored member of
        // another type, neither null nor an array, is left as it is.
        if (json::Array* segments = json::array_at(&value, "keyframeSegments")) {
            // A missing segment holds its key, as the editor plays it.
            if (segments->size() > gaps)
                segments->resize(gaps);
            while (segments->size() < gaps)
                segments->push_back(json::Object{});
        }
    }
    if (json::Array* presets = json::array_at(&value, "preset_anims"))
        for (json::Value& preset : *presets) {
            if (!preset.is_object())
                continue;
            json::Value* options = preset.find("effectOptions");
            if (options == nullptr || options->is_null()) {
                preset.as_object().set("effectOptions", json::Object{});
                // Fetched anew, since the old pointer was null or led to the null value that was
                // replaced.
                options = preset.find("effectOptions");
            }
            if (options->is_object() && !has_integer(*options, "textAnim"))
                options->as_object().set("textAnim", json::Value::integer(0));
        }
    for (auto& [key, member] : object)
        fill_track_defaults(member);
}

} // namespace

void fill_stage_defaults(json::Value& scene, const json::Array& media) {
    if (!scene.is_object())
        return;
    json::Object& members = scene.as_object();
    if (!has_integer(scene, "type"))
        members.set("type",
                    json::Value::integer(static_cast<std::int64_t>(project::ElementType::Scene)));
    if (!has_integer(scene, "tsType"))
        members.set("tsType", json::Value::integer(0));
    drop_kindless_elements(scene);
    // A scene stored without timelines (older symbol sidecars) has one empty
    // main timeline, as the editor shows it.
    if (const json::Array* list = json::array_at(scene.find("timelines"), "timelines");
        list == nullptr || list->empty())
        members.set("timelines", empty_main_timelines());
    std::set<std::int64_t> untimed;
    collect_untimed_media(scene, media, untimed);
    // Looked up only after the default above is set, so a scene that had no timelines is covered
    // as well.
    if (json::Value* timelines = scene.find("timelines")) {
        fill_track_defaults(*timelines);
        if (!untimed.empty())
            drop_untimed_playback(*timelines, untimed);
    }
}

void fill_symbol_stage_defaults(json::Value& symbol, const json::Array& media) {
    for (std::string_view key : {"scenes", "acrossScenes"})
        if (json::Array* scenes = json::array_at(&symbol, key))
            for (json::Value& scene : *scenes)
                fill_stage_defaults(scene, media);
}

} // namespace kesmo::html_export

/*
 * Builds the JSON record of a new, childless scene from an existing one. Every entry in the
 * source's layout list yields an entry with the same layout ids, size and background but a zeroed
 * position. The source's first timeline yields a fresh timeline whose animation entries keep their
 * element ids and nothing else. new_scene_record joins both results with fixed defaults and only
 * reads the source.
 */
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/timeline_display.hpp>
#include <kesmo/project/model/scenes/new_scene_record.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {

namespace {

// A missing member becomes a default-constructed value, so its key is still written to the new
// record instead of being left out.
json::Value copy_of(const json::Value* value) {
    return value != nullptr ? *value : json::Value();
}

json::Value layout_entry(const json::Value& source_entry) {
    const json::Value* values = source_entry.find(keys::layout::values);
    const json::Value* path = values != nullptr ? values->find(keys::values::path) : nullptr;
    // Position, position units and coordinate type are reset while the size keys keep the source's
    // values: a source box with l 40 and w 960 gives l 0 and w 960.
    json::Object box;
    for (std::string_view key : {keys::path::l, keys::path::t, keys::path::unit_x,
                                 keys::path::unit_y, keys::path::coordinate_type})
        box.set(key, json::Value::integer(0));
    for (std::string_view key :
         {keys::path::w, keys::path::h, keys::path::unit_w, keys::path::unit_h})
        box.set(key, copy_of(path != nullptr ? path->find(key) : nullptr));

    json::Object layout_values;
    layout_values.set(keys::values::path, std::move(box));
    layout_values.set(
        keys::values::background,
        copy_of(values != nullptr ? values->find(keys::values::background) : nullptr));
    layout_values.set("display", json::Value::integer(1));
    layout_values.set("opacity", json::Value::from_double(1.0));
    layout_values.set(keys::values::inherit, json::Array{});

    json::Object entry;
    for (std::string_view key : {keys::layout::h_layout_id, keys::layout::v_layout_id})
        entry.set(key, copy_of(source_entry.find(key)));
    entry.set(keys::layout::values, std::move(layout_values));
    return entry;
}

// The layouts of the source's first timeline with an empty animation entry
// for each across-scene element animated there.
json::Array across_scene_animations(const json::Value& source) {
    json::Array layouts;
    const json::Value* timelines = source.at_pointer("/timelines/timelines");
    // A source without a usable timeline gives an empty array, not a failure, and the same holds
    // below when the timeline has no respAnims.
    if (timelines == nullptr || !timelines->is_array() || timelines->as_array().empty())
        return layouts;
    const json::Array* source_layouts = array_at(&timelines->as_array().front(), "respAnims");
    if (source_layouts == nullptr)
        return layouts;
    // One layout is pushed per source entry, even when none of its animations qualify, so the
    // result matches the source in number and order.
    for (const json::Value& entry : *source_layouts) {
        json::Array animations;
        if (const json::Array* source_animations = array_at(&entry, "animations"))
            for (const json::Value& animation : *source_animations) {
                // Only an array marks an across-scene element: an element_id of [12] gets an entry
                // with that array copied, while a plain 12 is skipped.
                const json::Value* owner = animation.find("element_id");
                if (owner == nullptr || !owner->is_array())
                    continue;
                animations.push_back(json::Object{
                    {"element_id", *owner},
                    {"inherit", json::Array{}},
                    {"keyframes", json::Array{}},
                    {"playback", json::Array{}},
                    {"preset_anims", json::Array{}},
                });
            }
        json::Object layout;
        layout.set("animations", std::move(animations));
        for (std::string_view key : {keys::layout::h_layout_id, keys::layout::v_layout_id})
            layout.set(key, copy_of(entry.find(key)));
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

} // namespace

json::Value new_scene_record(const json::Value& source, std::int64_t id) {
    json::Array layouts;
    if (const json::Array* source_layouts = array_at(&source, keys::element::resp_props))
        for (const json::Value& entry : *source_layouts)
            layouts.push_back(layout_entry(entry));

    // The 1 passed here is the same number that current_timeline is given below.
    json::Value timeline = init_timeline_display(1, "Timeline");
    timeline.as_object().set("respAnims", across_scene_animations(source));

    json::Object scene;
    scene.set(keys::element::id, json::Value::integer(id));
    // Id 3 gives the name Scene_3. Neither the id nor the name is checked against other scenes
    // here, so the caller has to supply an unused id.
    scene.set(keys::element::name, "Scene_" + std::to_string(id));
    scene.set(keys::element::type, json::Value::integer(8));
    scene.set("autoAdvance", true);
    for (std::string_view key : {"tsType", "tsEasing", "tsDirection"})
        scene.set(key, json::Value::integer(0));
    scene.set("tsDuration", json::Value::integer(500));
    scene.set("isSelected", true);
    scene.set(keys::element::is_visible, true);
    scene.set(keys::element::resp_props, std::move(layouts));
    scene.set(keys::element::children, json::Array{});
    // next_free_element_id reads this as its lower bound, so with no children yet the first id it
    // offers for this scene is 1.
    scene.set("nextChildId", json::Value::integer(1));
    scene.set(keys::element::events, json::Array{});
    scene.set("timelines", json::Object{{"current_timeline", json::Value::integer(1)},
                                        {"timelines", json::Array{std::move(timeline)}}});
    return scene;
}

} // namespace kesmo::project

#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/scene_layer.hpp>
#include <kesmo/project/timelines/timeline_lanes.hpp>

namespace kesmo::project {

namespace {

void write_members(json::Value& row, const LaneMembers& members) {
    if (!row.is_object())
        return;
    for (const auto& [name, value] : members)
        row.as_object().set(name, value);
}

json::Value* record_with_id(json::Value* records, std::int64_t id) {
    if (records == nullptr)
        return nullptr;
    auto index = index_of_id(*records, id);
    return index ? &records->as_array()[*index] : nullptr;
}

json::Value* find_timeline(json::Value& document, std::int64_t scene_id, std::int64_t timeline_id) {
    json::Value* scene = record_with_id(document.find("scenes"), scene_id);
    json::Value* holder = scene != nullptr ? scene->find("timelines") : nullptr;
    return holder != nullptr ? record_with_id(holder->find("timelines"), timeline_id) : nullptr;
}

LayerKind layer_of(bool across) {
    return across ? LayerKind::Across : LayerKind::Main;
}

Result<void> missing_row(LaneCheck check) {
    if (check == LaneCheck::Strict)
        return fail("Timeline lane no longer exists");
    return {};
}

} // namespace

void TimelineLanes::merge(const TimelineLanes& other) {
    auto merge_map = [](auto& into, const auto& from) {
        for (const auto& [key, members] : from)
            for (const auto& [name, value] : members)
                into[key][name] = value;
    };
    merge_map(timelines, other.timelines);
    merge_map(layers, other.layers);
    merge_map(elements, other.elements);
}

Result<void> apply_timeline_lanes(const TimelineLanes& lanes, json::Value& document,
                                  LaneCheck check) {
    if (!document.is_object())
        return lanes.layers.empty() && lanes.elements.empty() ? Result<void>() : missing_row(check);
    for (const auto& [key, members] : lanes.timelines)
        if (json::Value* timeline = find_timeline(document, key.first, key.second))
            write_members(*timeline, members);
    for (const auto& [key, members] : lanes.layers) {
        json::Value* container = find_layer_container(document, key.first, layer_of(key.second));
        if (container == nullptr) {
            KESMO_TRY(missing_row(check));
            continue;
        }
        write_members(*container, members);
    }
    for (const auto& [key, members] : lanes.elements) {
        const auto& [scene_id, across, element_id] = key;
        json::Value* container = find_layer_container(document, scene_id, layer_of(across));
        json::Value* element =
            container != nullptr ? find_element_by_id(*container, element_id) : nullptr;
        if (element == nullptr) {
            KESMO_TRY(missing_row(check));
            continue;
        }
        write_members(*element, members);
    }
    return {};
}

} // namespace kesmo::project

#include <cstdint>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/records/easing.hpp>
#include <kesmo/project/records/element_data.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

Result<std::size_t> index_of_id(const json::Value& records, std::int64_t id) {
    if (records.is_array()) {
        const json::Array& list = records.as_array();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (integer_at(&list[i], "id") == id)
                return i;
    }
    return fail("Unknown object ID");
}

Result<TimelineAddress> timeline_address(json::Value& document, const json::Value& arguments) {
    TimelineAddress address;
    address.scene_id = KESMO_TRY(integer_at_key(arguments, "scene_id"));
    address.timeline_id = KESMO_TRY(integer_at_key(arguments, "timeline_id"));
    address.element_id = KESMO_TRY(integer_at_key(arguments, "element_id"));
    static const json::Value none;
    json::Value* scenes = document.find("scenes");
    const std::size_t scene_index =
        KESMO_TRY(index_of_id(scenes ? *scenes : none, address.scene_id));
    address.scene = &scenes->as_array()[scene_index];
    json::Value* timelines = address.scene->at_pointer("/timelines/timelines");
    address.timeline_index =
        KESMO_TRY(index_of_id(timelines ? *timelines : none, address.timeline_id));
    address.timeline = &timelines->as_array()[address.timeline_index];
    return address;
}

json::Value listener_action(json::Value existing, const json::Value& changed) {
    if (!existing.is_object())
        existing = json::Object{};
    json::Object& record = existing.as_object();
    const json::Value* new_action = changed.find("action");
    const json::Value* old_action = record.find("action");
    const json::Value* new_data = changed.find("action_data");
    json::Value* old_data = record.find("action_data");
    const bool same_action =
        new_action != nullptr && old_action != nullptr && *new_action == *old_action;
    if (same_action && old_data != nullptr && old_data->is_object()) {
        if (new_action->as_integer() == 101)
            old_data->as_object().erase("use_click_tag");
        if (new_data != nullptr && new_data->is_object())
            for (const auto& [key, value] : new_data->as_object())
                old_data->as_object().set(key, value);
    } else {
        if (new_data != nullptr)
            record.set("action_data", *new_data);
        else
            record.erase("action_data");
    }
    record.set("action", new_action != nullptr ? *new_action : json::Value());
    record.set("event", changed.find("event") != nullptr ? *changed.find("event") : json::Value());
    if (const json::Value* time = changed.at_pointer("/event_value/action_time")) {
        json::Value& event_value = record["event_value"];
        if (!event_value.is_object())
            event_value = json::Object{};
        event_value.as_object().set("action_time", *time);
    }
    return existing;
}

std::vector<LayoutPair> element_layout_props(const json::Value& record) {
    std::vector<LayoutPair> pairs;
    for (const json::Value& entry : array_at_key(&record, "respProps")) {
        if (std::optional<LayoutPair> ids = integer_layout_ids(entry))
            pairs.push_back(*ids);
    }
    if (pairs.empty())
        pairs.push_back({});
    return pairs;
}

Result<json::Value> symbol_playback_sidecar(const ProjectState* project,
                                            const json::Value& resource) {
    if (project == nullptr)
        return fail("The symbol sidecar is required to resolve playback timing");
    const json::Value* file_name = resource.find("fileName");
    if (file_name == nullptr || !file_name->is_string())
        return fail("Missing symbol resource");
    // A project made in memory has no container: only its unsaved files can
    // be read, from an empty folder source.
    ResourceSource source = FolderSource{};
    if (!project->file_path.empty())
        source = KESMO_TRY(open_resource_source(project->file_path));
    std::string text = KESMO_TRY(read_symbol_file(*project, source, file_name->as_string()));
    return json::parse(text);
}

std::optional<json::Value> read_symbol_document(const ProjectState* project,
                                                const json::Value& resource) {
    Result<json::Value> document = symbol_playback_sidecar(project, resource);
    if (!document)
        return std::nullopt;
    return std::move(*document);
}

const json::Value& member_or_null(const json::Value* object, std::string_view key) {
    static const json::Value none;
    const json::Value* member = json::member_at(object, key);
    return member != nullptr ? *member : none;
}

const json::Value* find_element_by_name(const json::Array& children, const json::Value& name) {
    for (const json::Value& child : children) {
        if (const json::Value* own = child.find("name"); own != nullptr && *own == name)
            return &child;
        if (const json::Value* found =
                find_element_by_name(json::array_at_key(&child, "children"), name))
            return found;
    }
    return nullptr;
}

Result<TriggerGroup> trigger_group_index(const json::Value& arguments) {
    const json::Value* group = arguments.find("group_index");
    if (group == nullptr)
        return TriggerGroup{};
    if (group->is_null())
        return TriggerGroup{TriggerGroup::Kind::Null, 0};
    if (group->is_number())
        if (auto index = json::unsigned_value(group->number_text()))
            if (*index <= SIZE_MAX)
                return TriggerGroup{TriggerGroup::Kind::Index, static_cast<std::size_t>(*index)};
    return fail(std::string(lookup_messages::invalid_group));
}

Result<std::span<const json::Value>> timeline_trigger_groups(const json::Value& timeline) {
    const json::Value* triggers = timeline.find("triggers");
    if (triggers == nullptr)
        return std::span<const json::Value>();
    if (!triggers->is_array())
        return fail(std::string(lookup_messages::invalid_triggers));
    for (const json::Value& trigger : triggers->as_array())
        if (!trigger.is_array())
            return fail(std::string(lookup_messages::invalid_triggers));
    return std::span<const json::Value>(triggers->as_array());
}

namespace {

bool trigger_at(const json::Value& record, std::int64_t time) {
    return json::integer_at(record.at_pointer("/event_value"), "action_time") == time;
}

} // namespace

Result<std::vector<json::Value>>
find_trigger(const TriggerGroup& group, std::span<const json::Value> triggers, std::int64_t time) {
    std::vector<json::Value> records;
    switch (group.kind) {
    case TriggerGroup::Kind::Absent:
        for (const json::Value& trigger : triggers)
            if (trigger.is_array())
                for (const json::Value& record : trigger.as_array())
                    if (trigger_at(record, time))
                        records.push_back(record);
        return records;
    case TriggerGroup::Kind::Index: {
        if (group.index >= triggers.size() || !triggers[group.index].is_array() ||
            triggers[group.index].as_array().empty() ||
            !trigger_at(triggers[group.index].as_array().front(), time))
            return fail(std::string(lookup_messages::trigger_changed));
        const json::Array& found = triggers[group.index].as_array();
        return std::vector<json::Value>(found.begin(), found.end());
    }
    case TriggerGroup::Kind::Null:
        return records;
    }
    return records;
}

const json::Value* first_timeline(const json::Value& scene) {
    const json::Array& timelines =
        json::array_at_key(json::member_at(&scene, "timelines"), "timelines");
    return timelines.empty() ? nullptr : &timelines.front();
}

json::Value shape_catalog_entries() {
    const json::Value* shapes = element_data().find("shapes");
    return shapes != nullptr ? *shapes : json::Value();
}

Result<void> set_timeline_easing(ProjectState& project, std::int64_t scene_id,
                                 std::int64_t timeline_id, std::int64_t code) {
    if (code < 0 || code > highest_easing_code)
        return fail(std::string(lookup_messages::invalid_easing));
    project.timeline_easings[{scene_id, timeline_id}] = static_cast<std::uint8_t>(code);
    return {};
}

} // namespace kesmo::project

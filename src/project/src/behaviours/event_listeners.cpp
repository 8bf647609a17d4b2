#include <algorithm>
#include <array>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/action_records.hpp>
#include <kesmo/project/behaviours/catalogue.hpp>
#include <kesmo/project/behaviours/event_listeners.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>

namespace kesmo::project {
namespace {

namespace msg = listener_messages;

std::optional<std::size_t> unsigned_at(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    if (member == nullptr || !member->is_number())
        return std::nullopt;
    auto value = json::unsigned_value(member->number_text());
    if (!value || *value > SIZE_MAX)
        return std::nullopt;
    return static_cast<std::size_t>(*value);
}

// The positions in `events` of the listeners of an event.
std::vector<std::size_t> listener_event_positions(const json::Array& events, std::int64_t code) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (json::integer_at(events[i], "event") == code)
            positions.push_back(i);
    return positions;
}

// The API records of the listeners at the positions.
Result<json::Array> expected_action_views(const json::Array& events,
                                          const std::vector<std::size_t>& positions) {
    json::Array views;
    for (std::size_t position : positions)
        views.push_back(KESMO_TRY(action_to_api(events[position])));
    return views;
}

// The scene of a document listener's actions, named by `target.scene_id`.
Result<const json::Value*> optional_scene(const json::Value& document, const json::Value& target) {
    auto id = json::integer_at(target, "scene_id");
    if (!id)
        return nullptr;
    const json::Value& scenes = member_or_null(&document, "scenes");
    std::size_t index = KESMO_TRY(index_of_id(scenes, *id));
    return &scenes.as_array()[index];
}

// Owners without a scene can only name across-layer elements.
Result<void> check_across_only(const json::Value& arguments, bool document_owner) {
    const json::Value* sources[] = {
        arguments.find("action_params"),
        json::member_at(arguments.find("changes"), "action_params"),
    };
    for (const json::Value* params : sources) {
        if (params == nullptr || !params->is_object() || params->find("element_id") == nullptr)
            continue;
        const json::Value* layer = params->find("layer");
        if (layer == nullptr || !layer->is_string() || layer->as_string() == "main")
            return fail(std::string(msg::across_elements_only_start) +
                        (document_owner ? "document listeners" : "across-layer listeners") +
                        std::string(msg::across_elements_only_end));
    }
    return {};
}

// Parameter groups that a change replaces whole when it names one of them.
constexpr std::array<std::array<std::string_view, 3>, 4> parameter_groups = {{
    {"element_id", "layer", "symbol"},
    {"target_time_ms", "target_label", ""},
    {"scene_id", "special_scene", ""},
    {"transition", "use_default_transition", ""},
}};

json::Value changed_api_record(const json::Value& old_api, const json::Value& changes) {
    json::Value record;
    if (const json::Value* action = changes.find("action"))
        record = json::Object{{"action", *action}, {"action_params", json::Object{}}};
    else
        record = old_api;
    const json::Value* changed_params = changes.find("action_params");
    if (changed_params == nullptr || !changed_params->is_object())
        return record;
    json::Value& params = record.as_object()["action_params"];
    if (!params.is_object())
        params = json::Object{};
    for (const auto& group : parameter_groups) {
        bool named = std::any_of(group.begin(), group.end(), [&](std::string_view key) {
            return !key.empty() && changed_params->find(key) != nullptr;
        });
        if (named)
            for (std::string_view key : group)
                if (!key.empty())
                    params.as_object().erase(key);
    }
    for (const auto& [key, value] : changed_params->as_object())
        params.as_object().set(key, value);
    return record;
}

struct Operation {
    json::Value& document;
    const json::Value& arguments;
    DocumentRole role;
    std::string effective_kind;
    json::Array events;
    json::Object result;

    [[nodiscard]] bool preloader() const { return effective_kind == "preloader"; }
};

Result<void> update_listener(Operation& op, const json::Value* action_scene, std::int64_t code,
                             std::string_view event_text, std::size_t index) {
    json::Array& events = op.events;
    const json::Array before = events;
    std::vector<std::size_t> positions = listener_event_positions(events, code);
    if (index >= positions.size())
        return fail(std::string(msg::unknown_index));
    const std::size_t taken_from = positions[index];
    json::Value old = std::move(events[taken_from]);
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(taken_from));

    static const json::Value no_changes = json::Object{};
    const json::Value* given = op.arguments.find("changes");
    const json::Value& changes = given != nullptr && given->is_object() ? *given : no_changes;
    const json::Value* new_event = changes.find("event");
    std::string new_event_text = new_event != nullptr && new_event->is_string()
                                     ? new_event->as_string()
                                     : std::string(event_text);
    std::int64_t new_code = KESMO_TRY(event_code(op.effective_kind, new_event_text));

    json::Value updated;
    if (changes.find("action") != nullptr || changes.find("action_params") != nullptr) {
        json::Value old_api = KESMO_TRY(action_to_api(old));
        json::Value api = changed_api_record(old_api, changes);
        json::Value record = KESMO_TRY(
            action_from_api(op.document, action_scene, api, new_code, std::nullopt, op.role));
        updated = listener_action(std::move(old), record);
    } else {
        updated = std::move(old);
        if (updated.is_object())
            updated.as_object().set("event", json::Value::integer(new_code));
    }

    std::vector<std::size_t> group = listener_event_positions(events, new_code);
    bool event_changed = new_code != code;
    std::size_t position = 0;
    const bool index_given = changes.find("index") != nullptr;
    if (index_given) {
        auto value = unsigned_at(changes, "index");
        if (!value)
            return fail(std::string(msg::invalid_order));
        position = *value;
    } else {
        position = event_changed ? group.size() : index;
    }
    if (position > group.size())
        return fail(std::string(msg::invalid_order));
    std::size_t place = taken_from;
    if (index_given || event_changed) {
        if (position < group.size())
            place = group[position];
        else if (!group.empty())
            place = group.back() + 1;
    }
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(place), std::move(updated));

    op.result.set("index", json::Value::integer(static_cast<std::int64_t>(position)));
    op.result.set("changed", !(events == before));
    op.result.set("event", new_event_text);
    if (event_changed) {
        op.result.set("previous_event", std::string(event_text));
        op.result.set("previous_listeners",
                      KESMO_TRY(listener_listing(events, code, op.preloader())));
    }
    op.result.set("listeners", KESMO_TRY(listener_listing(events, new_code, op.preloader())));
    return {};
}

} // namespace

Result<ListenerTarget> resolve_listener_target(const json::Value& document,
                                               const json::Value& target) {
    ListenerTarget resolved;
    resolved.kind = KESMO_TRY(json::string_at_key(target, "kind"));
    if (resolved.kind == "document") {
        resolved.normalised = json::Object{{"kind", "document"}};
        return resolved;
    }
    std::int64_t scene_id = KESMO_TRY(json::integer_at_key(target, "scene_id"));
    const json::Value& scenes = member_or_null(&document, "scenes");
    std::size_t scene_index = KESMO_TRY(index_of_id(scenes, scene_id));
    const json::Value& scene = scenes.as_array()[scene_index];
    std::string scene_pointer = "/scenes/" + std::to_string(scene_index);

    if (resolved.kind == "timeline") {
        std::int64_t timeline_id = KESMO_TRY(json::integer_at_key(target, "timeline_id"));
        std::size_t timeline_index = KESMO_TRY(index_of_id(
            member_or_null(json::member_at(&scene, "timelines"), "timelines"), timeline_id));
        resolved.owner_pointer =
            scene_pointer + "/timelines/timelines/" + std::to_string(timeline_index);
        resolved.scene_index = scene_index;
        resolved.timeline_id = timeline_id;
        resolved.normalised = json::Object{{"scene_id", json::Value::integer(scene_id)},
                                           {"kind", "timeline"},
                                           {"timeline_id", json::Value::integer(timeline_id)}};
        return resolved;
    }

    const json::Value* layer_value = target.find("layer");
    std::string layer = layer_value != nullptr && layer_value->is_string()
                            ? layer_value->as_string()
                            : std::string("main");
    const json::Value* container = nullptr;
    if (layer == "main") {
        container = &scene;
        resolved.owner_pointer = scene_pointer;
        resolved.scene_index = scene_index;
    } else if (layer == "across") {
        const json::Array* across = json::array_at(&document, "acrossScenes");
        if (across != nullptr && !across->empty()) {
            container = &across->front();
            resolved.owner_pointer = "/acrossScenes/0";
        }
    }
    if (container == nullptr)
        return fail(std::string(msg::unknown_layer));
    json::Object normalised{
        {"scene_id", json::Value::integer(scene_id)}, {"kind", resolved.kind}, {"layer", layer}};
    if (resolved.kind == "element") {
        std::int64_t element_id = KESMO_TRY(json::integer_at_key(target, "element_id"));
        auto path = find_element_path(*container, element_id);
        if (!path)
            return fail(std::string(msg::unknown_element));
        resolved.owner_pointer += path->path;
        normalised.set("element_id", json::Value::integer(element_id));
    } else if (resolved.kind != "scene") {
        return fail(std::string(msg::unknown_target));
    }
    resolved.normalised = std::move(normalised);
    return resolved;
}

const json::Value* target_scene(const ListenerTarget& target, const json::Value& document) {
    if (!target.scene_index)
        return nullptr;
    const json::Array& scenes = json::array_at_key(&document, "scenes");
    return *target.scene_index < scenes.size() ? &scenes[*target.scene_index] : nullptr;
}

bool is_target_first_timeline(const json::Value& timeline, const ListenerTarget& target) {
    return target.timeline_id && json::integer_at(timeline, "id") == *target.timeline_id;
}

Result<json::Array> listener_listing(const json::Array& events, std::optional<std::int64_t> event,
                                     bool preloader) {
    json::Array items;
    std::vector<std::pair<std::int64_t, std::int64_t>> counts; // event code, items so far
    for (const json::Value& listener : events) {
        std::int64_t code = KESMO_TRY(json::integer_at_key(listener, "event"));
        if (event && code != *event)
            continue;
        auto name = event_name(code);
        if (!name || (!preloader && code >= 1 && code <= 5))
            continue;
        json::Value item = KESMO_TRY(action_to_api(listener));
        auto count = std::find_if(counts.begin(), counts.end(),
                                  [&](const auto& entry) { return entry.first == code; });
        if (count == counts.end())
            count = counts.insert(counts.end(), {code, 0});
        item.as_object().set("event", std::string(*name));
        item.as_object().set("index", json::Value::integer(count->second++));
        items.push_back(std::move(item));
    }
    return items;
}

Result<json::Value> event_listener_operation(json::Value& document, std::string_view operation,
                                             const json::Value& arguments, DocumentRole role) {
    const ListenerTarget target =
        KESMO_TRY(resolve_listener_target(document, member_or_null(&arguments, "target")));
    json::Value* owner = document.at_pointer(target.owner_pointer);
    if (owner == nullptr || !owner->is_object())
        return fail(std::string(msg::unknown_target));
    Operation op{document, arguments, role, target.kind, {}, {}};
    if (const json::Value* events = owner->find("events");
        events != nullptr && !events->is_null()) {
        if (!events->is_array())
            return fail(std::string(msg::invalid_events));
        op.events = events->as_array();
    }
    if (target.kind == "document" && role == DocumentRole::Preloader)
        op.effective_kind = "preloader";

    std::optional<std::int64_t> code;
    std::string event_text;
    if (const json::Value* event = arguments.find("event");
        event != nullptr && event->is_string()) {
        event_text = event->as_string();
        code = KESMO_TRY(event_code(op.effective_kind, event_text));
    }
    op.result.set("target", target.normalised);
    if (code)
        op.result.set("event", event_text);

    if (operation == "list_event_listeners") {
        op.result.set("listeners", KESMO_TRY(listener_listing(op.events, code, op.preloader())));
        return json::Value(std::move(op.result));
    }
    if (!code)
        return fail(std::string(msg::missing_event));

    std::vector<std::size_t> positions = listener_event_positions(op.events, *code);
    if (const json::Value* expected = arguments.find("expected")) {
        json::Array views = KESMO_TRY(expected_action_views(op.events, positions));
        if (!expected->is_array() || !(expected->as_array() == views))
            return fail(std::string(msg::actions_changed));
    }
    const std::size_t index = unsigned_at(arguments, "index").value_or(positions.size());

    const json::Value* action_scene = nullptr;
    bool document_owner = target.kind == "document";
    if (document_owner)
        action_scene = KESMO_TRY(optional_scene(document, member_or_null(&arguments, "target")));
    else
        action_scene = target_scene(target, document);
    if (action_scene == nullptr)
        KESMO_TRY(check_across_only(arguments, document_owner));

    if (operation == "add_event_listener") {
        json::Value record = KESMO_TRY(
            action_from_api(document, action_scene, arguments, *code, std::nullopt, role));
        std::size_t place = index < positions.size() ? positions[index] : op.events.size();
        op.events.insert(op.events.begin() + static_cast<std::ptrdiff_t>(place), std::move(record));
        op.result.set("listeners", KESMO_TRY(listener_listing(op.events, code, op.preloader())));
    } else if (operation == "remove_event_listener") {
        if (index >= positions.size())
            return fail(std::string(msg::unknown_index));
        op.events.erase(op.events.begin() + static_cast<std::ptrdiff_t>(positions[index]));
        op.result.set("changed", true);
        op.result.set("listeners", KESMO_TRY(listener_listing(op.events, code, op.preloader())));
    } else if (operation == "update_event_listener") {
        KESMO_TRY(update_listener(op, action_scene, *code, event_text, index));
    } else {
        return fail(std::string(msg::unknown_operation));
    }
    owner->as_object().set("events", std::move(op.events));
    return json::Value(std::move(op.result));
}

Result<json::Array>
update_trigger_actions(const json::Value& document, const json::Value* action_scene,
                       std::string_view operation, std::span<const json::Value> stored,
                       const json::Array& actions, std::int64_t time, DocumentRole role) {
    const bool updating = operation == "update_timeline_trigger";
    json::Array records;
    records.reserve(actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const bool has_stored = updating && i < stored.size();
        if (has_stored) {
            auto api = action_to_api(stored[i]);
            if (api && *api == actions[i]) {
                records.push_back(stored[i]);
                continue;
            }
        }
        json::Value record = KESMO_TRY(
            action_from_api(document, action_scene, actions[i], trigger_event_code, time, role));
        records.push_back(has_stored ? listener_action(stored[i], record) : std::move(record));
    }
    return records;
}

} // namespace kesmo::project

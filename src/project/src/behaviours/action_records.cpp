#include <array>
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/action_records.hpp>
#include <kesmo/project/behaviours/catalogue.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/easing.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::project {
namespace {

namespace msg = action_messages;

constexpr std::int64_t highest_speed = 1000000000;
constexpr std::int64_t highest_transition_duration = 1000000000;

struct SpecialScene {
    std::string_view name;
    std::int64_t code;
};
constexpr std::array<SpecialScene, 4> special_scenes = {
    {{"next", -2}, {"previous", -3}, {"last", -4}, {"first", -5}}};

Error message(std::string_view text) {
    return Error(std::string(text));
}

std::optional<std::int64_t> special_scene_value(std::string_view name) {
    for (const SpecialScene& scene : special_scenes)
        if (scene.name == name)
            return scene.code;
    return std::nullopt;
}

std::optional<std::string_view> special_scene_name(std::int64_t code) {
    for (const SpecialScene& scene : special_scenes)
        if (scene.code == code)
            return scene.name;
    return std::nullopt;
}

// Whether an action takes an API parameter.
bool takes_parameter(std::int64_t code, std::string_view key) {
    if (key == "timeline_id")
        return is_timeline_action(code);
    if (key == "element_id" || key == "layer")
        return is_element_target_action(code);
    if (key == "symbol")
        return is_symbol_action(code);
    if (key == "target_time_ms")
        return is_time_action(code);
    if (key == "target_label")
        return is_label_action(code);
    if (key == "speed_percent")
        return is_speed_action(code);
    if (key == "volume_percent")
        return code == 46;
    if (key == "scene_id" || key == "special_scene" || key == "use_default_transition" ||
        key == "transition")
        return code == 100;
    if (key == "url" || key == "new_window" || key == "use_click_tag")
        return code == 101;
    if (key == "text")
        return code == 102;
    if (key == "script_id")
        return code == 103;
    if (key == "resource_id")
        return code == 104;
    return false;
}

// Every character at or below U+0020 removed.
std::string strip_url_spaces(std::string_view url) {
    std::string stripped;
    for (char c : url)
        if (static_cast<unsigned char>(c) > 0x20)
            stripped.push_back(c);
    return stripped;
}

// The scheme (before the first ':') of a URL with its blanks and controls
// removed, compared in ASCII lower case.
bool forbidden_url_scheme(std::string_view url) {
    std::string stripped = strip_url_spaces(url);
    std::size_t colon = stripped.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string scheme = text::ascii_lowercase(stripped.substr(0, colon));
    return scheme == "javascript" || scheme == "data" || scheme == "vbscript";
}

bool is_live_image_resource(const json::Value& document, std::int64_t id) {
    for (const json::Value& resource : json::array_at_key(&document, "resources"))
        if (json::integer_at(resource, "id") == id)
            return ::kesmo::project::is_live_image_resource(resource);
    return false;
}

json::Value event_value_record(std::optional<std::int64_t> action_time) {
    json::Object record;
    if (action_time)
        record.set("action_time", json::Value::integer(*action_time));
    return record;
}

// The element-type rule of an action; symbol actions name symbols, media
// actions audio or video, and so on.
bool suits_element_type(std::int64_t code, std::int64_t type) {
    if (is_symbol_action(code))
        return type == 7;
    if (code >= 40 && code <= 50)
        return type == 1 || type == 2;
    if (code == 51)
        return type == 2;
    if (code == 104)
        return type == 0;
    if (code == 102)
        return type == 4 || type == 5 || type == 9 || type == 11;
    return true;
}

Result<void> read_element_target(const json::Value& document, const json::Value* action_scene,
                                 const json::Value& params, std::int64_t code, DocumentRole role,
                                 json::Object& data) {
    const json::Value* symbol = params.find("symbol");
    if (symbol != nullptr && symbol->is_string()) {
        if (params.find("layer") != nullptr || params.find("element_id") != nullptr)
            return fail(message(msg::invalid_symbol_target));
        const std::string& level = symbol->as_string();
        bool symbol_document = role == DocumentRole::Symbol;
        std::int64_t stored = 0;
        if (level == "current")
            stored = -1;
        else if (level == "topmost")
            stored = symbol_document ? -3 : -1;
        else if (level == "parent" && symbol_document)
            stored = -2;
        else
            return fail(message(msg::invalid_symbol_target));
        data.set("element_id", json::Value::integer(stored));
        return {};
    }
    std::int64_t id = KESMO_TRY(json::integer_at_key(params, "element_id"));
    const json::Value* layer = params.find("layer");
    std::string_view layer_name =
        layer != nullptr && layer->is_string() ? std::string_view(layer->as_string()) : "main";
    const json::Value* container = nullptr;
    if (layer_name == "main") {
        container = action_scene;
    } else if (layer_name == "across") {
        const json::Array* across = json::array_at(&document, "acrossScenes");
        if (across != nullptr && !across->empty())
            container = &across->front();
    }
    if (container == nullptr)
        return fail(message(msg::invalid_layer));
    const json::Value* element = find_element_by_id(*container, id);
    if (element == nullptr)
        return fail(message(msg::unknown_element));
    if (!suits_element_type(code, json::integer_at(*element, "type").value_or(-1)))
        return fail(message(msg::wrong_element_type));
    if (layer_name == "main")
        data.set("element_id", json::Value::integer(id));
    else
        data.set("element_id", json::Array{json::Value::integer(id)});
    return {};
}

Result<void> read_transition(const json::Value& params, json::Object& data) {
    const json::Value* transition = params.find("transition");
    if (transition != nullptr && !transition->is_object())
        return fail(message(msg::invalid_transition));
    static const json::Value no_transition = json::Object{};
    const json::Value& t = transition != nullptr ? *transition : no_transition;

    const json::Value* default_flag = params.find("use_default_transition");
    bool use_default = default_flag != nullptr && default_flag->is_bool() ? default_flag->as_bool()
                                                                          : transition == nullptr;
    if (transition != nullptr && use_default)
        return fail(message(msg::transition_conflict));

    std::int64_t type = json::integer_at(t, "type").value_or(0);
    std::int64_t duration = 0;
    if (const json::Value* given = t.find("duration_ms")) {
        auto value = given->as_integer();
        if (!value || *value < 0 || *value > highest_transition_duration)
            return fail(message(msg::invalid_transition));
        duration = *value;
    }
    std::optional<std::int64_t> direction;
    if (const json::Value* given = t.find("direction")) {
        direction = given->as_integer();
        if (!direction || *direction < 0 || *direction > 3 || type > 2)
            return fail(message(msg::invalid_transition));
    } else if (type < 0 || type > 2) {
        return fail(message(msg::invalid_transition));
    }
    const json::Value* easing = t.find("easing_type");
    if ((direction && type != 2) || (type == 0 && (duration != 0 || easing != nullptr)))
        return fail(message(msg::invalid_transition));
    std::int64_t easing_value = 0;
    if (easing != nullptr && easing->is_string())
        easing_value = KESMO_TRY(easing_code(easing->as_string()));

    data.set("trans_default", use_default);
    data.set("trans_type", json::Value::integer(type));
    data.set("trans_duration", json::Value::integer(duration));
    data.set("trans_direction", json::Value::integer(type == 2 ? direction.value_or(0) : -1));
    data.set("trans_easing", json::Value::integer(type == 0 ? -1 : easing_value));
    return {};
}

Result<void> read_action_specific(const json::Value& document, const json::Value& params,
                                  std::int64_t code, json::Object& data) {
    switch (code) {
    case 46: {
        std::int64_t volume = json::integer_at(params, "volume_percent").value_or(100);
        if (volume < 0 || volume > 100)
            return fail(message(msg::volume_out_of_range));
        data.set("volume", json::Value::integer(volume));
        return {};
    }
    case 100: {
        const json::Value* scene = params.find("scene_id");
        const json::Value* special = params.find("special_scene");
        if ((scene != nullptr) == (special != nullptr))
            return fail(message(msg::scene_or_special));
        if (auto id = scene != nullptr ? scene->as_integer() : std::nullopt) {
            KESMO_TRY(index_of_id(member_or_null(&document, "scenes"), *id));
            data.set("scene_id", json::Value::integer(*id));
        } else {
            auto value = special != nullptr && special->is_string()
                             ? special_scene_value(special->as_string())
                             : std::nullopt;
            if (!value)
                return fail(message(msg::unknown_special_scene));
            data.set("scene_id", json::Value::integer(*value));
        }
        return read_transition(params, data);
    }
    case 101: {
        std::string url =
            std::string(text::trim_white_space(KESMO_TRY(json::string_at_key(params, "url"))));
        if (url.empty())
            return fail(message(msg::enter_url));
        if (forbidden_url_scheme(url))
            return fail(message(msg::forbidden_scheme));
        const json::Value* new_window = params.find("new_window");
        data.set("url", url);
        data.set("new_window",
                 new_window != nullptr && new_window->is_bool() ? new_window->as_bool() : true);
        const json::Value* click_tag = params.find("use_click_tag");
        if (click_tag != nullptr && click_tag->is_true())
            data.set("use_click_tag", true);
        return {};
    }
    case 102:
        data.set("text", std::string(KESMO_TRY(json::string_at_key(params, "text"))));
        return {};
    case 103: {
        std::int64_t id = KESMO_TRY(json::integer_at_key(params, "script_id"));
        KESMO_TRY(
            index_of_id(member_or_null(json::member_at(&document, "scripts"), "functions"), id));
        data.set("function_id", json::Value::integer(id));
        return {};
    }
    case 104: {
        std::int64_t id = KESMO_TRY(json::integer_at_key(params, "resource_id"));
        if (!is_live_image_resource(document, id))
            return fail(message(msg::unknown_image));
        data.set("resourceId", json::Value::integer(id));
        return {};
    }
    default:
        return {};
    }
}

json::Value copy_or_null(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member != nullptr ? *member : json::Value();
}

} // namespace

bool is_live_image_resource(const json::Value& resource) {
    const json::Value* type = resource.find("type");
    const json::Value* deleted = resource.find("deleted");
    return type != nullptr && type->is_number() && type->as_double() == 0.0 &&
           !(deleted != nullptr && deleted->is_true());
}

Result<json::Value> action_from_api(const json::Value& document, const json::Value* action_scene,
                                    const json::Value& api, std::int64_t event_code,
                                    std::optional<std::int64_t> action_time, DocumentRole role) {
    const std::string action = std::string(KESMO_TRY(json::string_at_key(api, "action")));
    const std::int64_t code = KESMO_TRY(action_code(action));
    static const json::Value no_parameters = json::Object{};
    const json::Value* given = api.find("action_params");
    if (given != nullptr && !given->is_object())
        return fail(message(msg::expected_parameters));
    const json::Value& params = given != nullptr ? *given : no_parameters;
    for (const auto& [key, value] : params.as_object())
        if (!takes_parameter(code, key))
            return fail("Action " + action + " does not take " + key);

    json::Object data;
    if (is_timeline_action(code)) {
        if (params.find("timeline_id") != nullptr) {
            if (action_scene == nullptr)
                return fail(message(msg::main_timeline_only));
            std::int64_t id = KESMO_TRY(json::integer_at_key(params, "timeline_id"));
            KESMO_TRY(index_of_id(
                member_or_null(json::member_at(action_scene, "timelines"), "timelines"), id));
            data.set("timeline_id", json::Value::integer(id));
        } else {
            data.set("timeline_id", json::Value::integer(-1));
        }
    }
    if (is_element_target_action(code))
        KESMO_TRY(read_element_target(document, action_scene, params, code, role, data));
    if (is_time_action(code)) {
        const json::Value* label = params.find("target_label");
        const json::Value* time = params.find("target_time_ms");
        if (label != nullptr && time != nullptr)
            return fail(message(msg::label_or_time));
        if (label != nullptr && label->is_string())
            data.set("time", *label);
        else if (time != nullptr)
            data.set("time", json::Value::integer(
                                 KESMO_TRY(json::time_ms_at_key(params, "target_time_ms"))));
        else
            data.set("time", json::Value::integer(0));
    }
    if (is_speed_action(code)) {
        std::int64_t speed = json::integer_at(params, "speed_percent").value_or(100);
        // Bounded as playback timing bounds speeds, so no stored speed
        // overflows the player's arithmetic.
        if (speed == 0 || speed < -highest_speed || speed > highest_speed ||
            (speed < 0 && code >= 40))
            return fail(message(msg::invalid_speed));
        data.set("speed", json::Value::integer(speed));
    }
    KESMO_TRY(read_action_specific(document, params, code, data));

    return json::Value(json::Object{
        {"event", json::Value::integer(event_code)},
        {"action", json::Value::integer(code)},
        {"event_value", event_value_record(action_time)},
        {"action_data", std::move(data)},
    });
}

Result<json::Value> action_to_api(const json::Value& stored) {
    auto code = json::integer_at(stored, "action");
    if (!code)
        return fail(std::string(catalogue_messages::unknown_action_in_project));
    std::string_view name = KESMO_TRY(action_name(*code));
    static const json::Value no_data = json::Object{};
    const json::Value* given = stored.find("action_data");
    const json::Value& data = given != nullptr && given->is_object() ? *given : no_data;
    json::Object params;

    if (is_timeline_action(*code)) {
        auto id = json::integer_at(data, "timeline_id");
        if (id && (*id > 0 || *id == lost_target))
            params.set("timeline_id", json::Value::integer(*id));
    }
    if (is_element_target_action(*code)) {
        const json::Value* element = data.find("element_id");
        auto id = element != nullptr ? element->as_integer() : std::nullopt;
        if (id && *id < 0 && *id != lost_target) {
            params.set("symbol", *id == -3 ? "topmost" : *id == -2 ? "parent" : "current");
        } else if (element != nullptr && element->is_array()) {
            const json::Array& items = element->as_array();
            params.set("element_id", items.empty() ? *element : items.front());
            params.set("layer", "across");
        } else if (element != nullptr && !element->is_null()) {
            params.set("element_id", *element);
            params.set("layer", "main");
        }
    }
    if (is_speed_action(*code))
        params.set("speed_percent",
                   json::Value::integer(json::integer_at(data, "speed").value_or(100)));
    if (is_time_action(*code)) {
        const json::Value* time = data.find("time");
        if (time != nullptr && time->is_string())
            params.set("target_label", *time);
        else
            params.set("target_time_ms",
                       json::Value::integer(json::integer_at(data, "time").value_or(0)));
    }
    switch (*code) {
    case 46:
        params.set("volume_percent",
                   json::Value::integer(json::integer_at(data, "volume").value_or(100)));
        break;
    case 100: {
        std::int64_t scene = json::integer_at(data, "scene_id").value_or(-2);
        if (auto special = special_scene_name(scene))
            params.set("special_scene", *special);
        else
            params.set("scene_id", json::Value::integer(scene));
        const json::Value* default_flag = data.find("trans_default");
        bool use_default =
            default_flag != nullptr && default_flag->is_bool() ? default_flag->as_bool() : true;
        params.set("use_default_transition", use_default);
        if (!use_default) {
            json::Object transition{{"type", copy_or_null(data, "trans_type")},
                                    {"duration_ms", copy_or_null(data, "trans_duration")}};
            auto type = json::integer_at(data, "trans_type");
            auto easing = json::integer_at(data, "trans_easing");
            if (type != 0 && easing)
                if (auto easing_text = easing_name(*easing))
                    transition.set("easing_type", *easing_text);
            auto direction = json::integer_at(data, "trans_direction");
            if (direction && *direction >= 0)
                transition.set("direction", json::Value::integer(*direction));
            params.set("transition", std::move(transition));
        }
        break;
    }
    case 101: {
        const json::Value* new_window = data.find("new_window");
        params.set("url", copy_or_null(data, "url"));
        params.set("new_window",
                   new_window != nullptr && new_window->is_bool() ? new_window->as_bool() : true);
        const json::Value* click_tag = data.find("use_click_tag");
        if (click_tag != nullptr && click_tag->is_true())
            params.set("use_click_tag", true);
        break;
    }
    case 102:
        params.set("text", copy_or_null(data, "text"));
        break;
    case 103:
        params.set("script_id", copy_or_null(data, "function_id"));
        break;
    case 104:
        params.set("resource_id", copy_or_null(data, "resourceId"));
        break;
    default:
        break;
    }
    return json::Value(
        json::Object{{"action", std::string(name)}, {"action_params", std::move(params)}});
}

Result<json::Array> action_to_api(const json::Array& stored) {
    json::Array records;
    records.reserve(stored.size());
    for (const json::Value& record : stored)
        records.push_back(KESMO_TRY(action_to_api(record)));
    return records;
}

namespace {

bool renames(const json::Value& record, std::string_view old_name, const LabelRenameScope& scope) {
    auto code = json::integer_at(record, "action");
    if (!code || !is_time_action(*code))
        return false;
    const json::Value* data = record.find("action_data");
    const json::Value* time = json::member_at(data, "time");
    if (time == nullptr || !time->is_string() || time->as_string() != old_name)
        return false;
    bool main_and_unique = scope.first_timeline && !scope.label_elsewhere;
    if (is_timeline_action(*code)) {
        // A missing or malformed id plays the scene's first timeline.
        std::int64_t timeline = json::integer_at(data, "timeline_id").value_or(-1);
        switch (scope.level) {
        case LabelRenameScope::Level::LabelScene:
            return timeline == scope.timeline_id || (timeline == -1 && scope.first_timeline);
        case LabelRenameScope::Level::Document:
            return timeline == -1 && main_and_unique;
        case LabelRenameScope::Level::OtherScene:
            return false;
        }
        return false;
    }
    return json::integer_at(data, "element_id") == -1 && main_and_unique;
}

} // namespace

void rename_label_in_actions(json::Value& value, std::string_view old_name,
                             std::string_view new_name, const LabelRenameScope& scope) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            rename_label_in_actions(item, old_name, new_name, scope);
        return;
    }
    if (!value.is_object())
        return;
    if (renames(value, old_name, scope))
        value.find("action_data")->as_object().set("time", std::string(new_name));
    for (auto& [key, member] : value.as_object())
        rename_label_in_actions(member, old_name, new_name, scope);
}

void rename_label_in_document(json::Value& document, std::int64_t scene_id,
                              std::int64_t timeline_id, std::string_view old_name,
                              std::string_view new_name) {
    json::Array* scenes = json::array_at(&document, "scenes");
    if (scenes == nullptr)
        return;
    auto first_timeline_has_label = [&](const json::Value& scene) {
        const json::Array& timelines =
            json::array_at_key(json::member_at(&scene, "timelines"), "timelines");
        if (timelines.empty())
            return false;
        for (const json::Value& label : json::array_at_key(&timelines.front(), "map_label_to_ts")) {
            const json::Value* name = label.find("label_name");
            if (name != nullptr && name->is_string() && name->as_string() == old_name)
                return true;
        }
        return false;
    };
    const json::Value* label_scene = nullptr;
    LabelRenameScope scope;
    scope.timeline_id = timeline_id;
    for (const json::Value& scene : *scenes) {
        if (json::integer_at(scene, "id") == scene_id) {
            if (label_scene == nullptr)
                label_scene = &scene;
        } else if (first_timeline_has_label(scene)) {
            scope.label_elsewhere = true;
        }
    }
    if (label_scene == nullptr)
        return;
    const json::Array& timelines =
        json::array_at_key(json::member_at(label_scene, "timelines"), "timelines");
    scope.first_timeline =
        !timelines.empty() && json::integer_at(timelines.front(), "id") == timeline_id;

    scope.level = LabelRenameScope::Level::Document;
    if (json::Value* events = document.find("events"))
        rename_label_in_actions(*events, old_name, new_name, scope);
    if (json::Value* across = document.find("acrossScenes"))
        rename_label_in_actions(*across, old_name, new_name, scope);
    for (json::Value& scene : *scenes) {
        scope.level = &scene == label_scene ? LabelRenameScope::Level::LabelScene
                                            : LabelRenameScope::Level::OtherScene;
        rename_label_in_actions(scene, old_name, new_name, scope);
    }
}

} // namespace kesmo::project

#include <array>
#include <string_view>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/action_clipboard.hpp>
#include <kesmo/project/behaviours/action_records.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>

namespace kesmo::project {
namespace {

const json::Array& scene_timelines(const json::Value* scene) {
    return json::array_at_key(json::member_at(scene, "timelines"), "timelines");
}

const json::Array& script_functions(const json::Value& document) {
    return json::array_at_key(json::member_at(&document, "scripts"), "functions");
}

const json::Value* first_across_layer(const json::Value& document) {
    const json::Array& across = json::array_at_key(&document, "acrossScenes");
    return across.empty() ? nullptr : &across.front();
}

bool across_layer(const json::Object& params) {
    const json::Value* layer = params.find("layer");
    return layer != nullptr && layer->is_string() && layer->as_string() == "across";
}

// The referenced kinds: the parameter, the record's name key and the list
// the id is looked up in.
enum class Reference { Timeline, Scene, Script, Resource };
struct ReferenceKey {
    Reference kind;
    std::string_view parameter;
    std::string_view name_key;
};
constexpr std::array<ReferenceKey, 4> reference_keys = {{
    {Reference::Timeline, "timeline_id", "timeline_name"},
    {Reference::Scene, "scene_id", "scene_name"},
    {Reference::Script, "script_id", "script_name"},
    {Reference::Resource, "resource_id", "resource_name"},
}};

const json::Array& candidates(Reference kind, const json::Value& document,
                              const json::Value* scene) {
    switch (kind) {
    case Reference::Timeline:
        return scene_timelines(scene);
    case Reference::Scene:
        return json::array_at_key(&document, "scenes");
    case Reference::Script:
        return script_functions(document);
    case Reference::Resource:
        return json::array_at_key(&document, "resources");
    }
    return json::array_at_key(nullptr, "");
}

const json::Value* find_by_id(const json::Array& list, std::int64_t id) {
    for (const json::Value& entry : list)
        if (json::integer_at(entry, "id") == id)
            return &entry;
    return nullptr;
}

} // namespace

Result<json::Value> build_action_params(const json::Value& document,
                                        const json::Value* source_scene,
                                        const json::Value& stored) {
    json::Value api = KESMO_TRY(action_to_api(stored));
    const json::Value& params = *api.find("action_params");
    json::Object record{{"wire", stored}};
    if (source_scene != nullptr)
        if (auto id = json::integer_at(*source_scene, "id"))
            record.set("source_scene", json::Value::integer(*id));

    if (auto id = json::integer_at(params, "element_id")) {
        const json::Value* layer =
            across_layer(params.as_object()) ? first_across_layer(document) : source_scene;
        const json::Value* element = layer != nullptr ? find_element_by_id(*layer, *id) : nullptr;
        if (element != nullptr)
            if (const json::Value* name = element->find("name"))
                record.set("element_name", *name);
    }
    for (const ReferenceKey& key : reference_keys) {
        auto id = json::integer_at(params, key.parameter);
        if (!id)
            continue;
        const json::Value* entry = find_by_id(candidates(key.kind, document, source_scene), *id);
        if (entry == nullptr)
            continue;
        record.set(key.name_key, member_or_null(entry, "name"));
        if (key.kind == Reference::Script)
            record.set("script_kind",
                       json::Value::integer(json::integer_at(*entry, "type").value_or(0)));
    }
    return json::Value(std::move(record));
}

std::optional<json::Value> rebind_copied_action(const json::Value& document,
                                                const json::Value* destination_scene,
                                                const json::Value& copied, std::int64_t event_code,
                                                std::optional<std::int64_t> action_time,
                                                DocumentRole role) {
    const json::Value& wire = member_or_null(&copied, "wire");
    auto api = action_to_api(wire);
    if (!api)
        return std::nullopt;
    json::Object& params = api->as_object()["action_params"].as_object();

    if (params.find("element_id") != nullptr) {
        const json::Value* name = copied.find("element_name");
        const json::Value* layer =
            across_layer(params) ? first_across_layer(document) : destination_scene;
        const json::Value* element =
            name != nullptr && layer != nullptr
                ? find_element_by_name(json::array_at_key(layer, "children"), *name)
                : nullptr;
        if (element == nullptr)
            return std::nullopt;
        params.set("element_id", member_or_null(element, "id"));
    }
    for (const ReferenceKey& key : reference_keys) {
        if (params.find(key.parameter) == nullptr)
            continue;
        const json::Value* name = copied.find(key.name_key);
        const json::Array& list = candidates(key.kind, document, destination_scene);
        if (name == nullptr || list.empty())
            return std::nullopt;
        const json::Value* found = nullptr;
        for (const json::Value& entry : list) {
            const json::Value* own = entry.find("name");
            if (own == nullptr || !(*own == *name))
                continue;
            if (key.kind == Reference::Script &&
                json::integer_at(entry, "type").value_or(0) !=
                    json::integer_at(copied, "script_kind").value_or(0))
                continue;
            if (key.kind == Reference::Resource && !is_live_image_resource(entry))
                continue;
            found = &entry;
            break;
        }
        if (found == nullptr)
            return std::nullopt;
        params.set(key.parameter, member_or_null(found, "id"));
    }
    // Symbol levels above the current one exist in symbol documents only.
    if (role != DocumentRole::Symbol)
        if (const json::Value* symbol = params.find("symbol");
            symbol != nullptr && symbol->is_string() &&
            (symbol->as_string() == "topmost" || symbol->as_string() == "parent"))
            return std::nullopt;

    auto rebound =
        action_from_api(document, destination_scene, *api, event_code, action_time, role);
    if (!rebound)
        return std::nullopt;
    const json::Value* new_data = rebound->find("action_data");
    const json::Value* old_data = wire.find("action_data");
    if (new_data == nullptr || !new_data->is_object() || old_data == nullptr ||
        !old_data->is_object())
        return std::nullopt;
    json::Value data = *old_data;
    for (const auto& [key, value] : new_data->as_object())
        data.as_object().set(key, value);
    rebound->as_object().set("action_data", std::move(data));
    return std::move(*rebound);
}

Result<json::Value> check_action_clipboard(const ProjectState& source, const json::Value& packet) {
    json::Value manifest = KESMO_TRY(read_manifest(source));
    const json::Value* document = manifest.find("document");
    if (document == nullptr)
        return fail("Missing document");
    if (!packet.is_array())
        return fail("Invalid action clipboard");
    json::Array records;
    for (const json::Value& entry : packet.as_array()) {
        const json::Value* scene = nullptr;
        if (auto id = json::integer_at(&entry, "source_scene"))
            scene = find_by_id(json::array_at_key(document, "scenes"), *id);
        records.push_back(
            KESMO_TRY(build_action_params(*document, scene, member_or_null(&entry, "wire"))));
    }
    return json::Value(std::move(records));
}

} // namespace kesmo::project

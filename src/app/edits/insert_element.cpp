#include <algorithm>

#include <kesmo/app/edits/insert_element.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/elements/element_creation.hpp>
#include <kesmo/project/model/resources/describe.hpp>

namespace kesmo::app {

namespace {

enum class Takes { required, optional, refused };

struct InsertableType {
    std::string_view name;
    std::int64_t code;
    Takes resource;
    std::string_view kind; // the description kind asked for
};

constexpr InsertableType insertable[] = {
    {"image", 0, Takes::required, "image"},   {"audio", 1, Takes::required, "audio"},
    {"video", 2, Takes::required, "video"},   {"html_widget", 3, Takes::optional, "html_widget"},
    {"text", 4, Takes::refused, ""},          {"rectangle", 5, Takes::refused, ""},
    {"ellipse", 5, Takes::refused, ""},       {"rounded_rectangle", 5, Takes::refused, ""},
    {"symbol", 7, Takes::required, "symbol"}, {"shape", 9, Takes::refused, ""},
    {"freeform", 11, Takes::refused, ""},     {"custom", 12, Takes::refused, ""},
};

// A parent reachable from the layer root through unlocked elements only.
bool parent_open(const json::Value& container, std::int64_t id) {
    const json::Value* children = container.find("children");
    if (!children || !children->is_array())
        return false;
    for (const json::Value& child : children->as_array()) {
        const json::Value* locked = child.find("isLocked");
        if (locked && locked->is_true())
            continue;
        const json::Value* child_id = child.find("id");
        if (child_id && child_id->as_integer() == id)
            return true;
        if (parent_open(child, id))
            return true;
    }
    return false;
}

} // namespace

const json::Value* find_described_resource(const json::Value* descriptions,
                                           const json::Value& resource_id) {
    if (!descriptions || !descriptions->is_array())
        return nullptr;
    for (const json::Value& record : descriptions->as_array())
        if (const json::Value* id = record.find("resource_id"); id && *id == resource_id)
            return &record;
    return nullptr;
}

Result<project::EditOutcome<json::Value>> insert_typed_element(const project::Project& project,
                                                               const json::Value& request) {
    const json::Value* scene_value = request.find("scene_id");
    if (!scene_value || !scene_value->as_integer())
        return fail("Missing scene ID");
    const std::int64_t scene_id = *scene_value->as_integer();
    const json::Value* layer_value = request.find("layer");
    const std::string layer =
        layer_value && layer_value->is_string() ? layer_value->as_string() : "main";
    const project::SceneEntry* scene = KESMO_TRY(project::require_scene_entry(project, scene_id));
    const project::SceneEntry* target = nullptr;
    if (layer == "across") {
        if (!project.across_scene)
            return fail("No across-scene layer");
        target = &*project.across_scene;
    } else if (layer == "main") {
        target = scene;
    } else {
        return fail("Unknown layer");
    }
    const json::Value* type_value = request.find("type");
    if (!type_value || !type_value->is_string())
        return fail("Missing element type");
    const auto type =
        std::find_if(std::begin(insertable), std::end(insertable),
                     [&](const auto& t) { return t.name == type_value->as_string(); });
    if (type == std::end(insertable))
        return fail("Unknown element type");

    json::Value properties = json::Object{};
    if (const json::Value* given = request.find("properties")) {
        if (!given->is_object())
            return fail("Invalid element properties");
        properties = *given;
    }
    std::optional<json::Value> taken;
    if (json::Value* inner = properties.as_object().find("resource_id")) {
        taken = *inner;
        properties.as_object().erase("resource_id");
    }
    std::optional<json::Value> resource_id;
    if (const json::Value* given = request.find("resource_id"))
        resource_id = *given;
    if (resource_id && taken && *resource_id != *taken)
        return fail("Conflicting resource IDs");
    if (!resource_id)
        resource_id = taken;

    project::ElementInsertRequest insert;
    if (!resource_id) {
        if (type->resource == Takes::required)
            return fail("Choose a resource for this element");
    } else {
        if (type->resource == Takes::refused)
            return fail("This element does not take a resource");
        if (!resource_id->as_integer())
            return fail("Missing resource ID");
        auto document =
            KESMO_TRY(json::parse(KESMO_TRY(project::current_manifest_text(project)).view()));
        const json::Value* root = document.find("document");
        project::ResourceQuery query;
        query.kind = std::string(type->kind);
        query.only_id = *resource_id->as_integer();
        query.media_details = true;
        auto described = KESMO_TRY(project::describe_resources(
            project, project.file_path, root ? *root : json::Value(), query));
        const json::Value* record = find_described_resource(&described, *resource_id);
        if (!record)
            return fail("Missing resource or incompatible resource type");
        insert.resource = *record;
    }
    std::int64_t parent_id = 0;
    if (const json::Value* parent = request.find("parent_id"); parent && parent->as_integer())
        parent_id = *parent->as_integer();
    if (parent_id != 0) {
        auto document =
            KESMO_TRY(json::parse(KESMO_TRY(project::current_manifest_text(project)).view()));
        const json::Value* container = nullptr;
        if (layer == "across")
            container = document.at_pointer("/document/acrossScenes/0");
        else if (const json::Value* scenes = document.at_pointer("/document/scenes");
                 scenes && scenes->is_array())
            for (const json::Value& candidate : scenes->as_array())
                if (const json::Value* id = candidate.find("id");
                    id && id->as_integer() == scene_id)
                    container = &candidate;
        if (!container || !parent_open(*container, parent_id))
            return fail("The parent is missing or locked");
    }
    insert.properties = std::move(properties);
    insert.scene_id = scene_id;
    insert.layer = layer == "across" ? project::LayerKind::Across : project::LayerKind::Main;
    insert.type_code = type->code;
    insert.type_name = std::string(type->name);
    insert.parent_id = parent_id;
    insert.names_in_use = target->element_name_map;
    auto outcome = KESMO_TRY(project::insert_element_edit(project, std::move(insert)));
    if (!outcome.changed)
        return fail("Element was not inserted");
    return outcome;
}

RowOutcome insert_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!session.current_scene)
        return fail("No active scene");
    if (request.scene != session.current_scene)
        return fail("The displayed scene changed");
    if (!request.changes)
        return fail("Missing insertion options");
    // The scene id is written into the options, so they must be an object.
    if (!request.changes->is_object())
        return fail("Invalid insertion options");
    json::Value changes = *request.changes;
    changes.as_object().set("scene_id", json::Value::integer(*session.current_scene));
    auto outcome = KESMO_TRY(insert_typed_element(session.project(), changes));
    const json::Value* id = outcome.result.find("element_id");
    if (!id || !id->as_integer())
        return fail("Missing new element");
    const json::Value* type = changes.find("type");
    const json::Value* layer = changes.find("layer");
    const bool text = type && type->is_string() && type->as_string() == "text";
    const bool across = layer && layer->is_string() && layer->as_string() == "across";
    SessionEdit edit =
        session_edit(std::move(outcome), *session.current_scene, {*id->as_integer()});
    KESMO_TRY(commit_session_edit(session, std::move(edit), text ? "Insert Text" : "Insert Element",
                                  false, across ? 1 : 0));
    return std::nullopt;
}

} // namespace kesmo::app

#include <algorithm>

#include <kesmo/app/editor_state/view.hpp>
#include <kesmo/app/mcp/domain.hpp>
#include <kesmo/project/document/manifest.hpp>

namespace kesmo::app {

namespace {

// The tools that only read; every other domain tool is an edit.
bool reads_only(std::string_view name) {
    return name.starts_with("list_") || name.starts_with("get_") || name == "show_in_editor";
}

Result<json::Value> history_tool(Session& session, bool redo) {
    const auto& list = redo ? session.project().redo_list : session.project().undo_list;
    if (list.empty())
        return fail(std::string("No change to ") + (redo ? "redo" : "undo"));
    const std::string label = list.back().label;
    KESMO_TRY(history_step(session, redo));
    json::Object answer;
    answer.set("can_redo", !session.project().redo_list.empty());
    answer.set("can_undo", !session.project().undo_list.empty());
    answer.set(redo ? "redone" : "undone", label);
    return json::Value(std::move(answer));
}

// The document as the tools read it: the manifest's `document` member.
Result<json::Value> document_view(const Session& session) {
    const std::string text = KESMO_TRY(project::write_manifest_text(session.project()));
    json::Value manifest = KESMO_TRY(json::parse(text));
    const json::Value* document = manifest.find("document");
    return document != nullptr ? *document : json::Value(nullptr);
}

Result<std::int64_t> required_unsigned(const json::Value& arguments, std::string_view key) {
    const json::Value* value = arguments.is_object() ? arguments.find(key) : nullptr;
    const auto number = value != nullptr && value->is_number() ? value->as_integer() : std::nullopt;
    if (!number || *number < 0)
        return fail("Expected integer " + std::string(key));
    return *number;
}

const json::Value* scene_of(const json::Value& document, std::int64_t id) {
    const json::Value* scenes = document.is_object() ? document.find("scenes") : nullptr;
    if (scenes == nullptr || !scenes->is_array())
        return nullptr;
    for (const json::Value& scene : scenes->as_array())
        if (const json::Value* scene_id = scene.find("id");
            scene_id != nullptr && scene_id->as_integer() == id)
            return &scene;
    return nullptr;
}

Result<json::Value> selected_rows(const Session& session, const json::Value& document,
                                  const json::Value& scene) {
    json::Array selected;
    for (json::Value& row : KESMO_TRY(scene_element_rows(document, scene))) {
        const json::Value* id = row.find("element_id");
        const json::Value* layer = row.find("layer");
        const auto element = id != nullptr ? id->as_integer() : std::nullopt;
        const std::int64_t layer_code =
            layer != nullptr && layer->is_string() && layer->as_string() == "across" ? 1 : 0;
        if (element && std::ranges::find(session.selection, ElementPair{*element, layer_code}) !=
                           session.selection.end())
            selected.push_back(std::move(row));
    }
    return json::Value(json::Object{{"elements", std::move(selected)},
                                    {"scene_id", json::Value::integer(*session.current_scene)}});
}

} // namespace

Result<json::Value> run_domain_tool(Session& session, std::string_view name,
                                    const json::Value& arguments) {
    // Every edit, add_element included, so an assistant cannot change a
    // project the user opened only to look at.
    if (!reads_only(name) && !session.editable())
        return fail("This project is open for inspection");
    if (name == "show_in_editor")
        return show_in_editor(session, arguments);
    if (name == "undo" || name == "redo")
        return history_tool(session, name == "redo");
    if (name == "get_selection" && !session.current_scene)
        return json::Value(json::Object{{"elements", json::Array{}}, {"scene_id", nullptr}});
    if (name != "get_selection" && name != "list_elements")
        return fail("Unknown domain tool " + std::string(name));
    const json::Value document = KESMO_TRY(document_view(session));
    const std::int64_t scene_id = name == "get_selection"
                                      ? *session.current_scene
                                      : KESMO_TRY(required_unsigned(arguments, "scene_id"));
    const json::Value* scene = scene_of(document, scene_id);
    if (scene == nullptr)
        return fail("Unknown scene");
    if (name == "list_elements")
        return json::Value(KESMO_TRY(scene_element_rows(document, *scene)));
    return selected_rows(session, document, *scene);
}

} // namespace kesmo::app

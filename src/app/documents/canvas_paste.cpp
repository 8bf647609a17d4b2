#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/app/documents/canvas_paste.hpp>
#include <kesmo/app/documents/insert_element.hpp>
#include <kesmo/json/json_members.hpp>

namespace kesmo::app {

namespace {

// One element at the top of the scene's main layer; its new id.
Result<std::int64_t> insert_pasted_element(project::Project& project, std::int64_t scene,
                                           std::string_view type, json::Value properties) {
    const json::Value request =
        json::Object::from_unsorted({{"scene_id", json::Value::integer(scene)},
                                     {"type", json::Value(type)},
                                     {"properties", std::move(properties)}});
    auto outcome = KESMO_TRY(insert_typed_element(project, request));
    const std::optional<std::int64_t> id = json::integer_at(outcome.result, "element_id");
    if (!id)
        return fail("Missing pasted element ID");
    if (outcome.changed)
        project = std::move(*outcome.changed);
    return *id;
}

std::string_view text_at(const json::Value& content, std::string_view key) {
    const json::Value* value = content.find(key);
    return value && value->is_string() ? std::string_view(value->as_string()) : std::string_view();
}

} // namespace

Result<void> paste_canvas_items(Session& session, std::optional<std::int64_t> scene,
                                const json::Value& content) {
    if (!scene || session.current_scene != scene)
        return fail("The displayed scene changed");
    if (!session.stage)
        return fail("Canvas closed");
    const json::Value* revision = content.find("revision");
    if (!revision || !revision->is_number() ||
        json::unsigned_value(revision->number_text()) != std::optional(session.stage->revision()))
        return fail("The Canvas changed before paste");

    project::Project built = session.project();
    std::vector<std::int64_t> ids;
    const std::string_view kind = text_at(content, "kind");
    if (kind == "shapes") {
        const json::Array* items = json::array_at(&content, "items");
        if (!items || items->empty())
            return fail("No pasted shapes");
        for (const json::Value& item : *items)
            ids.push_back(KESMO_TRY(insert_pasted_element(built, *scene, "freeform", item)));
    } else if (kind == "text") {
        const json::Value* value = content.find("value");
        if (!value || !value->is_string())
            return fail("Missing pasted text");
        const json::Value none;
        const json::Value* x = content.find("x");
        const json::Value* y = content.find("y");
        json::Value properties = json::Object::from_unsorted(
            {{"text", *value}, {"x", x ? *x : none}, {"y", y ? *y : none}});
        ids.push_back(
            KESMO_TRY(insert_pasted_element(built, *scene, "text", std::move(properties))));
    } else if (kind == "image") {
        // A vector image becomes a resource of its own first, with the
        // resources pane's insertion.
        return fail("Pasting a vector image is not available yet");
    } else {
        return fail("Invalid Canvas paste");
    }
    KESMO_TRY(commit_session_edit(
        session, SessionEdit{replacement_outcome(session.project(), std::move(built)), *scene, ids},
        "Paste", false, 0));
    return {};
}

} // namespace kesmo::app

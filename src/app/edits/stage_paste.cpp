/*
 * Pastes shapes, an SVG image or a text from the Canvas into the displayed scene as one edit.
 * stage_paste_row takes the clipboard content out of an edit request and hands it to
 * paste_canvas_items, which first compares scene and stage revision with the session. Elements are
 * then built on a clone of the project, where each insertion yields the project the next one
 * starts from. The session is handed the finished clone in a single commit at the end, so a
 * failure on the way leaves its project as it was.
 */
#include <kesmo/app/edits/insert_element.hpp>
#include <kesmo/app/edits/pane_resources.hpp>
#include <kesmo/app/edits/stage_paste.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>

namespace kesmo::app {

namespace {

// A shape or a text at the top of the scene's main layer.
Result<std::pair<project::Project, std::int64_t>>
insert_pasted_element(const project::Project& project, std::int64_t scene_id, std::string_view type,
                      json::Value properties) {
    const json::Value request = json::Object{{"scene_id", json::Value::integer(scene_id)},
                                             {"type", std::string(type)},
                                             {"properties", std::move(properties)}};
    auto outcome = KESMO_TRY(insert_typed_element(project, request));
    // The new element's ID is read back from the operation's result, because the caller gathers
    // the IDs for the final edit; a result without one fails the whole paste.
    const auto id = json::integer_at(outcome.result, "element_id");
    if (!id)
        return fail("Missing pasted element ID");
    return std::pair{std::move(*outcome.changed), *id};
}

} // namespace

Result<void> paste_canvas_items(Session& session, std::optional<std::int64_t> shown_scene,
                                const json::Value& content) {
    // 1-3. The stage must still show what was copied from it.
    if (!shown_scene || session.current_scene != shown_scene)
        return fail("The displayed scene changed");
    const std::int64_t scene = *shown_scene;
    if (!session.stage)
        return fail("Canvas closed");
    // Content that is not an object yields no revision and is refused just below, so the later
    // lookups in content work on an object.
    const json::Value* revision = content.is_object() ? content.find("revision") : nullptr;
    const auto read = revision ? revision->as_integer() : std::nullopt;
    // The sign is tested before the cast: -1 would otherwise turn into the largest unsigned value
    // and be compared as a revision.
    if (!read || *read < 0 || static_cast<std::uint64_t>(*read) != session.stage->revision())
        return fail("The Canvas changed before paste");
    // 4. By kind.
    const json::Value* kind = content.find("kind");
    // A missing or non-string kind becomes an empty string, which matches no branch and ends in
    // the refusal at the bottom.
    const std::string text = kind && kind->is_string() ? kind->as_string() : std::string();
    project::Project working = project::clone_project(session.project());
    std::vector<std::int64_t> ids;
    if (text == "shapes") {
        const json::Array* items = json::array_at(&content, "items");
        if (!items || items->empty())
            return fail("No pasted shapes");
        for (const json::Value& item : *items) {
            auto [next, id] = KESMO_TRY(insert_pasted_element(working, scene, "freeform", item));
            // Carrying the returned project forward keeps the earlier shapes. With three items,
            // the third is inserted into a project that already holds the first two, and ids lists
            // them in item order.
            working = std::move(next);
            ids.push_back(id);
        }
    } else if (text == "image") {
        const json::Value* value = content.find("value");
        if (!value || !value->is_string())
            return fail("Missing pasted SVG");
        auto added = KESMO_TRY(project::apply_resource_operation(
            working, working.file_path, "add_resource", json::Object{},
            project::ResourceFileInput{"tempVector.svg", project::FileBytes(value->as_string())},
            {}));
        const auto id = json::integer_at(added.result, "resource_id");
        if (!id)
            return fail("Missing pasted SVG resource");
        // The image can only be placed in a project that holds the new resource, so the
        // operation's changed project is used when there is one. This is a reference into added or
        // working, so neither may be replaced before the placement has returned.
        const project::Project& with_image = added.changed ? *added.changed : working;
        const std::int64_t resources[] = {*id};
        auto placed = KESMO_TRY(insert_pane_resources(with_image, scene, resources, std::nullopt,
                                                      std::nullopt, PanePlacement{0, 2}));
        working = std::move(placed.project);
        ids = std::move(placed.element_ids);
    } else if (text == "text") {
        const json::Value* value = content.find("value");
        if (!value || !value->is_string())
            return fail("Missing pasted text");
        // A missing position is left out: element creation refuses null
        // coordinates and places a text without them itself.
        json::Object properties{{"text", *value}};
        // Each axis is judged separately: content with x 40 and a null y passes on x alone.
        for (const char* axis : {"x", "y"})
            if (const json::Value* given = content.find(axis); given && !given->is_null())
                properties.set(axis, *given);
        auto [next, id] = KESMO_TRY(
            insert_pasted_element(working, scene, "text", json::Value(std::move(properties))));
        working = std::move(next);
        ids.push_back(id);
    } else {
        return fail("Invalid Canvas paste");
    }
    // 5. One step.
    SessionEdit edit{replacement_outcome(session.project(), std::move(working)), scene,
                     std::move(ids)};
    KESMO_TRY(commit_session_edit(session, std::move(edit), "Paste", false, 0));
    return {};
}

// The request's scene serves as the shown scene, so a request without one is refused. Success
// returns an empty outcome.
RowOutcome stage_paste_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    if (!request.changes || request.changes->is_null())
        return fail("Missing clipboard content");
    KESMO_TRY(paste_canvas_items(session, request.scene, *request.changes));
    return std::nullopt;
}

} // namespace kesmo::app

#include <kesmo/app/mcp/domain.hpp>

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

} // namespace

Result<json::Value> run_domain_tool(Session& session, std::string_view name,
                                    const json::Value& arguments) {
    (void)arguments;
    // Every edit, add_element included, so an assistant cannot change a
    // project the user opened only to look at.
    if (!reads_only(name) && !session.editable())
        return fail("This project is open for inspection");
    if (name == "undo" || name == "redo")
        return history_tool(session, name == "redo");
    if (name == "get_selection" && !session.current_scene)
        return json::Value(json::Object{{"elements", json::Array{}}, {"scene_id", nullptr}});
    return fail("Unknown domain tool " + std::string(name));
}

} // namespace kesmo::app

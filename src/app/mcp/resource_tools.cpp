#include <kesmo/app/mcp/resource_tools.hpp>
#include <kesmo/app/shell/labels.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/resources/describe.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

namespace {

bool present(const json::Value& object, std::string_view key) {
    return object.is_object() && object.find(key) != nullptr;
}

// 1. The checks that need no document, so a bad argument is reported even
// when the session is gone or the route is stale.
Result<void> check_arguments(std::string_view name, const json::Value& arguments) {
    if (name == "edit_symbol") {
        if (present(arguments, "resource_id") == present(arguments, "element_id"))
            return fail("Give resource_id or element_id");
        if (present(arguments, "element_id") && !present(arguments, "scene_id"))
            return fail("An element requires scene_id");
    } else if (name == "export_symbol") {
        const std::string path = KESMO_TRY(read_path_argument(arguments, "path", std::nullopt));
        const std::string file = path.substr(path.rfind('/') + 1);
        const auto dot = file.rfind('.');
        if (dot == std::string::npos ||
            !text::equals_ignoring_ascii_case(std::string_view(file).substr(dot + 1), "kesmosym"))
            return fail("The symbol filename must end in .kesmosym");
    } else if (name == "update_resource") {
        const json::Value* changes = arguments.find("changes");
        if (!changes || !changes->is_object() || changes->as_object().empty())
            return fail("Missing changes");
        if (present(*changes, "url") && present(*changes, "path"))
            return fail("Give only one replacement source");
        if (present(*changes, "path"))
            (void)KESMO_TRY(read_path_argument(*changes, "path", std::nullopt));
        if (const json::Value* url = changes->find("url"); url && !url->is_string())
            return fail("Invalid resource URL");
    }
    return {};
}

} // namespace

Result<json::Value> run_resource_tool(App& app, const TargetDocument& target, std::string_view name,
                                      const json::Value& arguments) {
    KESMO_TRY(check_arguments(name, arguments));
    // 2. A floating window's calls belong to its document window.
    const std::string key = session_label(target.label);
    if (name == "create_symbol_from_elements")
        return fail("Unknown resource operation");
    // 4. The document that owns the resources.
    const RelationEntry relation = relation_of_label(app, key);
    const std::string owner = owner_document_label(app, key);
    // 5. The caller's session and route.
    {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        auto it = sessions->find(key);
        if (it == sessions->end())
            return fail("Editor closed");
        KESMO_TRY(check_page_route(it->second, target.label, target.document, target.page));
        if (it->second.closing)
            return fail("Editor is closing");
    }
    // 6. The symbol tools come with symbol editing.
    if (name == "edit_symbol" || name == "end_symbol_edit" || name == "export_symbol")
        return fail("Unknown resource operation");
    // 7. A working copy of the owner's project.
    const RelatedSnapshot copy = KESMO_TRY(related_documents_of_label(app, owner));
    if (name != "list_resources")
        return fail("Unknown resource operation");
    // 8. The rows, the symbol this window edits marked current.
    const json::Value manifest =
        KESMO_TRY(json::parse(KESMO_TRY(project::write_manifest_text(copy.project))));
    const json::Value* document = manifest.find("document");
    project::ResourceQuery query;
    if (const json::Value* type = arguments.find("type"); type && type->is_string())
        query.kind = type->as_string();
    if (relation.kind == 1)
        query.current_symbol = static_cast<std::int64_t>(relation.value);
    query.media_details = true;
    return project::describe_resources(copy.project, copy.project_path,
                                       document ? *document : json::Value(), query);
}

} // namespace kesmo::app

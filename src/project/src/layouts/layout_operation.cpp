/*
 * Routes a layout operation, given by name, to the function that edits the document. Three names
 * are compared directly, and their functions run without the breakpoint state. The rest read that
 * state once, then go through a table of functions with one shared signature, which get the parsed
 * state together with the document. The first match returns its function's result as it stands,
 * errors included.
 */
#include <kesmo/project/document/document_output.hpp>
#include <kesmo/project/layouts/breakpoint_operations.hpp>
#include <kesmo/project/layouts/layout_operation.hpp>
#include <kesmo/project/layouts/layout_overrides.hpp>
#include <kesmo/project/layouts/project_settings.hpp>
#include <kesmo/project/scenes/scene_properties.hpp>

namespace kesmo::project {

namespace {

using BreakpointOperation = Result<json::Value> (*)(json::Value&, const BreakpointState&,
                                                    const json::Value&);

// Plain function pointers let the table be constexpr, and a new breakpoint operation needs one
// more row as long as its function has this exact signature.
struct NamedOperation {
    std::string_view name;
    BreakpointOperation run;
};

// The operations that start from the breakpoints.
constexpr NamedOperation breakpoint_operations[] = {
    {"update_project", update_project},
    {"add_breakpoint", add_breakpoint},
    {"remove_breakpoint", remove_breakpoint},
    {"update_breakpoint", update_breakpoint},
    {"set_current_breakpoint", set_current_breakpoint},
    {"select_editor_breakpoint", select_editor_breakpoint},
};

} // namespace

Result<json::Value> apply_layout_operation(std::string_view operation, const json::Value& arguments,
                                           const ProjectState& project, json::Value& document) {
    // This check comes before the dispatch, so none of the operations is started on a document
    // that is not an object.
    if (!document.is_object())
        return fail("Missing document");
    // 1.
    if (operation == "remove_layout_overrides")
        return remove_layout_overrides(document, arguments);
    if (operation == "update_scene_properties")
        return update_scene_properties(document, project, arguments);
    if (operation == "update_document_output")
        return update_document_output(document, arguments);
    // 2. Every other name reads the breakpoints first, so a damaged list is
    // reported whatever was asked.
    const BreakpointState state = KESMO_TRY(read_breakpoint_state(document));
    // 3, 4.
    for (const NamedOperation& named : breakpoint_operations)
        if (operation == named.name)
            return named.run(document, state, arguments);
    return fail("Unknown layout operation");
}

} // namespace kesmo::project

#include <kesmo/app/assistant/tools/behaviour_tools.hpp>
#include <kesmo/project/behaviours/event_listeners.hpp>
#include <kesmo/project/behaviours/script_functions.hpp>
#include <kesmo/project/effects/preset_operations.hpp>

namespace kesmo::app {

Result<json::Value> run_behaviour_tool(std::string_view name, const json::Value& arguments,
                                       json::Value document) {
    if (name == "list_scripts")
        return project::script_function_operation(document, name, arguments);
    // Tools see the listeners of a plain document, whatever the session edits.
    if (name == "list_event_listeners")
        return project::event_listener_operation(document, name, arguments,
                                                 project::DocumentRole::Project);
    // No custom effect library is kept yet: the shipped effects alone.
    if (name == "list_preset_effects")
        return project::preset_operation(document, name, arguments, json::Array{},
                                         project::PresetCaller::Tools);
    return fail("Unknown domain tool " + std::string(name));
}

} // namespace kesmo::app

#pragma once

// The scene, element, timeline, view and history tools, run on one locked
// session: one body per tool, and one for the behaviour tools, which run as
// the pages' operations of the same names.

#include <string_view>

#include <kesmo/app/state/session.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// The view and behaviour tool of that name on the session: the tool's
// answer, or its failure text; "Unknown domain tool <name>" for any other
// name. Edits of a session opened for inspection are refused before
// anything else runs.
[[nodiscard]] Result<json::Value> run_domain_tool(Session& session, std::string_view name,
                                                  const json::Value& arguments);

// The bodies the tool table's rows name. `name` is the row's own: the
// bodies that serve several tools pass it to the operation they run.
[[nodiscard]] Result<json::Value> show_in_editor_tool(Session& session, std::string_view name,
                                                      const json::Value& arguments);
[[nodiscard]] Result<json::Value> get_element_tool(Session& session, std::string_view name,
                                                   const json::Value& arguments);
// group_elements, ungroup_elements, arrange_elements, move_element and
// move_elements_to_layer.
[[nodiscard]] Result<json::Value> organise_elements_tool(Session& session, std::string_view name,
                                                         const json::Value& arguments);
[[nodiscard]] Result<json::Value> list_scenes_tool(Session& session, std::string_view name,
                                                   const json::Value& arguments);
[[nodiscard]] Result<json::Value> list_elements_tool(Session& session, std::string_view name,
                                                     const json::Value& arguments);
[[nodiscard]] Result<json::Value> get_selection_tool(Session& session, std::string_view name,
                                                     const json::Value& arguments);
[[nodiscard]] Result<json::Value> list_timelines_tool(Session& session, std::string_view name,
                                                      const json::Value& arguments);
[[nodiscard]] Result<json::Value> add_scene_tool(Session& session, std::string_view name,
                                                 const json::Value& arguments);
[[nodiscard]] Result<json::Value> duplicate_scene_tool(Session& session, std::string_view name,
                                                       const json::Value& arguments);
[[nodiscard]] Result<json::Value> update_scene_tool(Session& session, std::string_view name,
                                                    const json::Value& arguments);
[[nodiscard]] Result<json::Value> delete_scene_tool(Session& session, std::string_view name,
                                                    const json::Value& arguments);
[[nodiscard]] Result<json::Value> add_element_tool(Session& session, std::string_view name,
                                                   const json::Value& arguments);
// duplicate_element and delete_element: the across layer's elements through
// the element operation of the same name.
[[nodiscard]] Result<json::Value> duplicate_element_tool(Session& session, std::string_view name,
                                                         const json::Value& arguments);
[[nodiscard]] Result<json::Value> update_element_tool(Session& session, std::string_view name,
                                                      const json::Value& arguments);
[[nodiscard]] Result<json::Value> delete_element_tool(Session& session, std::string_view name,
                                                      const json::Value& arguments);
[[nodiscard]] Result<json::Value> undo_tool(Session& session, std::string_view name,
                                            const json::Value& arguments);
[[nodiscard]] Result<json::Value> redo_tool(Session& session, std::string_view name,
                                            const json::Value& arguments);
[[nodiscard]] Result<json::Value> behaviour_tool(Session& session, std::string_view name,
                                                 const json::Value& arguments);

} // namespace kesmo::app

#pragma once

// The resource and symbol tools, shared by the assistant and the resources
// pane: argument checks before any lock, the owner document's working copy,
// and list_resources over it.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include <kesmo/app/assistant/tools/project_tools.hpp>
#include <kesmo/app/documents/related_snapshot.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>

namespace kesmo::app {

// `window` is the calling window's label and `target` its route. Messages:
// "Give resource_id or element_id", "An element requires scene_id", "The
// symbol filename must end in .kesmosym", "Missing changes", "Give only one
// replacement source", "Invalid resource URL", "Editor closed", "Editor is
// closing", the route's text, the argument checks of add_resource ("Give
// exactly one resource source", "Give resource_type only with url",
// "Unknown URL resource type", "A Google font is named by its family").
// A change is committed as one undo step and the document's windows are
// refreshed. edit_symbol and end_symbol_edit open and close symbol levels
// of the calling window and answer {"editing": the levels, outermost
// first}: "Unknown scene", "The element is not a symbol instance", "The
// symbol instance has no resource", and the symbol levels' texts.
// A text path from "/" (not "//"): "<label> must be a local absolute path,
// such as /home/name/Projects/name", "An absolute file path is required".
[[nodiscard]] Result<std::string> absolute_path_argument(const json::Value& value,
                                                         std::string_view label);

// The changing tools: add_resource, update_resource, remove_resource.
enum class ResourceChange { add, update, remove };

// The undo step's name of a changing tool: "Add Google Font", "Import
// Resource URL", "Import Resource", "Change Resource Name" (a change of
// `name` alone), "Update Resource", "Remove Resource".
[[nodiscard]] std::string resource_undo_label(ResourceChange change, const json::Value& arguments);

// The body of the changing tools on the working copy, `name` the resource
// operation's: the file a `path` (or `changes.path`) names, read whole, an
// SVG's original recorded, or the file a `download_url` names, which the
// prober must read; then the resource operation. "Invalid resource
// filename", "Cannot decode downloaded media", the reader's, the
// download's and the operation's messages.
[[nodiscard]] Result<project::EditOutcome<json::Value>>
apply_resource_tool(const RelatedSnapshot& copy, std::string_view name, ResourceChange change,
                    const json::Value& arguments, const std::set<std::int64_t>& open_symbols,
                    const project::MediaProber* prober = nullptr);

// The tools' bodies on the calling window's document, as the tool table's
// rows name them; `name` is the row's own.
[[nodiscard]] Result<json::Value> list_resources_tool(App& app, const TargetDocument& target,
                                                      std::string_view name,
                                                      const json::Value& arguments);
[[nodiscard]] Result<json::Value> add_resource_tool(App& app, const TargetDocument& target,
                                                    std::string_view name,
                                                    const json::Value& arguments);
[[nodiscard]] Result<json::Value> update_resource_tool(App& app, const TargetDocument& target,
                                                       std::string_view name,
                                                       const json::Value& arguments);
[[nodiscard]] Result<json::Value> remove_resource_tool(App& app, const TargetDocument& target,
                                                       std::string_view name,
                                                       const json::Value& arguments);
[[nodiscard]] Result<json::Value> export_symbol_tool(App& app, const TargetDocument& target,
                                                     std::string_view name,
                                                     const json::Value& arguments);
[[nodiscard]] Result<json::Value> edit_symbol_tool(App& app, const TargetDocument& target,
                                                   std::string_view name,
                                                   const json::Value& arguments);
[[nodiscard]] Result<json::Value> end_symbol_edit_tool(App& app, const TargetDocument& target,
                                                       std::string_view name,
                                                       const json::Value& arguments);
[[nodiscard]] Result<json::Value> create_symbol_from_elements_tool(App& app,
                                                                   const TargetDocument& target,
                                                                   std::string_view name,
                                                                   const json::Value& arguments);

// Whether `name` is a resource tool of the tool table, which the resources
// pane may run.
[[nodiscard]] bool is_resource_tool(std::string_view name);
// The tool of that name, as the resources pane calls it: its row's body;
// "Unknown resource operation" for a name that is no resource tool.
[[nodiscard]] Result<json::Value> run_resource_tool(App& app, const TargetDocument& target,
                                                    std::string_view name,
                                                    const json::Value& arguments);

} // namespace kesmo::app

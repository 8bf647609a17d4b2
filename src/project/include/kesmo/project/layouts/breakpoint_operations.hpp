#pragma once

// The breakpoint operations of the layout operation router. Each works on
// the edit driver's copy of the document, after the breakpoints were read
// (read_breakpoint_state), and gives its JSON result or one message; a
// refusal changes nothing the driver keeps.
//
// `add_breakpoint`, `remove_breakpoint` and `update_breakpoint` take a
// `direction` ("horizontal" or "vertical"; "Missing breakpoint direction",
// "Invalid breakpoint direction") and give {direction, breakpoint_id, value}
// with `changed` for the last two. Removing and updating need responsive
// mode (else "<operation> failed: the base layout is selected. Call
// set_current_breakpoint with a breakpoint first.", or, without any
// breakpoint, "<operation> failed: the project has no breakpoints. Call
// add_breakpoint first."); adding turns it on, and without any breakpoint
// fails with "add_breakpoint failed: responsive mode is off. Call
// update_project with changes {"responsive_mode": true} first.".

#include <optional>
#include <span>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/breakpoints.hpp>

namespace kesmo::project {

// The breakpoint an argument object names: the integer under `id_key` (0 is
// taken as it is; another id the list lacks fails with "Unknown breakpoint";
// with an integer under `value_key` too the pair must hold both, else
// "Breakpoint ID and value do not match"), else the id of the first pair
// with the integer under `value_key` ("Unknown breakpoint" when none), else
// the default.
[[nodiscard]] Result<std::int64_t> resolve_breakpoint_id(std::span<const Breakpoint> list,
                                                         const json::Value& arguments,
                                                         std::string_view id_key,
                                                         std::optional<std::string_view> value_key,
                                                         std::int64_t default_id);

// {direction, value 1 to 10000}: adds a breakpoint (a first one also adds
// the pair at 0) with ids from `nextId`, gives every scene, element and
// timeline entries for the new layout pairs, copied from the current
// layout's, and selects the breakpoint that covers the container size.
// Messages: "Invalid breakpoint value", "Breakpoint already exists",
// "Invalid next breakpoint ID" and those of resolve_breakpoint_id.
[[nodiscard]] Result<json::Value>
add_breakpoint(json::Value& document, const BreakpointState& state, const json::Value& arguments);

// {direction, breakpoint_id or value}: removes a breakpoint (the last but
// one takes the whole list with it; the new first pair moves to 0), drops
// the entries of pairs that are gone and selects the breakpoint that
// covered the removed value. "Unknown breakpoint".
[[nodiscard]] Result<json::Value> remove_breakpoint(json::Value& document,
                                                    const BreakpointState& state,
                                                    const json::Value& arguments);

// {direction, breakpoint_id, changes: {value}}: moves a breakpoint within
// its neighbours (the value is clamped between them) and selects it. The
// first pair stays at 0. Messages: "Invalid breakpoint value" (also for the
// first pair), "Unknown breakpoint", "No space between breakpoints".
[[nodiscard]] Result<json::Value> update_breakpoint(json::Value& document,
                                                    const BreakpointState& state,
                                                    const json::Value& arguments);

// {horizontal_id or horizontal_value, vertical_id or vertical_value}:
// selects a layout pair (an omitted axis keeps its id); (0, 0) leaves
// responsive mode. Gives describe_breakpoints. Messages: "Project has no
// breakpoints", those of resolve_breakpoint_id, and "set_current_breakpoint
// failed: the project has <axis> breakpoints, so <axis>_id 0 names no
// layout. Give a <axis> breakpoint from get_project_info, or 0 for both axes
// to select the base layout.".
[[nodiscard]] Result<json::Value> set_current_breakpoint(json::Value& document,
                                                         const BreakpointState& state,
                                                         const json::Value& arguments);

// As set_current_breakpoint for exactly one of `horizontal_id` and
// `vertical_id` ("Select one breakpoint axis"): only that axis's container
// size follows, and responsive mode is on afterwards.
[[nodiscard]] Result<json::Value> select_editor_breakpoint(json::Value& document,
                                                           const BreakpointState& state,
                                                           const json::Value& arguments);

} // namespace kesmo::project

#pragma once

// Copied actions. A copied action travels as an `ActionParams` record:
//   {wire, source_scene, element_name, timeline_name, scene_name,
//    script_name, script_kind, resource_name}
// where `wire` is the stored record as it was and the names are those of
// what its parameters point at (each present only when found), so that a
// paste into another scene or document finds the same things again by
// name. A packet is an array of them in the order they were copied.

#include <cstdint>
#include <optional>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// The record of one stored action copied from the document (and from a
// scene, or none); fails when the action has no name.
[[nodiscard]] Result<json::Value> build_action_params(const json::Value& document,
                                                      const json::Value* source_scene,
                                                      const json::Value& stored);

// The stored action a copied one becomes in the destination (a scene or
// none) for an event code (200 with the trigger's time for a trigger), its
// references found again by name; nothing when one of them cannot be found
// or the action does not fit there.
[[nodiscard]] std::optional<json::Value>
rebind_copied_action(const json::Value& document, const json::Value* destination_scene,
                     const json::Value& copied, std::int64_t event_code,
                     std::optional<std::int64_t> action_time, DocumentRole role);

// The packet rebuilt from the source project as it is now, so that names
// follow renames made since the copy. Fails with "Invalid action clipboard"
// for a packet that is no array, or with the first record's failure.
[[nodiscard]] Result<json::Value> check_action_clipboard(const ProjectState& source,
                                                         const json::Value& packet);

} // namespace kesmo::project

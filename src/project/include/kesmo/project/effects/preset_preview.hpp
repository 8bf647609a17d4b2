#pragma once

// What the effect dialog plays before anything is committed: a throwaway
// copy of the project whose timeline holds nothing but the one effect,
// started at 0 and played once. The open project stays as it was.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// Builds the preview project from the open one. The arguments are those of
// an add ("effect_id" applied anew to `element_id` and `layer`, or to each
// of `targets`) or, with an integer `preset_id`, of an update of that
// applied preset on one target, whose other members are its changes. The
// timeline keeps no other animation in any layout, no labels, triggers or
// events, does not loop and lasts until the effect ends. Messages: the
// readers' ("Expected integer scene_id", ...), "Choose one preset track to
// preview", the target messages, "Unknown object ID", "Malformed timeline
// layout" and those of the add or update.
[[nodiscard]] Result<Project> preview_preset(const Project& project, const json::Value& arguments,
                                             const json::Array& custom_effects);

} // namespace kesmo::project

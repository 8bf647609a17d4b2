#pragma once

// The workspace profile in the earlier edition's form (`previous_workspace`):
// what each workspace preference of the pages changes in it, its stamps, and
// the INI keys it is kept under.

#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app::settings {

// The parts of the stored settings that one preference changed.
struct WorkspaceChange {
    bool layout = false;   // areas, floating groups (a new `layout_stamp`)
    bool toolbars = false; // toolbars (a new `toolbar_stamp`)
    bool panes = false;
    bool split_ratio = false;
    bool scene_view = false;
    bool inspector = false;
    bool presets = false;
};

// A profile with no areas, groups, panes or toolbars and no stamps.
[[nodiscard]] json::Value empty_workspace_profile();

// Applies one preference ({kind, ...}) to the profile, or to the breakpoint
// presets for "breakpoints"; a stamped part that changed gets a new stamp.
// Any stamp the preference carries is accepted. Fails on a member of the
// wrong form, changing nothing.
[[nodiscard]] Result<WorkspaceChange> apply_workspace_preference(json::Value& profile,
                                                                 json::Value& presets,
                                                                 const json::Value& preference);

// The INI text with the profile and the presets stored: the split ratio
// under "Designer/panelSplitRatio", the scene view under
// "General/scene_view_mode", the presets in group "Breakpoints" and the
// rest as JSON in "Kesmo/workspaceProfile".
[[nodiscard]] std::string store_workspace_profile(std::string_view ini_text,
                                                  const json::Value& profile,
                                                  const json::Value& presets);

} // namespace kesmo::app::settings

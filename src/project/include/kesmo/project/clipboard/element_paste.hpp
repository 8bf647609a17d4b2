#pragma once

// The last step of pasting copied elements: the copied resources and
// script functions arrive in the destination (reused or added), the placed
// layer's references follow them and the layer goes into the scene.

#include <cstdint>
#include <filesystem>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/clipboard/paste_placement.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/scenes/scene_operation.hpp>

namespace kesmo::project {

struct PastedElements {
    Project project;
    SceneEdit edit;
};

// `destination` is the `document` of `project`; `same_project` says the
// entry was copied from it. Within the same project, with every copied
// asset still there, the layer goes in as it is. The project is never
// changed: the result is a new one. Fails with the asset plan's messages
// ("Unresolved clipboard reference", "No available clipboard IDs",
// "Copied resource is unavailable", ...), the container's and the
// scene edit's.
[[nodiscard]] Result<PastedElements>
paste_clipboard_assets(const Project& project, const std::filesystem::path& project_path,
                       std::int64_t scene_id, const json::Value& destination,
                       const CopiedElements& copy, bool same_project, const CopiedLayer& placed);

} // namespace kesmo::project

#pragma once

// Deleting selected scenes, every one of them included, and the scene the
// editor shows afterwards.

#include <cstdint>
#include <optional>
#include <span>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// The scene shown once `deleted` are gone: the first scene kept after the
// first deleted one, else the last kept one; none when nothing is kept.
// Fails with "Missing id in clipboard data" for a scene without an
// integer id.
[[nodiscard]] Result<std::optional<std::int64_t>>
scene_shown_after_delete(const json::Array& scenes, std::span<const std::int64_t> deleted);

// Removes the scenes through the edit driver and marks the shown one
// selected; the result is that scene. Fails with "Select a scene", "The
// selected scenes changed", scene_shown_after_delete's message or "Nothing
// to delete"; the project is never touched.
[[nodiscard]] Result<EditOutcome<std::optional<std::int64_t>>>
delete_selected_scenes(const Project& project, std::span<const std::int64_t> ids);

} // namespace kesmo::project

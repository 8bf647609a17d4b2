#pragma once

// Reads of the document that start at the spans the parse kept, so that a
// read costs what it returns: the settings without passing over the scenes,
// one scene without the others. Each gives nothing when the spans cannot
// serve (a project not made by a parse, or in-place edits not yet written
// into its text); the caller then reads the whole text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// The `document` member without `scenes`.
[[nodiscard]] Result<std::optional<json::Value>> indexed_document_settings(const ProjectState&);

// The `document` member whose `scenes` holds only the scene with the id,
// whole (no scene when there is none such).
[[nodiscard]] Result<std::optional<json::Value>>
indexed_document_with_scene(const ProjectState& project, std::int64_t scene_id);

// The `document` member whose scenes leave out their `children` (read as
// empty) and `timelines` (null), with each scene's count of children.
struct SceneOutlines {
    json::Value document;
    std::vector<std::size_t> element_counts; // in the order of `scenes`
};
[[nodiscard]] Result<std::optional<SceneOutlines>>
indexed_scene_outlines(const ProjectState& project);

} // namespace kesmo::project

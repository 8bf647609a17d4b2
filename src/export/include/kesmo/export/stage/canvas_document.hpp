#pragma once

// The document the stage page draws: every scene in the player's form,
// reduced to the current layout and one timeline, with selection, lock and
// visibility marked, handlers gone and media held still, each beside the
// across-scene layer, its timeline's audio preview, the stage's resource
// and font tables, the style sheet and the editor settings the page reads.

#include <kesmo/error.hpp>
#include <kesmo/export/stage/canvas_resources.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::html_export {

// One entry per scene of the document. Reads the project, changes nothing.
// Fails (invalid data) with "Expected an array", "Invalid scene element",
// "Invalid timeline", "Invalid Canvas element", "Invalid timeline tracks",
// "Invalid animation tracks", "Missing motion path anchor", "Invalid motion
// path anchor", "Invalid motion path anchor index", and the failures of the
// manifest, the JSON reader and the scene conversion.
[[nodiscard]] Result<json::Value> build_canvas_document(const EditorResources& resources,
                                                        const project::ProjectState& project);

} // namespace kesmo::html_export

#pragma once

// Members of a document that record how the editor last showed it (selection,
// playheads, current timelines, auto-keyframe switches, id counters) rather
// than what it contains.

#include <kesmo/project/json.hpp>

namespace kesmo::project {

// Removes the editor state from a document value in place: the document's
// `autoKeyframeMode` and `autoKeyframeRange`; `layoutBreakpoints.nextId`;
// `nextChildId` of every object in `acrossScenes`; and of every object in
// `scenes` its `isSelected` and `nextChildId`, `timelines.current_timeline`,
// and `current_time` and `auto_keyframe_time` of each of its timelines.
// Anything that is not of the expected shape is passed over.
void strip_editor_state(json::Value& document);

} // namespace kesmo::project

#pragma once

// The timeline pane's display options: zoom, snapping and grid on the shown
// timeline, expanded rows on scenes, the across-scene layer and elements.
// They are saved with the document but are no edit of its content, so they
// reach the project without an undo step; the session keeps what was asked
// for and lays it over documents that undo or other edits bring back.

#include <cstdint>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/timelines/timeline_lanes.hpp>

namespace kesmo::project {

// The display options asked for during an editor session.
struct TimelineDisplayRecord {
    TimelineLanes lanes;
    std::uint64_t revision = 0; // counts changes committed to the project
};

// Reads a `changes` object into the rows it sets. Members are taken in key
// order and a later one overrides an earlier one, so `snap_to_grid` true
// beats `show_snapping` false while `show_grid` false beats the grid that
// `grid_size` implies. Lane records {layer 0|1, scene true or id, options}
// go to the scene (layer 0) or across-scene layer (1) rows, or to an
// element. Fails with "Missing timeline display options", "Invalid timeline
// display option", "Invalid timeline lanes", "Invalid lane layer", "Missing
// lane ID", "Invalid lane option" and "Missing lane option".
[[nodiscard]] Result<TimelineLanes> read_timeline_display_options(std::int64_t scene_id,
                                                                  std::int64_t timeline_id,
                                                                  const json::Value& changes);

// Writes the options into the project with no history step, and merges them
// into the record (also when the document already held them). The revision
// grows only when the document changed. Fails with the reader's messages,
// "Unknown scene", "Unknown timeline", "Timeline lane no longer exists" and
// the edit driver's; then project and record stay as they were.
[[nodiscard]] Result<void> set_timeline_display(TimelineDisplayRecord& record, Project& project,
                                                std::int64_t scene_id, std::int64_t timeline_id,
                                                const json::Value& changes);

} // namespace kesmo::project

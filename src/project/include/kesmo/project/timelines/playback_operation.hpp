#pragma once

// The playbacks of one audio, video or symbol element on a timeline, listed,
// added, changed, removed and pasted. An edit in the base layout reaches
// every layout that has not made the element's playbacks its own (39 in the
// animation's `inherit`); an edit in a breakpoint layout stays there and
// marks it. Every edited list gets its playing durations again, and the
// timeline's `duration` follows its content.

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// The form operations exchange for a stored playback of a source base:
// {time_ms, action ("symbol_start", "media_pause_at", ...), speed_percent?,
// target_label? or target_time_ms?}. Fails with "Expected integer action",
// "Invalid playback action" (a code below the base) or "Unknown playback
// action" (five or more above it).
[[nodiscard]] Result<json::Value> playback_api_form(const json::Value& record, std::int64_t base);

// Runs "list_timeline_playbacks", "add_timeline_playback",
// "update_timeline_playback", "remove_timeline_playback" or
// "paste_timeline_playback" on the document (the caller's working copy)
// with arguments {scene_id, timeline_id, element_id, layer, time_ms, ...}.
// `files` is the project whose files hold symbol documents (nullptr: none).
// Messages: the readers' ("Expected integer <key>", "Time outside the
// timeline range", "Unknown object ID"), "Unknown layer", "Missing across
// layer", "Unknown element", "Select an audio, video or symbol element", "A
// playback action exists at this time", "Unknown playback action", "Another
// playback action is at that time", "The selected playback action changed",
// "Missing playback action", "Playback action does not match the element
// type", "Invalid playback action", "Invalid playback speed", "Pause does not
// take a speed", "Give one playback target", "This action does not take a
// target time", "Unknown symbol timeline label", "Invalid target time",
// "Invalid inheritance", "Unknown timeline playback operation", and those of
// the timing model and the symbol document reader.
[[nodiscard]] Result<json::Value> timeline_playback_operation(const ProjectState* files,
                                                              json::Value& document,
                                                              std::string_view operation,
                                                              const json::Value& arguments);

} // namespace kesmo::project

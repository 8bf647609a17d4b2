#pragma once

// What a symbol, audio or video element plays when its timeline's
// playbacks start, pause and seek it: lengths, playing segments and the
// durations stored with the playbacks. Numbers come from files unchecked,
// so sums and products saturate or are refused, never overflow.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

inline constexpr std::int64_t symbol_playback_base = 20;
inline constexpr std::int64_t media_playback_base = 40;

// What an element plays.
struct PlaybackSource {
    std::int64_t length = 0;                    // ms, 0 to 2147483647
    std::map<std::string, std::int64_t> labels; // symbol labels to their time, ms
    std::int64_t base = media_playback_base;
    bool looping = false;
};

// The segment kind number (1 start, 2 play, 3 play_from, 4 pause, 5
// pause_at) of a record whose integer `action` lies in base to base + 4.
[[nodiscard]] std::optional<int> playback_kind(std::int64_t base, const json::Value& record);

// An audio or video element's source: its integer `duration`, else the
// resource's; looping when its `loop` is true. Fails with "Missing media
// duration" unless the duration is an integer from 0 to 2147483647.
[[nodiscard]] Result<PlaybackSource> media_duration(const json::Value& element,
                                                    const json::Value* resource);

// A symbol element's source in a layout of the main document: the lengths of
// the main timelines of the symbol's scenes in the layout its pixel size
// selects, with transitions and labels. Fails with "Unknown symbol element",
// "Missing symbol main timeline", "Missing symbol duration", "Symbol playback
// exceeds the timeline range" or "Both dimensions are automatic".
[[nodiscard]] Result<PlaybackSource> symbol_playback_length(const json::Value& symbol_document,
                                                            const json::Value& layer_root,
                                                            std::int64_t element_id,
                                                            PixelSize stage, LayoutPair layout);

// The playing segments of a playback list, one object {t, d, a} per record
// of the source's kind. Fails with "Invalid playback timestamp" or
// "Playback exceeds the timeline range".
[[nodiscard]] Result<json::Array> playback_timestamp(const PlaybackSource& source,
                                                     const json::Value& playbacks);

// Writes every playback's `action_data.duration` from its segment; gives
// whether any changed. Fails like playback_timestamp, before writing.
[[nodiscard]] Result<bool> describe_playback(const PlaybackSource& source, json::Value& playbacks);

// After a change inside a timeline: moves its `duration` with the content
// end when it had equalled the end before, else raises it to a larger new
// end. Gives the new content end.
std::int64_t refresh_timeline_duration(json::Value& timeline, std::int64_t previous_end,
                                       LayoutPair layout, bool main_timeline);

} // namespace kesmo::project

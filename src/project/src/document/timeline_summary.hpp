#pragma once

// What the indexes need of a scene's `timelines` member, read in one pass:
// the current timeline and its duration, the elements whose position is
// keyed, and the opacity keys that can be rewritten in place. Repeated
// member names count by their last occurrence, as the tree keeps them.

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project::detail {

struct TimelineSummary {
    std::int64_t current_timeline = 1;
    std::uint32_t duration = 0; // of the current timeline
    std::set<std::int64_t> animated;
    std::vector<OpacityKey> opacity_keys;
};

enum class IndexOpacity : bool { No, Yes };

// One key of an opacity track whose stored value before and at the key are
// the same number: `value.val` and `valueMinus.val` (or, without
// `valueMinus`, `value_minus.val`).
struct NumberKey {
    json::Span value;
    json::Span minus;
    double number = 0;
    std::uint32_t time = 0;
};

// What is read of a `timelines` value before it is summarised.
struct Track {
    std::optional<std::int64_t> type;
    std::optional<json::Span> key_values;
    // The keys as they were read, for an opacity track whose type came first.
    std::optional<std::vector<NumberKey>> number_keys;
};

struct Animation {
    std::optional<std::int64_t> element_id;
    bool keeps_own_opacity = false; // `inherit` lists the opacity slot
    std::vector<Track> tracks;
    bool preset_moves = false;
};

struct AnimationLayout {
    std::optional<std::int64_t> h;
    std::optional<std::int64_t> v;
    std::vector<Animation> animations;

    [[nodiscard]] bool is_base() const { return h == 0 && v == 0; }
};

struct Timeline {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> duration;
    std::vector<AnimationLayout> layouts;
};

struct Timelines {
    std::optional<std::int64_t> current;
    std::vector<Timeline> timelines;
};

// The `timelines` value at the cursor; what is not of the expected shape
// reads as missing. Fails with the reader's message only where the text is
// not JSON, and the cursor is then anywhere in the value. With `opacity`
// Yes the keys of opacity tracks are read on the way, for the index.
[[nodiscard]] Result<Timelines> read_timelines(json::Cursor& cursor, IndexOpacity opacity);

// The summary of what read_timelines read of a scene's value.
[[nodiscard]] TimelineSummary summarize_timelines(std::string_view text, const Timelines& timelines,
                                                  std::int64_t scene_id, IndexOpacity opacity);

// The summary of a scene's `timelines` value; everything reads as missing
// where the value is not of the expected shape. With TextCheck::Done the
// span was checked by the view that read it, and what the summary does not
// read is passed without a second check.
[[nodiscard]] TimelineSummary summarize_timelines(std::string_view text,
                                                  std::optional<json::Span> timelines,
                                                  std::int64_t scene_id, IndexOpacity opacity,
                                                  json::TextCheck check);

} // namespace kesmo::project::detail

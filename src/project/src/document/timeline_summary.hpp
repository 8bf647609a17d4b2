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

// The summary of a scene's `timelines` value; everything reads as missing
// where the value is not of the expected shape. With TextCheck::Done the
// span was checked by the view that read it, and what the summary does not
// read is passed without a second check.
[[nodiscard]] TimelineSummary summarize_timelines(std::string_view text,
                                                  std::optional<json::Span> timelines,
                                                  std::int64_t scene_id, IndexOpacity opacity,
                                                  json::TextCheck check);

} // namespace kesmo::project::detail

#pragma once

// Per-row display state of the timeline and element panes (expanded rows
// and the like), kept in the document on timelines, layer containers and
// elements. Pane operations collect what changed per row, and the record is
// written onto the rows of a document copy, also again after edits that
// rebuilt the document.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Member name -> value, written onto one row.
using LaneMembers = std::map<std::string, json::Value>;

struct TimelineLanes {
    // (scene id, timeline id)
    std::map<std::pair<std::int64_t, std::int64_t>, LaneMembers> timelines;
    // (scene id, across-scene layer)
    std::map<std::pair<std::int64_t, bool>, LaneMembers> layers;
    // (scene id, across-scene layer, element id)
    std::map<std::tuple<std::int64_t, bool, std::int64_t>, LaneMembers> elements;

    [[nodiscard]] bool empty() const {
        return timelines.empty() && layers.empty() && elements.empty();
    }
    // Adds another record's members, each replacing the stored value.
    void merge(const TimelineLanes& other);

    friend bool operator==(const TimelineLanes&, const TimelineLanes&) = default;
};

enum class LaneCheck { Strict, Lenient };

// Writes every listed member onto its row: timeline rows first, then layer
// containers, then elements (looked up at any depth of their container).
// Timelines that are gone are passed over in both modes; a missing layer
// container or element fails with "Timeline lane no longer exists" when
// strict and is passed over when lenient. A strict failure may leave earlier
// rows written: callers discard the copy.
[[nodiscard]] Result<void> apply_timeline_lanes(const TimelineLanes& lanes, json::Value& document,
                                                LaneCheck check);

} // namespace kesmo::project

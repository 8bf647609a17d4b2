#pragma once

// The responsive breakpoints of a document (`layoutBreakpoints`): two lists
// of [id, value] pairs, one per axis, and the selected layout pair.

#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/properties/overrides.hpp>

namespace kesmo::project {

// Whether a `layoutBreakpoints` record (nullptr when missing) has
// `responsiveMode` true: only then is a layout other than the base current.
[[nodiscard]] bool is_responsive_mode(const json::Value* layout_breakpoints);

// `hCurrentId` and `vCurrentId` of a `layoutBreakpoints` record, each 0 when
// missing or not an integer; the responsive mode is not consulted.
[[nodiscard]] LayoutPair read_layout_ids(const json::Value& layout_breakpoints);

struct Breakpoint {
    std::int64_t id = 0;
    std::int64_t value = 0; // container pixels

    friend bool operator==(const Breakpoint&, const Breakpoint&) = default;
};

// One axis list (`h` or `v`): missing (nullptr) or null reads as empty; any
// other value must be an array of two-integer arrays, else the read fails
// with "Invalid breakpoint list".
[[nodiscard]] Result<std::vector<Breakpoint>> read_breakpoint_list(const json::Value* list);

} // namespace kesmo::project

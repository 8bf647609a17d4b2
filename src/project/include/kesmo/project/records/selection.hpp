#pragma once

// The editor's selection as operations receive it.

#include <compare>
#include <cstdint>

namespace kesmo::project {

// One entry of the editor's selection: an element id and its layer number
// (0 the scene's own layer, 1 the across-scene layer).
struct SelectedEntry {
    std::int64_t element_id = 0;
    int layer = 0;

    friend auto operator<=>(const SelectedEntry&, const SelectedEntry&) = default;
};

} // namespace kesmo::project

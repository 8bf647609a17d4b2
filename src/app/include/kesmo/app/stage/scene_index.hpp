#pragma once

// The stage document as the stage page server keeps it: one compact JSON
// text of the scene array, and where each scene's entry lies in it, so that
// a request for one scene is a copy of a byte range, never a serialisation.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

// [start, end) in the scenes text; the separating comma is outside.
struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct CanvasSceneIndex {
    std::string text; // "[" entries joined by "," "]"
    std::map<std::uint64_t, ByteRange> ranges;

    [[nodiscard]] std::string_view entry(const ByteRange& range) const {
        return std::string_view(text).substr(range.start, range.end - range.start);
    }
    friend bool operator==(const CanvasSceneIndex&, const CanvasSceneIndex&) = default;
};

// Writes the array compactly and maps each entry's `scene`.`id` (an
// unsigned integer) to its range; a later entry with the same id replaces
// the earlier range. Fails with "Invalid Canvas scenes" when `scenes` is no
// array, and "Scene ID missing" when an entry has no such id.
[[nodiscard]] Result<CanvasSceneIndex> index_canvas_scenes(const json::Value& scenes);

} // namespace kesmo::app

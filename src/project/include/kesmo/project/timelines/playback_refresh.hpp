#pragma once

// Keeping playback actions' lengths right once an element is pointed at
// other media or another symbol: the lengths are derived from what the
// element plays, so they go stale when that changes.

#include <cstdint>
#include <functional>
#include <optional>

#include <kesmo/json/json.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::project {

// Gives the document of the symbol file a symbol resource names, or nothing.
using SymbolDocumentReader = std::function<std::optional<json::Value>(const json::Value& resource)>;

// Which playbacks to refresh: those of every element, or of one element of
// a layer.
struct PlaybackScope {
    std::optional<LayerKind> layer; // nothing: every layer and element
    std::int64_t element_id = 0;

    [[nodiscard]] static PlaybackScope every_element() { return {}; }
};

// Recomputes, in every timeline of `scenes` and `acrossScenes`, the stored
// `duration` of the playback actions of the elements in scope from what they
// play (an audio or video element's duration, a symbol's document through
// the reader), then the durations of the timelines that changed. Elements
// whose length can't be had are left alone. Gives whether anything changed;
// never fails.
bool visit_document_elements(json::Value& document, const json::Value& resources,
                             const SymbolDocumentReader& read_symbol, PlaybackScope scope);

} // namespace kesmo::project

#pragma once

// The stage's rules for converted elements: media never start by
// themselves, and no handlers run.

#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// `ap` false on audio, video and symbol elements (kinds 1, 2 and 7), `pl`
// true on audio and video.
void set_media_flags(json::Value& element);

// set_media_flags on every element below the `elems` of a converted
// symbol's scenes and across-scene layer, at any depth.
void mark_symbol_media(json::Value& symbol);

// Removes `events` and `triggers` from every object at any depth.
void strip_listeners(json::Value& value);

} // namespace kesmo::html_export

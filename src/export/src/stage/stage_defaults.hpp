#pragma once

// What the stage fills in before it converts a stored scene. The editor
// opens scenes that the player's strict conversion refuses: a scene without
// its kind or transition, an element of no known kind, a track with fewer
// stored segments than key gaps, an effect without its text-animation flags.
// a key without a value, media whose length nobody knows. The stage shows
// them as the editor does instead of failing the document.

#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// On a copy of one scene record (a scene, an across-scene layer or a scene
// of a symbol): kind 8 and no transition when missing, elements without an
// integer `type` left out, each track's segments cut or padded with holds
// to one fewer than its keys after keys without a value are left out,
// `textAnim` 0 where an effect has none, and no playback for audio and video
// whose `duration` neither they nor their entry of `media` ({id, duration})
// give.
void fill_stage_defaults(json::Value& scene, const json::Array& media);

// fill_stage_defaults on each scene and across-scene layer of a symbol's
// document.
void fill_symbol_stage_defaults(json::Value& symbol, const json::Array& media);

} // namespace kesmo::html_export

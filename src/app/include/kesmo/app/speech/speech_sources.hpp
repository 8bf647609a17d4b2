#pragma once

// The speakable text elements of a selection, as the speech dialog lists
// them and the batch generates them: one row per element with its text,
// where new speech for it starts, and the speech audio already made from it.

#include <cstdint>
#include <optional>
#include <vector>

#include <kesmo/app/state/session.hpp>

namespace kesmo::app::speech {

// Rows {element, layer, name, text, start, audio, speech, changed} of the
// pairs' text elements and those inside them, in the order of the pairs
// (document order among one pair's elements), starting at their first
// entrance effect or else the playhead; with `audio`, the one row of that
// speech audio element's source (start 0), or none. The caller holds the
// session map lock. Fails with "No active scene", "Unknown scene" or the
// document view's message.
[[nodiscard]] Result<json::Array> speech_sources_of_selection(const Session& session,
                                                              const std::vector<ElementPair>& pairs,
                                                              std::optional<std::int64_t> audio);

} // namespace kesmo::app::speech

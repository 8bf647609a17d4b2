#pragma once

// One text made speech for a document window: a voice sample, a preview to
// listen to, a new speech audio element, or new audio for a speech audio
// element or a speech resource. Several texts in one run, committed as one
// step. And the stop of a document's running request.

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app::speech {

// `speech_audio`: {mp3} for a sample, {mp3, duration} for a preview, else
// the calling window's editor state after the one undo step.
[[nodiscard]] Result<json::Value> speech_audio(CommandCall& call);
// `speech_batch`: {editor, completed, error}; the rows done before a
// failure or a stop are committed as one step.
[[nodiscard]] Result<json::Value> speech_batch(CommandCall& call);
// `speech_stop`: cancels the request with the id, or makes it fail when it
// begins.
[[nodiscard]] Result<json::Value> speech_stop(CommandCall& call);

inline constexpr std::string_view project_changed_during_speech =
    "The project changed during speech generation";

} // namespace kesmo::app::speech

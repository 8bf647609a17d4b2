#pragma once

// The assistant's voice-over: a provider speaks a text and the MP3 becomes a
// new audio resource with an audio element on a timeline, in one undo step.
// Every synthesis is billed to the user, so speech that was made but not
// added is kept for a later call with the same speech data, and an exact
// repeat of the last call answers again without adding anything.

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/app/speech/provider.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/resources/speech_info.hpp>

namespace kesmo::app {

class App;

namespace speech {

// The notice every message carries once the speech was billed.
inline constexpr std::string_view billed_notice =
    "The speech was generated and billed; call add_speech again with the same text, voice_id, "
    "model, language and speed_percent to add it without a new charge (scene_id, timeline_id, "
    "time_ms and name may change).";

// The speech data of a call with a voice (its JSON object): the model,
// language and speed checked against what the voice offers.
[[nodiscard]] Result<project::SpeechInfo>
build_speech_info(Provider provider, const json::Value& voice, const json::Value& arguments);

// The scene's shown timeline, or the given one when the scene has it:
// "Unknown scene", "Unknown timeline".
[[nodiscard]] Result<std::int64_t> resolve_speech_timeline(const Session& session,
                                                           std::int64_t scene_id,
                                                           std::optional<std::int64_t> timeline_id);

// The tool on the endpoint's thread, for the document's window and route.
[[nodiscard]] Result<json::Value> add_speech(App& app, const std::string& label,
                                             const std::string& document, const std::string& page,
                                             const json::Value& arguments);

} // namespace speech
} // namespace kesmo::app

#pragma once

// The assistant's view of speech: the voices of every provider the user set
// up, in a compact form for choosing a voice, model and language, with the
// state of each provider; and the helpers both speech tools share.

#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/speech/provider.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

class App;

namespace speech {

// The part of a language tag before "-" or "_", in lower case, with "arb"
// as "ar" and "cmn" as "zh".
[[nodiscard]] std::string language_code(std::string_view tag);
// A voice object's "language", then the non-empty texts of its
// "other_languages".
[[nodiscard]] std::vector<std::string> voice_languages(const json::Value& voice);
// ElevenLabs' two models, none for Azure, the engines for Polly.
[[nodiscard]] std::vector<std::string> voice_models(Provider provider, const json::Value& voice);
// One sentence for the assistant from a failure text (a provider failure
// with its details after an empty line); any other text unchanged.
[[nodiscard]] std::string assistant_failure_text(std::string_view failure);

// {voices, providers}, or "Unknown provider" and the not-set-up texts.
[[nodiscard]] Result<json::Value> list_speech_voices(App& app, const json::Value& arguments);

} // namespace speech
} // namespace kesmo::app

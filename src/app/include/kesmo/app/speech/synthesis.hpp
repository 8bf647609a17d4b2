#pragma once

// A text made MP3 speech by a provider: the provider's limits checked before
// anything is sent, its own request (JSON for ElevenLabs and Polly, SSML for
// Azure), and an answer that must really be MP3 audio of a usable length.

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/app/speech/answers.hpp>
#include <kesmo/app/speech/provider.hpp>
#include <kesmo/project/model/resources/speech_info.hpp>

namespace kesmo::app::speech {

using SpeechInfo = project::SpeechInfo;

struct SynthesizedSpeech {
    std::string mp3;
    std::uint32_t duration_ms = 0; // at least 1
};

// Refusals are failures of the client's provider with status 0:
// "voice_unavailable" for an unknown ElevenLabs model, "other" for another
// provider, an empty voice or text, or a speed outside the range, and
// "too_long" for a trimmed text above the limit (in UTF-16 units).
[[nodiscard]] Result<void> check_synthesis_request(Provider provider, const SpeechInfo& info);

// Control characters but tab, line feed and carriage return become spaces;
// then &, <, >, " and ' become entities ("&" first).
[[nodiscard]] std::string escape_xml_text(std::string_view text);

// The request synthesize sends, checked and authenticated.
[[nodiscard]] Result<http::Request> synthesis_request(const ProviderClient& client,
                                                      const SpeechInfo& info);

// Sends the request and measures the audio: "not_audio" when it cannot be
// read as MP3 or lasts 0 ms or 2^32 ms and more, "truncated" for Azure audio
// of 9 min 59 s or more.
[[nodiscard]] Result<SynthesizedSpeech>
synthesize(const ProviderClient& client, const SpeechInfo& info, const http::Cancel& cancel = {});

} // namespace kesmo::app::speech

/*
 * Makes speech audio from a text. synthesize has the request built, sends it, measures the MP3
 * that comes back and returns the bytes with their length in milliseconds. synthesis_request runs
 * check_synthesis_request before it picks the builder for the provider, so the builders rely on a
 * checked speed, voice and text. Each builder states the same speed in the provider's own way, and
 * failures carry a class name through speech_error.
 */
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include <kesmo/app/speech/mp3_duration.hpp>
#include <kesmo/app/speech/signing.hpp>
#include <kesmo/app/speech/synthesis.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/text/unicode.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app::speech {

namespace {

constexpr std::string_view eleven_v3 = "eleven_v3";
constexpr std::string_view eleven_flash = "eleven_flash_v2_5";
// Azure stops its audio at 10 minutes; from here on the end may be missing.
constexpr std::uint32_t azure_cut_ms = 599'000;

// Both speeds are part of the allowed range. most_units counts UTF-16 units, and an empty value
// means no limit on length.
struct Limits {
    double slowest;
    double fastest;
    std::optional<std::size_t> most_units;
};

Limits limits_of(Provider provider, std::string_view model) {
    switch (provider) {
    case Provider::elevenlabs:
        if (model == eleven_flash)
            return {0.7, 1.2, 40'000};
        // Here the speed must be exactly 1. That is why elevenlabs_request sends a speed for the
        // flash model only.
        return {1, 1, 5'000};
    case Provider::azure:
        return {0.5, 2.0, std::nullopt};
    case Provider::polly:
        return {0.2, 2.0, 3'000};
    }
    // With a limit of 0 units, any text that is not empty is too long.
    return {1, 1, 0};
}

// Falls back to the first two parts of the voice id: in "de-DE-SampleNeural" the hyphens are at 2
// and 5, which gives "de-DE". An id with fewer than two hyphens is used whole.
std::string azure_language(const SpeechInfo& info) {
    if (!info.language.empty())
        return info.language;
    const std::string& voice = info.voice_id;
    const std::size_t first = voice.find('-');
    if (first == std::string::npos)
        return voice;
    return voice.substr(0, voice.find('-', first + 1));
}

RequestBody json_body(const json::Value& value) {
    return RequestBody{"application/json", json::write_compact(value)};
}

Result<http::Request> elevenlabs_request(const ProviderClient& client, const SpeechInfo& info) {
    // An empty model means eleven_v3, which check_synthesis_request also accepts.
    json::Object body{{"model_id", info.model.empty() ? std::string(eleven_v3) : info.model},
                      {"text", info.text}};
    if (info.model == eleven_flash)
        body.set("voice_settings", json::Object{{"speed", json::Value::from_double(info.speed)}});
    // The voice id is encoded so that a slash or question mark in it becomes "%2F" or "%3F" and
    // stays part of the id.
    const std::string path = "/v1/text-to-speech/" + percent_encode_unreserved(info.voice_id) +
                             "?output_format=mp3_44100_128";
    http::Request request = KESMO_TRY(authorized_request(client, "POST", path, json_body(body)));
    request.headers.push_back({"Accept", "audio/mpeg"});
    return request;
}

Result<http::Request> azure_request(const ProviderClient& client, const SpeechInfo& info) {
    // The text is escaped before the tags go around it; the other way round the tags themselves
    // would be escaped and read aloud as text.
    std::string content = escape_xml_text(info.text);
    if (info.speed != 1) {
        char rate[64];
        // Azure gets the speed as a signed change: 1.25 becomes "+25.00%" and 0.5 becomes
        // "-50.00%".
        std::snprintf(rate, sizeof rate, "%+.2f", (info.speed - 1) * 100);
        content = "<prosody rate='" + std::string(rate) + "%'>" + content + "</prosody>";
    }
    const std::string ssml = "<speak version='1.0' xmlns='http://www.w3.org/2001/10/synthesis' "
                             "xml:lang='" +
                             escape_xml_text(azure_language(info)) + "'><voice name='" +
                             escape_xml_text(info.voice_id) + "'>" + content + "</voice></speak>";
    http::Request request = KESMO_TRY(authorized_request(
        client, "POST", "/cognitiveservices/v1", RequestBody{"application/ssml+xml", ssml}));
    request.headers.push_back({"X-Microsoft-OutputFormat", "audio-24khz-96kbitrate-mono-mp3"});
    return request;
}

Result<http::Request> polly_request(const ProviderClient& client, const SpeechInfo& info) {
    std::string content = escape_xml_text(info.text);
    if (info.speed != 1)
        content = "<prosody rate=\"" + std::to_string(std::llround(info.speed * 100)) + "%\">" +
                  content + "</prosody>";
    json::Object body{{"Engine", info.model.empty() ? std::string("neural") : info.model},
                      {"OutputFormat", "mp3"},
                      {"SampleRate", "24000"},
                      {"Text", "<speak>" + content + "</speak>"},
                      {"TextType", "ssml"},
                      {"VoiceId", info.voice_id}};
    if (!info.language.empty())
        body.set("LanguageCode", info.language);
    // The body has to go out as json_body makes it, since the signature covers both its bytes and
    // the JSON content type.
    return authorized_request(client, "POST", "/v1/speech", json_body(body));
}

} // namespace

// Refuses a request before anything is sent. The checks run in order and the first that fails
// decides the class, so an unknown ElevenLabs model is reported as "voice_unavailable" even if the
// text is empty too.
Result<void> check_synthesis_request(Provider provider, const SpeechInfo& info) {
    auto refuse = [provider](std::string_view failure_class) {
        return fail(speech_error(provider, failure_class));
    };
    if (provider == Provider::elevenlabs && !info.model.empty() && info.model != eleven_v3 &&
        info.model != eleven_flash)
        return refuse("voice_unavailable");
    if (info.provider != provider_id(provider))
        return refuse("other");
    if (text::trim_white_space(info.voice_id).empty())
        return refuse("other");
    const std::string_view text = text::trim_white_space(info.text);
    if (text.empty())
        return refuse("other");
    const Limits limits = limits_of(provider, info.model);
    // A speed that is no number lies in no range.
    if (!(info.speed >= limits.slowest && info.speed <= limits.fastest))
        return refuse("other");
    // Counts the trimmed text before escapes and tags make it longer. A character outside the
    // basic plane, such as an emoji, counts as 2.
    if (limits.most_units && text::utf16_length(text) > *limits.most_units)
        return refuse("too_long");
    return {};
}

// Serves for both element text and attribute values, so both kinds of quote are escaped as well.
// "a<b" becomes "a&lt;b".
std::string escape_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // XML 1.0 allows no control characters below 0x20 except these three, so a space takes
        // their place. The unsigned byte matters: as a signed char, the bytes of UTF-8 letters
        // would be negative and be replaced too.
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += ' ';
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

Result<http::Request> synthesis_request(const ProviderClient& client, const SpeechInfo& info) {
    KESMO_TRY(check_synthesis_request(client.provider, info));
    switch (client.provider) {
    case Provider::elevenlabs:
        return elevenlabs_request(client, info);
    case Provider::azure:
        return azure_request(client, info);
    case Provider::polly:
        return polly_request(client, info);
    }
    return fail(speech_error(client.provider, "other"));
}

Result<SynthesizedSpeech> synthesize(const ProviderClient& client, const SpeechInfo& info,
                                     const http::Cancel& cancel) {
    const http::Request request = KESMO_TRY(synthesis_request(client, info));
    ProviderAnswer answer = KESMO_TRY(receive_answer(client, request, Expect::audio, cancel));
    auto not_audio = [&client] {
        return fail(
            speech_error(client.provider, "not_audio", "The answer could not be read as audio."));
    };
    const auto duration = mp3_duration(answer.bytes);
    if (!duration)
        return not_audio();
    // Rounds down, so audio shorter than one millisecond becomes 0 and is refused below.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*duration).count();
    if (ms <= 0)
        return not_audio();
    // Refuses from 9 minutes 59 seconds on, a second before the stop, because speech that was cut
    // off still decodes as valid audio.
    if (client.provider == Provider::azure && ms >= azure_cut_ms)
        return fail(speech_error(client.provider, "truncated"));
    // Must stay ahead of the narrowing cast in the return, which would wrap a longer duration to a
    // small number.
    if (ms > std::numeric_limits<std::uint32_t>::max())
        return not_audio();
    return SynthesizedSpeech{std::move(answer.bytes), static_cast<std::uint32_t>(ms)};
}

} // namespace kesmo::app::speech

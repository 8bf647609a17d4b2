#pragma once

// A provider's whole voice list, page after page, each service's voice
// description read into one Voice, and the process-wide cache of the lists
// keyed by a digest of the credentials they were read with.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/speech/provider.hpp>
#include <kesmo/app/state/shared.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app::speech {

struct Voice {
    std::string id; // never empty
    std::string name;
    std::string language; // the primary tag, or empty
    std::string gender;   // lower case, or empty
    std::vector<std::string> other_languages;
    std::vector<std::string> engines;
    std::optional<std::string> sample_url; // HTTPS, ElevenLabs only
    std::uint32_t words_per_minute = 0;

    friend bool operator==(const Voice&, const Voice&) = default;
};

// Nothing for an entry without a usable id.
[[nodiscard]] std::optional<Voice> voice_from_entry(Provider provider, const json::Value& entry);

// Every page in the provider's order; any failed page fails the whole
// listing. "The answer is not a voice list." (class "other") for a page
// that is not one.
[[nodiscard]] Result<std::vector<Voice>> list_provider_voices(const ProviderClient& client,
                                                              const http::Cancel& cancel = {});

// {id, name, language, gender, other_languages, words_per_minute,
// sample_url (or null), engines}.
[[nodiscard]] json::Value voice_json(const Voice& voice);

// SHA-256 of key, secret and region as stored, one after the other.
[[nodiscard]] std::string credentials_digest(const Credentials& credentials);

struct CachedVoices {
    std::string digest;
    std::vector<Voice> voices;
};

// Provider to its last list, locked only to look up and to store.
using VoiceCache = Poisonable<std::map<Provider, CachedVoices>>;

// The cached list when the credentials are those it was read with, else a
// fresh one from the provider, which replaces the entry. Fails with the
// opening's or the listing's text, or "poisoned lock: another task failed
// inside".
[[nodiscard]] Result<std::vector<Voice>> cached_provider_voices(VoiceCache& cache,
                                                                Provider provider,
                                                                const Credentials& credentials,
                                                                const ProviderSettings& settings);

} // namespace kesmo::app::speech

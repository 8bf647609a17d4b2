#include <algorithm>
#include <set>

#include <kesmo/app/speech/answers.hpp>
#include <kesmo/app/speech/signing.hpp>
#include <kesmo/app/speech/voices.hpp>
#include <kesmo/http/url.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app::speech {

namespace {

constexpr std::string_view not_a_list = "The answer is not a voice list.";

// Where each service keeps a voice's fields.
struct EntryFields {
    std::string_view id;
    std::string_view name;
    std::string_view labels; // the object holding language and gender, or none
    std::string_view language;
    std::string_view other_languages;
    std::string_view gender;
};

EntryFields fields_of(Provider provider) {
    switch (provider) {
    case Provider::elevenlabs:
        return {"voice_id", "name", "labels", "language", "verified_languages", "gender"};
    case Provider::azure:
        return {"ShortName", "LocalName", {}, "Locale", "SecondaryLocaleList", "Gender"};
    case Provider::polly:
        return {"Id", "Name", {}, "LanguageCode", "AdditionalLanguageCodes", "Gender"};
    }
    return {};
}

const std::string* text_of(const json::Value* object, std::string_view name) {
    if (object == nullptr || name.empty())
        return nullptr;
    const json::Value* member = object->find(name);
    return member && member->is_string() ? &member->as_string() : nullptr;
}

std::uint32_t rate_of(const json::Value* value) {
    if (value == nullptr)
        return 0;
    if (value->is_string()) {
        std::string_view digits = value->as_string();
        if (digits.starts_with('+'))
            digits.remove_prefix(1);
        if (digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        const auto number = json::unsigned_value(digits);
        return number && *number <= UINT32_MAX ? static_cast<std::uint32_t>(*number) : 0;
    }
    if (value->is_number())
        if (const auto number = value->as_integer();
            number && *number >= 0 && *number <= UINT32_MAX)
            return static_cast<std::uint32_t>(*number);
    return 0;
}

std::optional<std::string> sample_url_of(const std::string* text) {
    if (text == nullptr)
        return std::nullopt;
    const auto url = http::parse_url(*text);
    if (!url || url->scheme != "https" || url->host.empty() || url->has_user || url->has_password)
        return std::nullopt;
    return url->text;
}

std::string first_page(Provider provider) {
    switch (provider) {
    case Provider::elevenlabs:
        return "/v2/voices?page_size=100";
    case Provider::azure:
        return "/cognitiveservices/voices/list";
    case Provider::polly:
        return "/v1/voices?IncludeAdditionalLanguageCodes=true";
    }
    return {};
}

} // namespace

std::optional<Voice> voice_from_entry(Provider provider, const json::Value& entry) {
    if (!entry.is_object())
        return std::nullopt;
    const EntryFields fields = fields_of(provider);
    const std::string* id = text_of(&entry, fields.id);
    if (id == nullptr || id->empty())
        return std::nullopt;
    Voice voice;
    voice.id = *id;
    if (const std::string* name = text_of(&entry, fields.name); name && !name->empty())
        voice.name = *name;
    else if (const std::string* shown = text_of(&entry, "DisplayName"))
        voice.name = *shown;
    else
        voice.name = *id;

    const json::Value* labels = fields.labels.empty() ? &entry : entry.find(fields.labels);
    std::vector<std::string> languages;
    auto add = [&languages](const std::string& tag) {
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
            languages.push_back(tag);
    };
    if (const std::string* primary = text_of(labels, fields.language))
        add(*primary);
    if (const json::Value* others = entry.find(fields.other_languages);
        others && others->is_array())
        for (const json::Value& other : others->as_array()) {
            if (other.is_string()) {
                add(other.as_string());
            } else if (const std::string* locale = text_of(&other, "locale");
                       locale && !locale->empty()) {
                add(*locale);
            } else if (const std::string* language = text_of(&other, "language")) {
                add(*language);
            }
        }
    if (!languages.empty()) {
        voice.language = languages.front();
        voice.other_languages.assign(languages.begin() + 1, languages.end());
    }
    if (const std::string* gender = text_of(labels, fields.gender))
        voice.gender = text::ascii_lowercase(*gender);
    voice.words_per_minute = rate_of(entry.find("WordsPerMinute"));
    if (provider == Provider::elevenlabs)
        voice.sample_url = sample_url_of(text_of(&entry, "preview_url"));
    if (const json::Value* engines = entry.find("SupportedEngines"); engines && engines->is_array())
        for (const json::Value& engine : engines->as_array())
            if (engine.is_string())
                voice.engines.push_back(engine.as_string());
    return voice;
}

Result<std::vector<Voice>> list_provider_voices(const ProviderClient& client,
                                                const http::Cancel& cancel) {
    const Provider provider = client.provider;
    std::vector<Voice> voices;
    std::set<std::string> used_tokens;
    std::optional<std::string> token;
    for (;;) {
        std::string path = first_page(provider);
        if (token)
            path += (provider == Provider::elevenlabs ? "&next_page_token=" : "&NextToken=") +
                    percent_encode_unreserved(*token);
        const http::Request request = KESMO_TRY(authorized_request(client, "GET", path));
        const ProviderAnswer answer =
            KESMO_TRY(receive_answer(client, request, Expect::other, cancel));
        const auto page = json::parse(answer.bytes);
        const json::Value* list = nullptr;
        if (page)
            list = provider == Provider::azure        ? &*page
                   : provider == Provider::elevenlabs ? page->find("voices")
                                                      : page->find("Voices");
        if (list == nullptr || !list->is_array())
            return fail(speech_error(provider, "other", not_a_list, answer.status));
        for (const json::Value& entry : list->as_array())
            if (auto voice = voice_from_entry(provider, entry))
                voices.push_back(std::move(*voice));

        token.reset();
        if (provider == Provider::elevenlabs) {
            const json::Value* more = page->find("has_more");
            if (more && more->is_true())
                if (const std::string* next = text_of(&*page, "next_page_token"))
                    token = *next;
        } else if (provider == Provider::polly) {
            if (const std::string* next = text_of(&*page, "NextToken"))
                token = *next;
        }
        // A token seen before would go round for ever.
        if (!token || token->empty() || !used_tokens.insert(*token).second)
            return voices;
    }
}

json::Value voice_json(const Voice& voice) {
    json::Array others(voice.other_languages.begin(), voice.other_languages.end());
    json::Array engines(voice.engines.begin(), voice.engines.end());
    return json::Object{
        {"id", voice.id},
        {"name", voice.name},
        {"language", voice.language},
        {"gender", voice.gender},
        {"other_languages", std::move(others)},
        {"words_per_minute", json::Value::integer(voice.words_per_minute)},
        {"sample_url", voice.sample_url ? json::Value(*voice.sample_url) : json::Value(nullptr)},
        {"engines", std::move(engines)},
    };
}

std::string credentials_digest(const Credentials& credentials) {
    project::Sha256 digest;
    digest.update(credentials.key);
    digest.update(credentials.secret);
    digest.update(credentials.region);
    return digest.hex_digest();
}

Result<std::vector<Voice>> cached_provider_voices(VoiceCache& cache, Provider provider,
                                                  const Credentials& credentials,
                                                  const ProviderSettings& settings) {
    const std::string digest = credentials_digest(credentials);
    std::optional<std::vector<Voice>> cached;
    if (!cache.with([&](std::map<Provider, CachedVoices>& entries) {
            const auto it = entries.find(provider);
            if (it != entries.end() && it->second.digest == digest)
                cached = it->second.voices;
        }))
        return fail(VoiceCache::poisoned_message);
    if (cached)
        return std::move(*cached);

    const ProviderClient client = KESMO_TRY(open_provider(provider, credentials, settings));
    std::vector<Voice> voices = KESMO_TRY(list_provider_voices(client));
    if (!cache.with([&](std::map<Provider, CachedVoices>& entries) {
            entries[provider] = CachedVoices{digest, voices};
        }))
        return fail(VoiceCache::poisoned_message);
    return voices;
}

} // namespace kesmo::app::speech

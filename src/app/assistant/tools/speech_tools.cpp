#include <algorithm>
#include <future>

#include <kesmo/app/assistant/tools/speech_tools.hpp>
#include <kesmo/app/speech/credentials.hpp>
#include <kesmo/app/speech/speech_services.hpp>
#include <kesmo/app/speech/voices.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app::speech {

namespace {

std::string sentence_of(std::string_view failure_class, const std::string& name,
                        std::uint16_t status) {
    struct Row {
        std::string_view failure_class;
        const char* before;
        const char* after;
    };
    // name goes between `before` and `after`.
    static constexpr Row rows[] = {
        {"quota", "",
         " refused the request because of the quota, credits or rate limit of the user's "
         "account. Wait a moment or ask the user to check their plan."},
        {"clock", "",
         " refused the request because the date or time of this computer is wrong. Ask the user "
         "to correct the clock."},
        {"network", "Could not connect to ", ". Check the network connection, then try again."},
        {"timeout", "", " stopped sending data, so the request was stopped. Try again later."},
        {"too_long", "The text is too long for ", ". Shorten it or split it into several calls."},
        {"not_audio", "", " did not return audio. Try again later."},
        {"truncated", "The audio reached 10 minutes, the longest that ",
         " returns, so the end of the text is missing. Split the text into shorter parts."},
        {"voice_busy", "",
         " has no capacity for this voice in this region right now. Try again later, or choose "
         "another voice."},
        {"credentials", "",
         " did not accept the key or credentials. Ask the user to check them in Preferences > "
         "Voices."},
        {"voice_unavailable", "This voice or model is not available with the user's ",
         " account. Choose another voice or model."},
        {"service_unavailable", "", " is not available right now. Try again later."},
    };
    if (failure_class == "canceled")
        return "The request was canceled.";
    if (failure_class == "file_error")
        return "The audio could not be saved to a temporary file. Check the free disk space, then "
               "try again.";
    if (failure_class == "engine_unsupported")
        return "This voice does not support the chosen model. Choose another model.";
    if (failure_class == "permission")
        return "The " + name +
               " account does not allow this request. Ask the user to check the "
               "permissions of the key in their " +
               name + " account.";
    for (const Row& row : rows)
        if (row.failure_class == failure_class)
            return row.before + name + row.after;
    if (status != 0)
        return name + " could not complete the request (HTTP " + std::to_string(status) + ").";
    return name + " could not complete the request.";
}

// Position in the provider order; other entries go first.
int order_of(const json::Value& entry) {
    const json::Value* id = entry.find("provider");
    if (id && id->is_string())
        if (const auto provider = provider_from_id(id->as_string()))
            return static_cast<int>(*provider);
    return -1;
}

json::Value assistant_voice(Provider provider, const Voice& voice) {
    const json::Value full = voice_json(voice);
    json::Object out{{"provider", provider_id(provider)},
                     {"voice_id", voice.id},
                     {"name", voice.name},
                     {"language", voice.language}};
    if (voice_languages(full).size() >= 2)
        out.set("other_languages", *full.find("other_languages"));
    if (!voice.gender.empty())
        out.set("gender", voice.gender);
    if (const auto models = voice_models(provider, full); !models.empty())
        out.set("models", json::Array(models.begin(), models.end()));
    return json::Value(std::move(out));
}

} // namespace

std::string language_code(std::string_view tag) {
    const std::string code = text::ascii_lowercase(tag.substr(0, tag.find_first_of("-_")));
    if (code == "arb")
        return "ar";
    if (code == "cmn")
        return "zh";
    return code;
}

std::vector<std::string> voice_languages(const json::Value& voice) {
    std::vector<std::string> languages;
    if (const json::Value* language = voice.find("language");
        language && language->is_string() && !language->as_string().empty())
        languages.push_back(language->as_string());
    if (const json::Value* others = voice.find("other_languages"); others && others->is_array())
        for (const json::Value& other : others->as_array())
            if (other.is_string() && !other.as_string().empty())
                languages.push_back(other.as_string());
    return languages;
}

std::vector<std::string> voice_models(Provider provider, const json::Value& voice) {
    std::vector<std::string> models;
    if (provider == Provider::elevenlabs)
        return {"eleven_v3", "eleven_flash_v2_5"};
    if (provider == Provider::polly)
        if (const json::Value* engines = voice.find("engines"); engines && engines->is_array())
            for (const json::Value& engine : engines->as_array())
                if (engine.is_string())
                    models.push_back(engine.as_string());
    return models;
}

std::string assistant_failure_text(std::string_view failure) {
    const auto read = read_speech_failure(failure);
    if (!read)
        return std::string(failure);
    // The provider member as it came: only a text names it.
    const auto value = json::parse(failure);
    const json::Value* provider = value->find("provider");
    const std::string name =
        provider && provider->is_string() ? provider_display_name(provider->as_string()) : "";
    std::string text = sentence_of(read->speech, name, read->status);
    if (!read->detail.empty())
        text += "\n\nDetails: " + read->detail;
    return text;
}

Result<json::Value> list_speech_voices(App& app, const json::Value& arguments) {
    // 1. The language filter.
    std::optional<std::string> filter;
    if (const json::Value* language = arguments.find("language"); language && language->is_string())
        filter = language_code(language->as_string());

    // 2. The providers considered.
    std::vector<Provider> considered(providers.begin(), providers.end());
    const json::Value* asked = arguments.find("provider");
    if (asked != nullptr) {
        const auto provider =
            asked->is_string() ? provider_from_id(asked->as_string()) : std::nullopt;
        if (!provider)
            return fail("Unknown provider");
        considered = {*provider};
    }

    // 3. Their credentials, one after the other.
    const CredentialContext context = credential_context(app);
    json::Array entries;
    std::vector<std::pair<Provider, Credentials>> set_up;
    for (const Provider provider : considered) {
        auto stored = read_voice_credentials(context, provider);
        if (!stored)
            entries.push_back(json::Object{{"provider", provider_id(provider)},
                                           {"set_up", true},
                                           {"error", stored.error().message}});
        else if (!*stored)
            entries.push_back(json::Object{{"provider", provider_id(provider)}, {"set_up", false}});
        else
            set_up.emplace_back(provider, std::move(**stored));
    }

    // 4. Nobody set up.
    const bool any_unreadable =
        std::any_of(entries.begin(), entries.end(),
                    [](const json::Value& e) { return e.find("set_up")->is_true(); });
    if (set_up.empty() && !any_unreadable) {
        if (asked != nullptr)
            return fail(provider_display_name(asked->as_string()) +
                        " is not set up in Kesmo Studio. Ask the user to add its key in Edit > "
                        "Preferences > Voices (Kesmo Studio > Preferences on macOS), or call the "
                        "tool without provider to see the providers that are set up.");
        return fail("No text-to-speech provider is set up in Kesmo Studio. Ask the user to add the "
                    "key of their ElevenLabs, Azure AI Speech or Amazon Polly account in Edit > "
                    "Preferences > Voices (Kesmo Studio > Preferences on macOS), or with Set Up "
                    "Voices... in Element > Text to Speech..., then call the tool again.");
    }

    // 5. Every voice list at once.
    SpeechServices& services = speech_services(app);
    std::vector<std::future<Result<std::vector<Voice>>>> lists;
    for (const auto& [provider, credentials] : set_up)
        lists.push_back(std::async(std::launch::async, [&services, provider, credentials] {
            return cached_provider_voices(services.voices, provider, credentials,
                                          services.provider_settings);
        }));

    // 6. Voices in the provider order, each provider's in its own order.
    json::Array voices;
    for (std::size_t i = 0; i < set_up.size(); ++i) {
        const Provider provider = set_up[i].first;
        const auto list = lists[i].get();
        if (!list) {
            entries.push_back(
                json::Object{{"provider", provider_id(provider)},
                             {"set_up", true},
                             {"error", assistant_failure_text(list.error().message)}});
            continue;
        }
        entries.push_back(json::Object{{"provider", provider_id(provider)}, {"set_up", true}});
        for (const Voice& voice : *list) {
            // ElevenLabs voices speak many languages; a voice without any
            // is listed under every filter.
            const auto languages = voice_languages(voice_json(voice));
            if (filter && provider != Provider::elevenlabs && !languages.empty() &&
                std::none_of(languages.begin(), languages.end(),
                             [&](const std::string& tag) { return language_code(tag) == *filter; }))
                continue;
            voices.push_back(assistant_voice(provider, voice));
        }
    }

    // 7. The providers in their order.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const json::Value& a, const json::Value& b) { return order_of(a) < order_of(b); });
    return json::Object{{"providers", std::move(entries)}, {"voices", std::move(voices)}};
}

} // namespace kesmo::app::speech

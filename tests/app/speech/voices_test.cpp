#include <kesmo/app/speech/voices.hpp>

#include "app/speech/speech_support.hpp"

namespace kesmo::app::speech {
namespace {

using namespace testing;

json::Value parsed(std::string_view text) {
    return *json::parse(text);
}

TEST(VoiceEntries, ReadEachServicesDescription) {
    struct Row {
        const char* name;
        Provider provider;
        const char* entry;
        std::optional<Voice> voice;
    };
    const Row rows[] = {
        {"ElevenLabs: labels, verified languages, a sample", Provider::elevenlabs,
         R"({"voice_id":"v1","name":"Rachel","labels":{"language":"en","gender":"Female"},
             "verified_languages":[{"language":"en"},{"language":"fr","locale":"fr-FR"},
                                   {"language":"de"},{"locale":""},"it",5],
             "preview_url":"HTTPS://Samples.Example/a.mp3"})",
         Voice{"v1",
               "Rachel",
               "en",
               "female",
               {"fr-FR", "de", "it"},
               {},
               "https://samples.example/a.mp3",
               0}},
        {"ElevenLabs: a plain-HTTP sample is none", Provider::elevenlabs,
         R"({"voice_id":"v2","preview_url":"http://samples.example/a.mp3"})",
         Voice{"v2", "v2", "", "", {}, {}, std::nullopt, 0}},
        {"ElevenLabs: a sample with a user name is none", Provider::elevenlabs,
         R"({"voice_id":"v3","name":"","preview_url":"https://me@samples.example/a.mp3"})",
         Voice{"v3", "v3", "", "", {}, {}, std::nullopt, 0}},
        {"Azure: named by DisplayName when LocalName is empty", Provider::azure,
         R"({"ShortName":"en-US-AvaNeural","LocalName":"","DisplayName":"Ava","Locale":"en-US",
             "SecondaryLocaleList":["en-GB","en-US"],"Gender":"Female","WordsPerMinute":"152"})",
         Voice{"en-US-AvaNeural", "Ava", "en-US", "female", {"en-GB"}, {}, std::nullopt, 152}},
        {"Azure: named by ShortName without either; a rate with letters", Provider::azure,
         R"({"ShortName":"x-Y","WordsPerMinute":"15a","SupportedEngines":"neural"})",
         Voice{"x-Y", "x-Y", "", "", {}, {}, std::nullopt, 0}},
        {"Azure: a rate with a plus", Provider::azure,
         R"({"ShortName":"z","WordsPerMinute":"+12"})",
         Voice{"z", "z", "", "", {}, {}, std::nullopt, 12}},
        {"Polly: engines and additional languages", Provider::polly,
         R"({"Id":"Joanna","Name":"Joanna","LanguageCode":"en-US","Gender":"FEMALE",
             "AdditionalLanguageCodes":["es-US"],"SupportedEngines":["neural",3,"standard"],
             "WordsPerMinute":4294967295,"preview_url":"https://a.example/x.mp3"})",
         Voice{"Joanna",
               "Joanna",
               "en-US",
               "female",
               {"es-US"},
               {"neural", "standard"},
               std::nullopt,
               4294967295u}},
        {"Polly: a rate past 32 bits", Provider::polly, R"({"Id":"A","WordsPerMinute":4294967296})",
         Voice{"A", "A", "", "", {}, {}, std::nullopt, 0}},
        {"Polly: a negative rate", Provider::polly, R"({"Id":"B","WordsPerMinute":-1})",
         Voice{"B", "B", "", "", {}, {}, std::nullopt, 0}},
        {"no id", Provider::polly, R"({"Name":"Nobody"})", std::nullopt},
        {"an empty id", Provider::azure, R"({"ShortName":""})", std::nullopt},
        {"no object", Provider::elevenlabs, R"("v1")", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto voice = voice_from_entry(row.provider, parsed(row.entry));
        ASSERT_EQ(voice.has_value(), row.voice.has_value());
        if (voice) {
            EXPECT_EQ(json::write_compact(voice_json(*voice)),
                      json::write_compact(voice_json(*row.voice)));
        }
    }
}

TEST(VoiceEntries, AsJsonEveryMemberIsThere) {
    EXPECT_EQ(
        json::write_compact(
            voice_json(Voice{"v", "V", "en", "", {"de"}, {"neural"}, std::nullopt, 3})),
        R"({"engines":["neural"],"gender":"","id":"v","language":"en","name":"V","other_languages":["de"],"sample_url":null,"words_per_minute":3})");
}

class VoiceLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fakes = new FakeProviders; }
    static void TearDownTestSuite() {
        delete fakes;
        fakes = nullptr;
    }
    void SetUp() override {
        fakes->server.use_in_this_process();
        fakes->server.clear_log();
    }

    static std::vector<std::string> ids(const Result<std::vector<Voice>>& voices) {
        std::vector<std::string> out;
        if (!voices)
            out.push_back(voices.error().message);
        else
            for (const Voice& voice : *voices)
                out.push_back(voice.id);
        return out;
    }
    static std::vector<std::string> targets() {
        std::vector<std::string> out;
        for (const json::Value& entry : fakes->server.requests())
            out.push_back(ScriptedServer::text_of(entry, "target"));
        return out;
    }

    static FakeProviders* fakes;
};

FakeProviders* VoiceLists::fakes = nullptr;

TEST_F(VoiceLists, PagesFollowTheirTokensOnce) {
    fakes->set_script(json::Object{{"voice_pages", parsed(R"({
        "elevenlabs": {
            "": {"voices": [{"voice_id": "a"}, {"name": "no id"}], "has_more": true, "next_page_token": "t/1+"},
            "t/1+": {"voices": [{"voice_id": "b"}], "has_more": false, "next_page_token": "t2"}},
        "polly": {
            "": {"Voices": [{"Id": "P1"}], "NextToken": "n1"},
            "n1": {"Voices": [{"Id": "P2"}], "NextToken": "n1"}},
        "azure": {"": [{"ShortName": "en-US-A"}, {"ShortName": "de-DE-B"}]}})")}});

    EXPECT_EQ(ids(list_provider_voices(*open_provider(Provider::elevenlabs, eleven_account))),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(targets(),
              (std::vector<std::string>{"/v2/voices?page_size=100",
                                        "/v2/voices?page_size=100&next_page_token=t%2F1%2B"}));

    fakes->server.clear_log();
    EXPECT_EQ(ids(list_provider_voices(*open_provider(Provider::polly, polly_account))),
              (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "/v1/voices?IncludeAdditionalLanguageCodes=true",
                             "/v1/voices?IncludeAdditionalLanguageCodes=true&NextToken=n1"}));

    fakes->server.clear_log();
    EXPECT_EQ(ids(list_provider_voices(*open_provider(Provider::azure, azure_account))),
              (std::vector<std::string>{"en-US-A", "de-DE-B"}));
    EXPECT_EQ(targets(), (std::vector<std::string>{"/cognitiveservices/voices/list"}));
}

TEST_F(VoiceLists, AnyFailedPageFailsTheListing) {
    fakes->set_script(json::Object{{"voice_pages", parsed(R"({
        "elevenlabs": {"": {"voices": [{"voice_id": "a"}], "has_more": true, "next_page_token": "gone"}},
        "polly": {"": {"Voices": {"Id": "not a list"}}},
        "azure": {"": {"voices": []}}})")}});
    EXPECT_EQ(ids(list_provider_voices(*open_provider(Provider::elevenlabs, eleven_account))),
              (std::vector<std::string>{
                  R"({"detail":"","provider":"elevenlabs","speech":"other","status":400})"}));
    EXPECT_EQ(
        ids(list_provider_voices(*open_provider(Provider::polly, polly_account))),
        (std::vector<std::string>{
            R"({"detail":"The answer is not a voice list.","provider":"polly","speech":"other","status":200})"}));
    EXPECT_EQ(
        ids(list_provider_voices(*open_provider(Provider::azure, azure_account))),
        (std::vector<std::string>{
            R"({"detail":"The answer is not a voice list.","provider":"azure","speech":"other","status":200})"}));
}

TEST_F(VoiceLists, TheCacheServesUnchangedCredentials) {
    fakes->set_script(json::Object{
        {"accounts", json::Object{{"azure", json::Array{azure_account.key, "second-key"}}}},
        {"voice_pages", parsed(R"({"azure": {"": [{"ShortName": "en-US-A"}]}})")}});
    VoiceCache cache;
    const ProviderSettings settings;
    EXPECT_EQ(ids(cached_provider_voices(cache, Provider::azure, azure_account, settings)),
              (std::vector<std::string>{"en-US-A"}));
    EXPECT_EQ(ids(cached_provider_voices(cache, Provider::azure, azure_account, settings)),
              (std::vector<std::string>{"en-US-A"}));
    EXPECT_EQ(fakes->server.requests().size(), 1u);

    const Credentials changed{"second-key", "", azure_account.region};
    EXPECT_EQ(ids(cached_provider_voices(cache, Provider::azure, changed, settings)),
              (std::vector<std::string>{"en-US-A"}));
    EXPECT_EQ(fakes->server.requests().size(), 2u);

    // A failure leaves the cache as it was.
    const Credentials refused{"refused-key", "", azure_account.region};
    EXPECT_FALSE(cached_provider_voices(cache, Provider::azure, refused, settings));
    EXPECT_EQ(ids(cached_provider_voices(cache, Provider::azure, changed, settings)),
              (std::vector<std::string>{"en-US-A"}));
    EXPECT_EQ(fakes->server.requests().size(), 3u);
}

} // namespace
} // namespace kesmo::app::speech

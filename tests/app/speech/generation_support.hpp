#pragma once

// A document window for the speech generation tests: a session made from a
// manifest with the editor page's stand-in answering its questions, the
// fake providers with an Azure and an ElevenLabs account, and the page's
// calls made from a driver thread while the event loop runs.

#include <functional>
#include <future>
#include <thread>

#include <kesmo/app/documents/editor_stand_in.hpp>
#include <kesmo/app/platform/secret_store.hpp>
#include <kesmo/app/speech/speech_services.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "app/speech/speech_support.hpp"
#include "app/support/app_harness.hpp"
#include "app/support/session_edits.hpp"
#include "app/support/test_support.hpp"

namespace kesmo::json {
// Answers print as JSON in failure messages.
inline void PrintTo(const Value& value, std::ostream* out) {
    *out << write_compact(value);
}
} // namespace kesmo::json

namespace kesmo::app::speech::testing {

// The memory store with a step that runs before each lookup: how a test
// changes the document while a request waits for its credentials.
class HookedSecrets final : public SecretStore {
public:
    Outcome<void> reach() override { return inner.reach(); }
    Outcome<std::optional<std::string>> lookup(std::string_view service,
                                               std::string_view account) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex);
            hook = std::exchange(before_lookup, {});
        }
        if (hook)
            hook();
        return inner.lookup(service, account);
    }
    Outcome<void> store(std::string_view service, std::string_view account, std::string_view label,
                        std::string_view secret) override {
        return inner.store(service, account, label, secret);
    }
    Outcome<bool> clear(std::string_view service, std::string_view account) override {
        return inner.clear(service, account);
    }
    void once_before_lookup(std::function<void()> hook) {
        std::lock_guard lock(mutex);
        before_lookup = std::move(hook);
    }

    MemorySecretStore inner;
    std::mutex mutex;
    std::function<void()> before_lookup;
};

// One voice list per provider.
inline constexpr std::string_view voice_pages = R"({
    "elevenlabs": {"": {"voices": [{"voice_id": "el-1", "name": "Rachel"},
                                   {"voice_id": "el-2", "name": "Adam"}]}},
    "azure": {"": [{"ShortName": "en-US-AvaNeural", "LocalName": "Ava", "Locale": "en-US",
                    "SecondaryLocaleList": ["es-MX"]}]},
    "polly": {"": {"Voices": [{"Id": "Joanna", "Name": "Joanna", "LanguageCode": "en-US",
                               "SupportedEngines": ["standard", "neural"]}]}}})";

class SpeechDocument : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fakes = new FakeProviders; }
    static void TearDownTestSuite() {
        delete fakes;
        fakes = nullptr;
    }

    SpeechDocument() {
        tone = make_mp3(home.root, "tone.mp3", 1.5);
        tone_bytes = read_bytes(tone);
        fakes->server.use_in_this_process();
        fakes->server.clear_log();
        script(json::Array{});
        SpeechServices& services = speech_services(harness.app);
        services.secrets = secrets;
        services.settings_location = [this] { return std::optional<fs::path>(home.ini()); };
        // The accounts as the Voices page saves them; Azure's region in the settings.
        for (const auto& [provider, key] :
             {std::pair{"elevenlabs", eleven_account.key}, std::pair{"azure", azure_account.key}}) {
            const std::string name = std::string("KesmoStudio/tts/") + provider;
            (void)secrets->store(name, name, name, key);
        }
        (void)secrets->store("KesmoStudio/tts/polly", "KesmoStudio/tts/polly", "",
                             R"({"accessKeyId":")" + polly_account.key +
                                 R"(","secretAccessKey":")" + polly_account.secret + "\"}");
        app::testing::write_file(home.ini(), "[Kesmo]\r\nSpeech\\azureRegion=westeurope\r\n"
                                             "Speech\\pollyRegion=us-east-1\r\n");
        install_editor_page_stand_in(harness.app, harness.platform, policy, log);
    }

    // The fake services answer by these rules first, else synthesis with the tone.
    void script(json::Array rules) const {
        fakes->set_script(json::Object{{"audio", tone.string()},
                                       {"rules", json::Value(std::move(rules))},
                                       {"voice_pages", *json::parse(voice_pages)}});
    }

    // Opens editor-1 on route (1, p1) at scene 1, then runs the steps on a
    // thread of their own while the loop runs.
    void drive(const std::string& manifest, std::vector<ElementPair> selection,
               std::function<void()> steps, std::uint32_t playhead = 0) {
        auto project = project::parse_manifest(manifest);
        ASSERT_TRUE(project) << project.error().message;
        Session session(steady_clock(), std::move(*project), std::make_unique<HeadlessStage>());
        session.document_id = "1";
        session.page_token = "p1";
        session.current_scene = 1;
        session.selection = std::move(selection);
        session.playhead_ms = playhead;
        lock_shared(harness.app.states.get<SessionMap>().shared)
            ->insert_or_assign("editor-1", std::move(session));
        std::thread driver;
        (void)harness.run([&] {
            WindowSpec window;
            window.label = "editor-1";
            window.page = "/editor/index.html";
            ASSERT_TRUE(harness.platform.build_window(window));
            ASSERT_TRUE(harness.platform.evaluate("editor-1", "window.openEditor('1','p1')"));
            driver = std::thread([this, steps] {
                steps();
                harness.platform.exit(0);
            });
        });
        driver.join();
    }

    // A page's call of editor-1 with its route; a rejection reads {"rejected": message}.
    std::future<json::Value> start(const std::string& command, json::Object arguments) {
        auto answer = std::make_shared<std::promise<json::Value>>();
        arguments.set("document", "1");
        arguments.set("page", "p1");
        harness.platform.invoke(
            "editor-1", command, json::write_compact(arguments),
            [answer](bool resolved, const json::Value& value) {
                answer->set_value(resolved ? value : json::Object{{"rejected", value}});
            });
        return answer->get_future();
    }
    json::Value call(const std::string& command, json::Object arguments) {
        return start(command, std::move(arguments)).get();
    }
    static json::Value rejected(std::string_view message) {
        return json::Object{{"rejected", message}};
    }

    template <class F>
    auto with_session(F&& use) {
        return harness.with_session(std::forward<F>(use));
    }
    std::vector<std::string> undo_labels() {
        return with_session(
            [](const Session& session) { return app::testing::undo_labels(session); });
    }
    std::string manifest() {
        return with_session(
            [](const Session& session) { return app::testing::manifest_text(session); });
    }
    json::Value document() { return *json::parse(manifest())->find("document"); }
    // The audio elements of scene 1, in order.
    std::vector<json::Value> audio_elements() {
        std::vector<json::Value> found;
        const json::Value shown = document();
        for (const json::Value& child : shown.at_pointer("/scenes/0/children")->as_array())
            if (child.find("type")->as_integer() == 1)
                found.push_back(child);
        return found;
    }
    // Synthesis requests the services received since the log was cleared.
    std::size_t syntheses() const {
        std::size_t count = 0;
        for (const json::Value& entry : fakes->server.requests()) {
            const std::string path = ScriptedServer::text_of(entry, "path");
            if (path == "/cognitiveservices/v1" || path == "/v1/speech" ||
                path.starts_with("/v1/text-to-speech/"))
                ++count;
        }
        return count;
    }
    void set_playhead(std::uint32_t time) {
        with_session([time](Session& session) {
            session.playhead_ms = time;
            return 0;
        });
    }

    static FakeProviders* fakes;
    app::testing::TempHome home;
    fs::path tone;
    std::string tone_bytes;
    app::testing::AppHarness harness;
    std::shared_ptr<HookedSecrets> secrets = std::make_shared<HookedSecrets>();
    std::shared_ptr<EditorPagePolicy> policy = std::make_shared<EditorPagePolicy>();
    std::shared_ptr<EditorPageLog> log = std::make_shared<EditorPageLog>();
};

inline FakeProviders* SpeechDocument::fakes = nullptr;

// Speech data of Azure's Ava saying the text.
inline json::Value ava(std::string_view text, double speed = 1) {
    return json::Object{{"provider", "azure"},
                        {"voiceId", "en-US-AvaNeural"},
                        {"voiceName", "Ava"},
                        {"speed", json::Value::from_double(speed)},
                        {"text", std::string(text)}};
}

// Azure's synthesis answered so, `times` times (0: every time).
inline json::Value azure_rule(json::Value respond, int times = 0) {
    json::Object match{{"host", "westeurope.tts.speech.microsoft.com"},
                       {"path", "/cognitiveservices/v1"}};
    if (times > 0)
        match.set("times", json::Value::integer(times));
    // The server counts a rule's uses by its content: each rule is new.
    static std::atomic<long long> made{0};
    match.set("made", json::Value::integer(++made));
    return rule(std::move(match), std::move(respond));
}

} // namespace kesmo::app::speech::testing

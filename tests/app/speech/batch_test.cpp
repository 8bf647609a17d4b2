// `speech_batch` from a document window, against the fake providers: one
// request per distinct text, progress per row, and the rows done before a
// failure or a stop committed as one undo step.

#include <kesmo/app/pages/speech_generation.hpp>

#include "app/speech/generation_support.hpp"

namespace kesmo::app::speech {
namespace {

using namespace testing;

// Texts 11 to 15 in scene 1 and text 1 across scenes; with `linked`,
// speech audio 20 was made from text 11.
std::string batch_manifest(bool linked = false) {
    const std::string resources = linked
                                      ? R"([{"id":4,"type":1,"name":"Said","fileNames":["Said.mp3"],
                   "speech":{"provider":"azure","voiceId":"en-US-AvaNeural","voiceName":"Ava",
                             "speed":1,"text":"First words"}}])"
                                      : "[]";
    const std::string audio =
        linked ? R"(,{"id":20,"type":1,"name":"Said","resourceId":4,"duration":1000,
                    "speechSource":{"element_id":11,"text":"First words"}})"
               : "";
    return R"({"document":{"docVersion":4,"width":200,"height":100,
      "layoutBreakpoints":{"responsiveMode":false},"resources":)" +
           resources + R"(,
      "scenes":[{"id":1,"name":"S","nextChildId":30,
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],
        "children":[
          {"id":11,"type":4,"name":"One","text":{"html":"First words"}},
          {"id":12,"type":4,"name":"Two","text":{"html":"Second words"}},
          {"id":13,"type":4,"name":"Three","text":{"html":"Third words"}},
          {"id":14,"type":4,"name":"Four","text":{"html":"Fourth words"}},
          {"id":15,"type":4,"name":"Five","text":{"html":"Fifth words"}})" +
           audio + R"(],
        "timelines":{"timelines":[{"id":1,"duration":5000,
          "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}}],
      "acrossScenes":[{"id":0,"name":"Across","children":[
        {"id":1,"type":4,"name":"Banner","text":{"html":"Across"}}]}]}})";
}

const char* const texts[] = {"First words", "Second words", "Third words", "Fourth words",
                             "Fifth words"};

json::Value take(std::int64_t element, std::string_view original, std::string_view text,
                 bool adopt = false, std::int64_t layer = 0) {
    return json::Object{{"element", n(element)},
                        {"layer", n(layer)},
                        {"original", std::string(original)},
                        {"text", std::string(text)},
                        {"adopt", adopt}};
}

// The first `count` texts, each spoken as written.
json::Array first_takes(std::size_t count) {
    json::Array takes;
    for (std::size_t i = 0; i < count; ++i)
        takes.push_back(take(11 + static_cast<std::int64_t>(i), texts[i], texts[i]));
    return takes;
}

json::Object batch(std::string request, json::Array takes, std::string dialog = "d1") {
    return json::Object{{"dialogId", std::move(dialog)},
                        {"requestId", std::move(request)},
                        {"scene", n(1)},
                        {"time", n(0)},
                        {"info", ava("")},
                        {"takes", std::move(takes)}};
}

json::Value pairs(std::initializer_list<std::pair<int, int>> items) {
    json::Array out;
    for (const auto& [element, layer] : items)
        out.push_back(json::Array{n(element), n(layer)});
    return out;
}

json::Value audio_answer(const fs::path& tone) {
    return json::Object{{"headers", json::Object{{"Content-Type", "audio/mpeg"}}},
                        {"body_file", tone.string()}};
}

json::Value quota_refusal() {
    return json::Object{{"status", n(429)}, {"body", "Too many requests"}};
}

class SpeechBatch : public SpeechDocument {
protected:
    std::vector<std::string> progress_scripts() const {
        std::vector<std::string> found;
        for (const std::string& script : harness.platform.scripts("editor-1"))
            if (script.starts_with("window.kesmoSpeechProgress?.("))
                found.push_back(script);
        return found;
    }
};

TEST_F(SpeechBatch, EqualTextsAreSpokenOnceAndEveryRowReportsProgress) {
    drive(batch_manifest(), {}, [&] {
        json::Array takes{take(11, "First words", "Same words"),
                          take(12, "Second words", "Same words"),
                          take(1, "Across", "Across", true, 1)};
        const json::Value result = call("speech_batch", batch("b1", std::move(takes)));
        ASSERT_TRUE(result.find("editor")) << json::write_compact(result);
        EXPECT_EQ(*result.find("completed"), pairs({{11, 0}, {12, 0}, {1, 1}}));
        EXPECT_TRUE(result.find("error")->is_null());
        EXPECT_EQ(syntheses(), 2u);
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Insert Speech"});
        const auto audio = audio_elements();
        ASSERT_EQ(audio.size(), 3u);
        EXPECT_EQ(audio[0].find("speechSource"), nullptr);
        EXPECT_EQ(*audio[2].find("speechSource"),
                  json::Value(json::Object{{"element_id", json::Array{n(1)}}, {"text", "Across"}}));
        with_session([&](const Session& session) {
            for (const auto& [name, bytes] : session.project().renamed_files)
                EXPECT_TRUE(bytes == tone_bytes) << name;
            EXPECT_EQ(session.project().renamed_files.size(), 3u);
            return 0;
        });
        EXPECT_EQ(
            progress_scripts(),
            (std::vector<std::string>{
                R"(window.kesmoSpeechProgress?.({"at":1,"name":"One","request":"b1","total":3}))",
                R"(window.kesmoSpeechProgress?.({"at":2,"name":"Two","request":"b1","total":3}))",
                R"(window.kesmoSpeechProgress?.({"at":3,"name":"Banner","request":"b1","total":3}))"}));
    });
}

TEST_F(SpeechBatch, AProviderFailureCommitsTheRowsBeforeIt) {
    script(json::Array{azure_rule(audio_answer(tone), 2), azure_rule(quota_refusal())});
    drive(batch_manifest(), {}, [&] {
        const json::Value result = call("speech_batch", batch("b1", first_takes(5)));
        ASSERT_TRUE(result.find("editor")) << json::write_compact(result);
        EXPECT_EQ(*result.find("completed"), pairs({{11, 0}, {12, 0}}));
        const auto failure = read_speech_failure(result.find("error")->as_string());
        ASSERT_TRUE(failure) << json::write_compact(result);
        EXPECT_EQ(failure->speech, "voice_busy"); // Azure's 429
        EXPECT_EQ(syntheses(), 3u);
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Insert Speech"});
        EXPECT_EQ(audio_elements().size(), 2u);
    });
}

TEST_F(SpeechBatch, AFailingFirstRowCommitsNothing) {
    script(json::Array{azure_rule(quota_refusal())});
    drive(batch_manifest(), {}, [&] {
        const std::string before = manifest();
        const json::Value result = call("speech_batch", batch("b1", first_takes(2)));
        ASSERT_TRUE(result.find("editor")) << json::write_compact(result);
        EXPECT_EQ(*result.find("completed"), json::Value(json::Array{}));
        EXPECT_TRUE(result.find("error")->is_string());
        EXPECT_EQ(manifest(), before);
        EXPECT_TRUE(undo_labels().empty());
    });
}

TEST_F(SpeechBatch, AStopDuringTheSecondRowKeepsTheFirst) {
    script(json::Array{azure_rule(audio_answer(tone), 1),
                       azure_rule(json::Object{{"stall", "before_head"}})});
    drive(batch_manifest(), {}, [&] {
        auto running = start("speech_batch", batch("b1", first_takes(3)));
        ASSERT_TRUE(fakes->server.wait_for_stall());
        EXPECT_EQ(call("speech_stop", json::Object{{"requestId", "b1"}}), json::Value());
        const json::Value result = running.get();
        ASSERT_TRUE(result.find("editor")) << json::write_compact(result);
        EXPECT_EQ(*result.find("completed"), pairs({{11, 0}}));
        EXPECT_EQ(*result.find("error"), json::Value("Canceled"));
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Insert Speech"});
    });
}

TEST_F(SpeechBatch, AnEditDuringTheRunIsRefusedAndTheRepeatReusesTheAudio) {
    drive(batch_manifest(), {}, [&] {
        const std::string before = manifest();
        secrets->once_before_lookup([&] { set_playhead(40); });
        EXPECT_EQ(call("speech_batch", batch("b1", first_takes(2))),
                  rejected(project_changed_during_speech));
        EXPECT_EQ(syntheses(), 2u);
        EXPECT_EQ(manifest(), before);
        set_playhead(0);
        const json::Value result = call("speech_batch", batch("b2", first_takes(2)));
        EXPECT_EQ(*result.find("completed"), pairs({{11, 0}, {12, 0}}));
        EXPECT_EQ(syntheses(), 2u);
    });
}

TEST_F(SpeechBatch, RememberedTextsNeedNeitherCredentialsNorTheProvider) {
    drive(batch_manifest(), {}, [&] {
        json::Object preview{{"provider", "azure"}, {"scene", n(1)}, {"dialogId", "d1"},
                             {"requestId", "p1"},   {"time", n(0)},  {"info", ava("First words")},
                             {"preview", true}};
        ASSERT_TRUE(call("speech_audio", preview).find("mp3"));
        ASSERT_TRUE(secrets->inner.clear("KesmoStudio/tts/azure", "KesmoStudio/tts/azure"));
        const json::Value result = call("speech_batch", batch("b1", first_takes(1)));
        EXPECT_EQ(*result.find("completed"), pairs({{11, 0}})) << json::write_compact(result);
        EXPECT_TRUE(result.find("error")->is_null());
        EXPECT_EQ(syntheses(), 1u);
        // A text that is not remembered needs the account.
        const json::Value missing = call("speech_batch", batch("b2", first_takes(2)));
        EXPECT_EQ(*missing.find("completed"), pairs({{11, 0}}));
        EXPECT_EQ(read_speech_failure(missing.find("error")->as_string())->speech, "credentials");
    });
}

TEST_F(SpeechBatch, RowsWithSpeechAreRegenerated) {
    drive(batch_manifest(true), {}, [&] {
        const json::Value result =
            call("speech_batch", batch("b1", json::Array{take(11, "First words", "New words")}));
        EXPECT_EQ(*result.find("completed"), pairs({{11, 0}})) << json::write_compact(result);
        EXPECT_TRUE(result.find("error")->is_null());
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Regenerate Speech"});
        const auto audio = audio_elements();
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_EQ(audio[0].find("id")->as_integer(), 20);
    });
}

TEST_F(SpeechBatch, RunsThatCannotStartAreRefused) {
    drive(batch_manifest(), {}, [&] {
        const std::string before = manifest();
        json::Object other_provider = batch("x1", first_takes(1));
        json::Value info = ava("");
        info.as_object().set("provider", "sapi");
        other_provider.set("info", info);
        json::Object other_scene = batch("x3", first_takes(1));
        other_scene.set("scene", n(2));
        EXPECT_EQ(call("speech_stop", json::Object{{"requestId", "x6"}}), json::Value());
        struct Row {
            json::Object arguments;
            const char* message;
        };
        const Row rows[] = {
            {other_provider, "Invalid speech provider"},
            {batch("x2", json::Array{}), "No speech sources"},
            {other_scene, "Speech target has changed"},
            {batch("x4", json::Array{take(11, "First words", "A"), take(99, "Gone", "B")}),
             "The speech sources changed"},
            {batch("x5", json::Array{take(11, "Old words", "A")}),
             "The speech source text changed"},
            {batch("x6", first_takes(1)), "Canceled"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.message);
            EXPECT_EQ(call("speech_batch", row.arguments), rejected(row.message));
        }
        EXPECT_EQ(syntheses(), 0u);
        EXPECT_EQ(manifest(), before);
        EXPECT_TRUE(undo_labels().empty());
    });
}

} // namespace
} // namespace kesmo::app::speech

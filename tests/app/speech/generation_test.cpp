// `speech_audio` and `speech_stop` from a document window, against the fake
// providers: what reaches the provider, what is remembered for the dialog,
// and what lands in the document as one undo step.

#include <kesmo/app/pages/speech_generation.hpp>
#include <kesmo/project/storage/base64.hpp>

#include "app/speech/generation_support.hpp"

namespace kesmo::app::speech {
namespace {

using namespace testing;

// Scene 1 holds texts 11 and 12 and a plain audio element 21; timeline 1
// lasts 5000 ms.
std::string texts_manifest() {
    return R"({"document":{"docVersion":4,"width":200,"height":100,
      "layoutBreakpoints":{"responsiveMode":false},
      "resources":[{"id":4,"type":1,"name":"Music","fileNames":["music.mp3"]}],
      "scenes":[{"id":1,"name":"S","nextChildId":30,
        "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{}}],
        "children":[
          {"id":11,"type":4,"name":"One","text":{"html":"First words"}},
          {"id":12,"type":4,"name":"Two","text":{"html":"Second words"}},
          {"id":21,"type":1,"name":"Music","resourceId":4,"duration":900}],
        "timelines":{"timelines":[{"id":1,"duration":5000,
          "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}}],
      "acrossScenes":[{"id":0,"name":"Across","children":[]}]}})";
}

json::Object audio_request(std::string request, json::Value info, bool preview,
                           std::string dialog = "d1") {
    return json::Object{{"provider", "azure"},
                        {"scene", json::Value::integer(1)},
                        {"dialogId", std::move(dialog)},
                        {"requestId", std::move(request)},
                        {"time", json::Value::integer(0)},
                        {"info", std::move(info)},
                        {"preview", preview}};
}

json::Object with(json::Object object, std::string_view key, json::Value value) {
    object.set(key, std::move(value));
    return object;
}

class SpeechAudio : public SpeechDocument {};

TEST_F(SpeechAudio, APreviewThenInsertBillsOnceAndInsertsThePreviewedAudio) {
    drive(texts_manifest(), {}, [&] {
        const json::Value heard = call("speech_audio", audio_request("r1", ava("Hello"), true));
        ASSERT_TRUE(heard.find("mp3")) << json::write_compact(heard);
        EXPECT_EQ(heard.find("mp3")->as_string(), project::base64_encode(tone_bytes));
        const auto duration = heard.find("duration")->as_integer();
        ASSERT_TRUE(duration && *duration > 1400 && *duration < 1600);
        EXPECT_TRUE(undo_labels().empty());

        const json::Value state = call("speech_audio", audio_request("r2", ava("Hello"), false));
        ASSERT_TRUE(state.find("document")) << json::write_compact(state);
        EXPECT_EQ(syntheses(), 1u);
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Insert Speech"});
        const auto audio = audio_elements();
        ASSERT_EQ(audio.size(), 2u);
        const json::Value& added = audio[1];
        EXPECT_EQ(added.find("duration")->as_integer(), duration);
        const std::int64_t id = *added.find("id")->as_integer();
        const std::string file = "Hello.mp3";
        with_session([&](const Session& session) {
            const auto& files = session.project().renamed_files;
            EXPECT_TRUE(files.contains(file) && files.at(file) == tone_bytes);
            return 0;
        });
        // What a player plays lasts the element's duration.
        app::testing::write_file(home.root / "inserted.mp3", tone_bytes);
        EXPECT_NEAR(ffprobe_duration(home.root / "inserted.mp3") * 1000,
                    static_cast<double>(*duration), 1.0);

        // A preview of the element's own speech under another voice name
        // plays the saved audio.
        json::Value renamed = ava("Hello");
        renamed.as_object().set("voiceName", "Ava (renamed)");
        const json::Value saved =
            call("speech_audio", with(audio_request("r3", renamed, true, "d2"), "element",
                                      json::Value::integer(id)));
        ASSERT_TRUE(saved.find("mp3")) << json::write_compact(saved);
        EXPECT_EQ(saved.find("mp3")->as_string(), project::base64_encode(tone_bytes));
        EXPECT_EQ(saved.find("duration")->as_integer(), duration);
        EXPECT_EQ(syntheses(), 1u);
    });
}

// Speech audio 20 plays speech resource 5, made from "Old words".
std::string speech_manifest() {
    std::string text = texts_manifest();
    const std::string music = R"({"id":4,"type":1,"name":"Music","fileNames":["music.mp3"]})";
    text.replace(text.find(music), music.size(),
                 music + R"(,{"id":5,"type":1,"name":"Said","fileNames":["Said.mp3"],
                   "speech":{"provider":"azure","voiceId":"en-US-AvaNeural","voiceName":"Ava",
                             "speed":1,"text":"Old words"}})");
    const std::string plain = R"({"id":21,"type":1,"name":"Music","resourceId":4,"duration":900})";
    text.replace(text.find(plain), plain.size(),
                 plain + R"(,{"id":20,"type":1,"name":"Said","resourceId":5,"duration":700})");
    return text;
}

TEST_F(SpeechAudio, AnElementOrAResourceIsRegeneratedInOneStep) {
    drive(speech_manifest(), {{20, 0}}, [&] {
        const auto speech_of = [&](std::int64_t id) {
            const json::Value shown = document();
            for (const json::Value& entry : shown.find("resources")->as_array())
                if (entry.find("id")->as_integer() == id)
                    return *entry.find("speech")->find("text");
            return json::Value();
        };
        const json::Value element = call(
            "speech_audio", with(audio_request("r1", ava("New words"), false), "element", n(20)));
        ASSERT_TRUE(element.find("document")) << json::write_compact(element);
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Regenerate Speech"});
        EXPECT_EQ(speech_of(5), json::Value("New words"));

        const json::Value resource = call(
            "speech_audio", with(audio_request("r2", ava("Newer words"), false), "resource", n(5)));
        ASSERT_TRUE(resource.find("document")) << json::write_compact(resource);
        EXPECT_EQ(undo_labels(),
                  (std::vector<std::string>{"Regenerate Speech", "Regenerate Speech"}));
        EXPECT_EQ(speech_of(5), json::Value("Newer words"));
        EXPECT_EQ(syntheses(), 2u);
        const auto audio = audio_elements();
        ASSERT_EQ(audio.size(), 2u);
        EXPECT_EQ(audio[1].find("id")->as_integer(), 20);
        EXPECT_GT(audio[1].find("duration")->as_integer(), 1400);
    });
}

TEST_F(SpeechAudio, StaleOrMixedTargetsAreRefusedBeforeAnyRequest) {
    drive(texts_manifest(), {{11, 0}, {12, 0}}, [&] {
        const std::string before = manifest();
        json::Value eleven = ava("Hi");
        eleven.as_object().set("provider", "elevenlabs");
        struct Row {
            json::Object arguments;
            const char* message;
        };
        const Row rows[] = {
            {with(with(audio_request("a", ava("Hi"), false), "element", json::Value::integer(21)),
                  "resource", json::Value::integer(4)),
             "Choose one speech target"},
            {with(audio_request("b", ava("Hi"), false), "element", json::Value::integer(21)),
             "Speech target has changed"},
            {with(audio_request("c", ava("Hi"), true), "scene", json::Value::integer(2)),
             "Speech target has changed"},
            {with(audio_request("d", ava("Hi"), true), "time", json::Value::integer(5)),
             "Speech target has changed"},
            {with(audio_request("e", ava("Hi"), true), "element", json::Value::integer(21)),
             "Select a speech audio element"},
            {with(audio_request("f", ava("Hi"), false), "sample", true),
             "Invalid voice sample request"},
            {with(audio_request("g", eleven, true), "sample", true),
             "Invalid voice sample request"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.message);
            EXPECT_EQ(call("speech_audio", row.arguments), rejected(row.message));
        }
        EXPECT_EQ(syntheses(), 0u);
        EXPECT_EQ(manifest(), before);
        EXPECT_TRUE(undo_labels().empty());
        with_session([](const Session& session) {
            EXPECT_TRUE(session.speech_previews.empty());
            EXPECT_TRUE(session.project().renamed_files.empty());
            return 0;
        });
    });
}

TEST_F(SpeechAudio, StopsAndLaterRequestsCancel) {
    drive(texts_manifest(), {}, [&] {
        // A stop that arrives before its request.
        EXPECT_EQ(call("speech_stop", json::Object{{"requestId", "early"}}), json::Value());
        EXPECT_EQ(call("speech_audio", audio_request("early", ava("Hi"), true)),
                  rejected("Canceled"));
        EXPECT_EQ(call("speech_stop", json::Object{{"requestId", "s1"}}), json::Value());
        EXPECT_EQ(call("speech_stop", json::Object{{"requestId", "s2"}}), json::Value());
        with_session([](const Session& session) {
            EXPECT_EQ(session.speech_requests.stopped, "s2");
            return 0;
        });
        EXPECT_EQ(syntheses(), 0u);
        {
            std::promise<json::Value> answer;
            harness.platform.invoke(
                "editor-1", "speech_stop", R"({"document":"1","page":"old","requestId":"s3"})",
                [&](bool resolved, const json::Value& value) {
                    answer.set_value(resolved ? value : json::Object{{"rejected", value}});
                });
            EXPECT_EQ(answer.get_future().get(),
                      rejected("The editor belongs to another document or page load"));
        }

        // A later request ends the one waiting for the provider at once.
        script(json::Array{azure_rule(json::Object{{"stall", "before_head"}}, 1)});
        auto first = start("speech_audio", audio_request("r1", ava("One"), true));
        ASSERT_TRUE(fakes->server.wait_for_stall());
        auto second = start("speech_audio", audio_request("r2", ava("Two"), true));
        EXPECT_EQ(first.get(), rejected("Canceled"));
        EXPECT_TRUE(second.get().find("mp3"));
        // The stop of a running request ends it as well.
        script(json::Array{azure_rule(json::Object{{"stall", "before_head"}}, 1)});
        fakes->server.clear_log();
        auto third = start("speech_audio", audio_request("r3", ava("Three"), true));
        ASSERT_TRUE(fakes->server.wait_for_stall());
        EXPECT_EQ(call("speech_stop", json::Object{{"requestId", "r3"}}), json::Value());
        EXPECT_EQ(third.get(), rejected("Canceled"));
    });
}

TEST_F(SpeechAudio, AnEditDuringAPreviewFailsAndTheRepeatUsesTheAudioMade) {
    drive(texts_manifest(), {}, [&] {
        secrets->once_before_lookup([&] { set_playhead(40); });
        EXPECT_EQ(call("speech_audio", audio_request("r1", ava("Hello"), true)),
                  rejected(project_changed_during_speech));
        EXPECT_EQ(syntheses(), 1u);
        set_playhead(0);
        const json::Value again = call("speech_audio", audio_request("r2", ava("Hello"), true));
        ASSERT_TRUE(again.find("mp3")) << json::write_compact(again);
        EXPECT_EQ(syntheses(), 1u);
        // Another dialog's audio is not this one's.
        (void)call("speech_audio", audio_request("r3", ava("Hello"), true, "d2"));
        EXPECT_EQ(syntheses(), 2u);
        with_session([](const Session& session) {
            EXPECT_EQ(session.speech_previews.size(), 1u);
            EXPECT_EQ(session.speech_previews.front().dialog_id, "d2");
            return 0;
        });
    });
}

TEST_F(SpeechAudio, SamplesPlayUpToSixteenMebibytes) {
    const auto sample_rule = [](const char* path, long long count) {
        return rule(
            json::Object{{"host", "samples.example"}, {"path", path}},
            json::Object{{"headers", json::Object{{"Content-Type", "audio/mpeg"}}},
                         {"body_repeat", json::Object{{"text", "a"}, {"count", n(count)}}}});
    };
    script(json::Array{sample_rule("/exact.mp3", 16777216), sample_rule("/over.mp3", 16777217)});
    drive(texts_manifest(), {}, [&] {
        const auto sample_of = [&](const char* voice, const char* url) {
            with_session([&](Session& session) {
                session.voice_samples = {{"el-1", url}};
                return 0;
            });
            const json::Value info = json::Object{
                {"provider", "elevenlabs"}, {"voiceId", voice}, {"voiceName", "Rachel"},
                {"model", "eleven_v3"},     {"speed", n(1)},    {"text", "Hello"}};
            return call("speech_audio", with(with(audio_request(voice, info, true), "sample", true),
                                             "provider", "elevenlabs"));
        };
        const json::Value exact = sample_of("el-1", "https://samples.example/exact.mp3");
        ASSERT_TRUE(exact.find("mp3")) << json::write_compact(exact).substr(0, 200);
        EXPECT_EQ(exact.find("mp3")->as_string(),
                  project::base64_encode(std::string(16777216, 'a')));
        EXPECT_EQ(sample_of("el-1", "https://samples.example/over.mp3"),
                  rejected("The sample could not be played. Check the network connection, then "
                           "try again."));
        EXPECT_EQ(syntheses(), 0u);
        // A voice without a listed sample is spoken instead.
        EXPECT_EQ(sample_of("el-2", "https://samples.example/exact.mp3"),
                  json::Value(json::Object{{"mp3", project::base64_encode(tone_bytes)}}));
        EXPECT_EQ(syntheses(), 1u);
        // A sample changes nothing and is not remembered.
        with_session([](const Session& session) {
            EXPECT_TRUE(session.speech_previews.empty());
            return 0;
        });
    });
}

} // namespace
} // namespace kesmo::app::speech

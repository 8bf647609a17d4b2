/*
 * Drives speech synthesis for three providers against fake services and checks what was sent, what
 * was refused and how long the returned audio lasts. The fixture starts the fakes and makes the
 * MP3 files once for the suite; before each test it clears the request log and makes the
 * constant-rate file the answer again. Tests open a client, call synthesize, reduce the result to
 * one string and then read the log. The log and the answer are shared, so a test that counts
 * requests clears the log before each case. MP3 durations and XML escaping are also tested
 * directly, without a server.
 */
#include <cmath>
#include <limits>

#include <kesmo/app/speech/mp3_duration.hpp>
#include <kesmo/app/speech/synthesis.hpp>

#include "app/speech/speech_support.hpp"

namespace kesmo::app::speech {
namespace {

using namespace testing;

// An empty model or language leaves the choice to the code under test: the rows below expect
// eleven_v3 for ElevenLabs, neural for Polly, the voice's own language for Azure and no
// LanguageCode for Polly.
SpeechInfo info(std::string provider, std::string voice, std::string text, double speed = 1,
                std::string model = "", std::string language = "") {
    SpeechInfo made;
    made.provider = std::move(provider);
    made.voice_id = std::move(voice);
    // No expected request holds this name, so one that reached a service would break the exact
    // comparison of bodies.
    made.voice_name = "Shown name";
    made.language = std::move(language);
    made.model = std::move(model);
    made.speed = speed;
    made.text = std::move(text);
    return made;
}

// Tells ways of counting apart: astral(1500) is 1,500 characters, 3,000 UTF-16 units and 6,000
// bytes.
std::string astral(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "\xF0\x9F\x98\x80"; // one character, two UTF-16 units
    return text;
}

class Synthesis : public ::testing::Test {
protected:
    // The order matters: the folder lies inside the server's own, and the cut file is made from
    // the finished variable-rate one. That one takes its 3 seconds from the filter, 1 of noise and
    // 2 of padding, because make_mp3 ignores its seconds argument when a source is given.
    static void SetUpTestSuite() {
        fakes = new FakeProviders;
        folder = fakes->server.folder() / "mp3";
        fs::create_directories(folder);
        cbr = make_mp3(folder, "cbr.mp3", 3);
        // Noise, then silence: a bit rate that changes, which only the
        // Xing header or every frame tells.
        vbr = make_mp3(folder, "vbr.mp3", 3, 24000, "-q:a 4", "anoisesrc=d=1:a=0.5,apad=pad_dur=2");
        // Long enough for Azure's answer to count as cut off. At 8 kbit/s its 599 seconds take
        // only about 600 kB.
        long_azure = make_mp3(folder, "long.mp3", 599, 8000, "-b:a 8k");
        vbr_cut = folder / "vbr-cut.mp3";
        cut_xing_frame(vbr, vbr_cut);
    }
    static void TearDownTestSuite() {
        delete fakes;
        fakes = nullptr;
    }
    void SetUp() override {
        fakes->server.use_in_this_process();
        fakes->server.clear_log();
        // Needed before each test, because a test may leave another file as the answer.
        audio(cbr);
    }

    static void audio(const fs::path& file) {
        fakes->set_script(json::Object{{"audio", file.string()}});
    }
    static ProviderClient client(Provider provider) {
        const Credentials& account = provider == Provider::elevenlabs ? eleven_account
                                     : provider == Provider::azure    ? azure_account
                                                                      : polly_account;
        return *open_provider(provider, account);
    }
    // Folds success and failure into one string, so a single comparison covers both and a mismatch
    // prints the reason. Audio of 3.048 seconds gives "ok 3048".
    static std::string outcome(const Result<SynthesizedSpeech>& made) {
        return made ? "ok " + std::to_string(made->duration_ms) : made.error().message;
    }

    // The same file without the frame that carries its Xing header.
    static void cut_xing_frame(const fs::path& from, const fs::path& to) {
        const std::string bytes = read_bytes(from);
        std::size_t start = 0;
        // An ID3v2 tag has a 10-byte header whose last four bytes hold the size of the rest, 7
        // bits in each. Bytes 0, 0, 2, 1 mean 2 × 128 + 1 = 257, so the first frame starts at 267.
        if (bytes.starts_with("ID3"))
            start = 10 + ((bytes[6] & 0x7f) << 21 | (bytes[7] & 0x7f) << 14 |
                          (bytes[8] & 0x7f) << 7 | (bytes[9] & 0x7f));
        // MPEG-2 layer III at 24 kHz: 72 × bit rate / sample rate, plus padding.
        static constexpr int rates[] = {0,  8,  16, 24,  32,  40,  48, 56,
                                        64, 80, 96, 112, 128, 144, 160};
        // The third byte of a frame header holds the bit rate index in its upper four bits and the
        // padding flag in bit 1. Index 6 is 48 kbit/s, so the frame is 72 × 48000 / 24000 = 144
        // bytes, or 145 with padding.
        const auto header = static_cast<unsigned char>(bytes[start + 2]);
        const std::size_t length = 72 * rates[header >> 4] * 1000 / 24000 + ((header >> 1) & 1);
        // Both checks make sure that the frame about to go is the one with the header and not
        // sound. LAME writes "Info" instead of "Xing" into constant-rate files, so this helper
        // suits variable-rate ones. A failed ASSERT returns from the helper alone, and no file is
        // written.
        ASSERT_NE(bytes.find("Xing", start), std::string::npos);
        ASSERT_LT(bytes.find("Xing", start), start + length);
        std::ofstream(to, std::ios::binary)
            << bytes.substr(0, start) << bytes.substr(start + length);
    }

    // A pointer, so that the server starts in SetUpTestSuite and not while static objects are
    // being initialised.
    static FakeProviders* fakes;
    static fs::path folder, cbr, vbr, vbr_cut, long_azure;
};

FakeProviders* Synthesis::fakes = nullptr;
fs::path Synthesis::folder, Synthesis::cbr, Synthesis::vbr, Synthesis::vbr_cut,
    Synthesis::long_azure;

TEST_F(Synthesis, RequestsReachTheServicesAsTheyAskForThem) {
    struct Row {
        const char* name;
        Provider provider;
        SpeechInfo info;
        const char* target;
        const char* body;
    };
    // Bodies are compared as whole strings, so the order of members counts too. Speed takes a
    // different form for each service: 0.7 stays a number for ElevenLabs, 0.5 becomes -50.00% for
    // Azure and 2 becomes 200% for Polly. At speed 1 the prosody element is left out. A vertical
    // tab is escaped in JSON but turns into a space in SSML.
    const Row rows[] = {
        {"ElevenLabs v3 sends no voice settings", Provider::elevenlabs,
         info("elevenlabs", "voice/id", " Hello <b> & \v more ", 1),
         "/v1/text-to-speech/voice%2Fid?output_format=mp3_44100_128",
         "{\"model_id\":\"eleven_v3\",\"text\":\" Hello <b> & \\u000b more \"}"},
        {"ElevenLabs flash at 0.7", Provider::elevenlabs,
         info("elevenlabs", "abc", "Hi", 0.7, "eleven_flash_v2_5"),
         "/v1/text-to-speech/abc?output_format=mp3_44100_128",
         R"({"model_id":"eleven_flash_v2_5","text":"Hi","voice_settings":{"speed":0.7}})"},
        {"Azure at half speed, the language from the voice", Provider::azure,
         info("azure", "de-DE-KatjaNeural", "a < b & c\vd 'q' \"w\"", 0.5), "/cognitiveservices/v1",
         "<speak version='1.0' xmlns='http://www.w3.org/2001/10/synthesis' xml:lang='de-DE'>"
         "<voice name='de-DE-KatjaNeural'><prosody rate='-50.00%'>a &lt; b &amp; c d &apos;q&apos; "
         "&quot;w&quot;</prosody></voice></speak>"},
        {"Azure at speed 1 and a given language", Provider::azure,
         info("azure", "en-US-AvaNeural", "plain", 1, "", "en-GB"), "/cognitiveservices/v1",
         "<speak version='1.0' xmlns='http://www.w3.org/2001/10/synthesis' xml:lang='en-GB'>"
         "<voice name='en-US-AvaNeural'>plain</voice></speak>"},
        {"Polly at double speed", Provider::polly, info("polly", "Joanna", "x & y", 2),
         "/v1/speech",
         R"({"Engine":"neural","OutputFormat":"mp3","SampleRate":"24000","Text":"<speak><prosody rate=\"200%\">x &amp; y</prosody></speak>","TextType":"ssml","VoiceId":"Joanna"})"},
        {"Polly at speed 1 with engine and language", Provider::polly,
         info("polly", "Hans", "<ja>", 1, "standard", "de-DE"), "/v1/speech",
         R"({"Engine":"standard","LanguageCode":"de-DE","OutputFormat":"mp3","SampleRate":"24000","Text":"<speak>&lt;ja&gt;</speak>","TextType":"ssml","VoiceId":"Hans"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakes->server.clear_log();
        // The 3 seconds of tone come back as 127 frames of 576 samples, 24 ms each at 24 kHz: 3048
        // ms, two frames more than the tone fills.
        EXPECT_EQ(outcome(synthesize(client(row.provider), row.info)), "ok 3048");
        const auto logged = fakes->server.requests();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(ScriptedServer::text_of(logged[0], "method"), "POST");
        EXPECT_EQ(ScriptedServer::text_of(logged[0], "target"), row.target);
        EXPECT_EQ(ScriptedServer::text_of(logged[0], "body"), row.body);
    }
    // The result is dropped because just the request matters here. If nothing was sent, at(0)
    // throws and the test fails.
    const auto headers = [](Provider provider, const SpeechInfo& asked) {
        fakes->server.clear_log();
        (void)synthesize(client(provider), asked);
        return fakes->server.requests().at(0);
    };
    const auto eleven = headers(Provider::elevenlabs, info("elevenlabs", "v", "t"));
    EXPECT_EQ(ScriptedServer::header_of(eleven, "accept"), "audio/mpeg");
    EXPECT_EQ(ScriptedServer::header_of(eleven, "content-type"), "application/json");
    const auto azure = headers(Provider::azure, info("azure", "v", "t"));
    EXPECT_EQ(ScriptedServer::header_of(azure, "content-type"), "application/ssml+xml");
    EXPECT_EQ(ScriptedServer::header_of(azure, "x-microsoft-outputformat"),
              "audio-24khz-96kbitrate-mono-mp3");
    // The host comes from the region of the account, not from the speech.
    EXPECT_EQ(ScriptedServer::text_of(azure, "sni"), "westeurope.tts.speech.microsoft.com");
}

TEST_F(Synthesis, RequestsOutsideTheLimitsAreRefusedBeforeAnythingIsSent) {
    // Comparisons with NaN are false, so a plain "below the minimum or above the maximum" test
    // would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        Provider provider;
        SpeechInfo info;
        const char* failure_class; // or nullptr: accepted
    };
    // Several rows sit just past a limit whose edge is accepted elsewhere: 0.69 here against 0.7
    // above, 5,001 characters against 5,000. Polly counts UTF-16 units: 1,500 astral characters
    // and one letter make 3,001 units, though just 1,501 characters.
    const Row rows[] = {
        {"v3 speaks at speed 1 only", Provider::elevenlabs, info("elevenlabs", "v", "t", 1.1),
         "other"},
        {"flash below 0.7", Provider::elevenlabs,
         info("elevenlabs", "v", "t", 0.69, "eleven_flash_v2_5"), "other"},
        {"5,001 characters on v3", Provider::elevenlabs,
         info("elevenlabs", "v", std::string(5001, 'a')), "too_long"},
        {"an unknown ElevenLabs model", Provider::elevenlabs,
         info("elevenlabs", "v", "t", 1, "eleven_turbo"), "voice_unavailable"},
        {"another provider's speech", Provider::azure, info("polly", "v", "t"), "other"},
        {"a voice of spaces", Provider::azure, info("azure", "  ", "t"), "other"},
        {"a text of white space", Provider::azure, info("azure", "v", " \n\t "), "other"},
        {"a speed that is no number", Provider::azure, info("azure", "v", "t", nan), "other"},
        {"Azure above 2", Provider::azure, info("azure", "v", "t", 2.01), "other"},
        {"Polly at 3,001 units", Provider::polly, info("polly", "v", astral(1500) + "a"),
         "too_long"},
        {"Polly below 0.2", Provider::polly, info("polly", "v", "t", 0.19), "other"},
        {"2,500 astral characters on v3", Provider::elevenlabs,
         info("elevenlabs", "v", astral(2500)), nullptr},
        {"spaces around do not count", Provider::elevenlabs,
         info("elevenlabs", "v", "  " + std::string(5000, 'a') + "  "), nullptr},
        {"5,001 characters on flash", Provider::elevenlabs,
         info("elevenlabs", "v", std::string(5001, 'a'), 1.2, "eleven_flash_v2_5"), nullptr},
        {"Azure has no text limit", Provider::azure, info("azure", "v", std::string(50000, 'a')),
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakes->server.clear_log();
        // The check runs alone and again through synthesize; both must give the same message.
        const auto checked = check_synthesis_request(row.provider, row.info);
        const auto made = synthesize(client(row.provider), row.info);
        if (row.failure_class == nullptr) {
            EXPECT_TRUE(checked);
            EXPECT_EQ(outcome(made), "ok 3048");
            continue;
        }
        const std::string failure = speech_failure(row.provider, row.failure_class, "", 0);
        EXPECT_EQ(checked ? "accepted" : checked.error().message, failure);
        EXPECT_EQ(outcome(made), failure);
        // Holds only because the log was cleared for this row; accepted rows leave a request
        // behind.
        EXPECT_TRUE(fakes->server.requests().empty());
    }
}

TEST_F(Synthesis, DurationsCountEveryFrameAsFfprobeDoes) {
    for (const fs::path& file : {cbr, vbr}) {
        SCOPED_TRACE(file.filename().string());
        const auto duration = mp3_duration(read_bytes(file));
        ASSERT_TRUE(duration);
        EXPECT_NEAR(std::chrono::duration<double>(*duration).count(), ffprobe_duration(file),
                    0.001);
    }
    // Without its Xing frame a VBR file keeps its frames' duration, which
    // ffprobe can then only guess.
    const auto cut = mp3_duration(read_bytes(vbr_cut));
    ASSERT_TRUE(cut);
    // Measured against the uncut file, whose own duration passed the same check above. Counting
    // the Xing frame as sound would put the two 24 ms apart, far beyond the 1 ms allowed.
    EXPECT_NEAR(std::chrono::duration<double>(*cut).count(), ffprobe_duration(vbr), 0.001);
    // Proves that the cut file is a real test: a duration estimated from the bit rate would be off
    // by more than half a second.
    EXPECT_GT(std::abs(ffprobe_duration(vbr_cut) - ffprobe_duration(vbr)), 0.5);

    // Input without MP3 frames, the empty string included, must give no duration rather than a
    // duration of zero.
    for (const std::string& not_mp3 :
         {std::string(), std::string("{\"detail\":\"not audio\"}"), std::string(4096, '\0'),
          std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, 'x')}) {
        EXPECT_FALSE(mp3_duration(not_mp3));
    }
}

TEST_F(Synthesis, AnswersMustBeUsableAudio) {
    audio(long_azure);
    EXPECT_EQ(outcome(synthesize(client(Provider::azure), info("azure", "v", "t"))),
              R"({"detail":"","provider":"azure","speech":"truncated","status":0})");
    // The same file passes for the other two providers, so the cut-off rule is Azure's alone. The
    // milliseconds stay open, since whole frames of 72 ms run past 599 seconds.
    const std::string accepted =
        outcome(synthesize(client(Provider::polly), info("polly", "v", "t")));
    EXPECT_TRUE(accepted.starts_with("ok 599")) << accepted;
    EXPECT_EQ(outcome(synthesize(client(Provider::elevenlabs), info("elevenlabs", "v", "t"))),
              accepted);

    // The answer must be refused for its content, whatever the file is called.
    const fs::path text = folder / "not.mp3";
    std::ofstream(text, std::ios::binary) << "this is no audio at all, only words";
    audio(text);
    EXPECT_EQ(
        outcome(synthesize(client(Provider::polly), info("polly", "v", "t"))),
        R"({"detail":"The answer could not be read as audio.","provider":"polly","speech":"not_audio","status":0})");
}

// Each "&" is escaped without looking at what follows, so "&amp;" becomes "&amp;amp;". Tab, line
// feed and carriage return stay, while the other control characters here, which XML 1.0 cannot
// hold, become spaces. The letter after \x01 must not be a hexadecimal digit, or it would join the
// escape.
TEST(SsmlText, EscapesMarkupAndControlCharacters) {
    EXPECT_EQ(escape_xml_text("a&b<c>d\"e'f\tg\nh\ri\vj\fk\x01l &amp;"),
              "a&amp;b&lt;c&gt;d&quot;e&apos;f\tg\nh\ri j k l &amp;amp;");
}

} // namespace
} // namespace kesmo::app::speech

#include <atomic>
#include <future>
#include <thread>

#include <kesmo/app/speech/answers.hpp>

#include "app/speech/speech_support.hpp"

namespace kesmo::app::speech {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class ProviderAnswers : public ::testing::Test {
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

    static ProviderClient client(Provider provider, ProviderSettings settings = {}) {
        const Credentials& account = provider == Provider::elevenlabs ? eleven_account
                                     : provider == Provider::azure    ? azure_account
                                                                      : polly_account;
        return *open_provider(provider, account, settings);
    }

    // The answer to a GET of the path, which the script answers.
    static Result<ProviderAnswer> exchange(const ProviderClient& opened, const std::string& path,
                                           Expect expect) {
        const http::Request request = *authorized_request(opened, "GET", path);
        return receive_answer(opened, request, expect);
    }

    static std::string failure_of(const Result<ProviderAnswer>& answer) {
        return answer ? "accepted: " + answer->bytes : answer.error().message;
    }

    static FakeProviders* fakes;
};

FakeProviders* ProviderAnswers::fakes = nullptr;

json::Value json_answer(long status, json::Value body, json::Object headers = {}) {
    headers.set("Content-Type", "application/json");
    return json::Object{{"status", n(status)},
                        {"headers", std::move(headers)},
                        {"body", json::write_compact(body)}};
}

json::Value text_answer(long status, std::string body, std::string type = "text/plain") {
    return json::Object{{"status", n(status)},
                        {"headers", json::Object{{"Content-Type", type}}},
                        {"body", std::move(body)}};
}

TEST_F(ProviderAnswers, EachServiceRefusesInItsOwnShape) {
    const std::string html = "<!DOCTYPE html><html><body>Bad Request</body></html>";
    fakes->set_script(json::Object{
        {"rules",
         json::Array{
             rule(json::Object{{"path", "/422"}},
                  json_answer(422,
                              json::Object{{"detail",
                                            json::Array{json::Object{{"msg", "Field required"}},
                                                        json::Object{{"msg", ""}},
                                                        json::Object{{"msg", "Text is empty"}}}}})),
             rule(json::Object{{"path", "/typed"}},
                  json_answer(400,
                              json::Object{{"message", "Maximum text length has been exceeded"}},
                              {{"x-amzn-ErrorType",
                                "TextLengthExceededException:http://internal.amazon.com/coral/"}})),
             rule(json::Object{{"path", "/expired"}},
                  json_answer(403,
                              json::Object{{"message",
                                            "SIGNATURE EXPIRED: 20240101T000000Z is now earlier"}},
                              {{"x-amzn-ErrorType", "AccessDeniedException"}})),
             rule(json::Object{{"path", "/typed-in-body"}},
                  json_answer(
                      400,
                      json::Object{{"__type", "com.amazon.coral.validate#ThrottlingException:x"}})),
             rule(json::Object{{"path", "/429"}}, text_answer(429, "Too many requests")),
             rule(json::Object{{"path", "/too-long"}},
                  text_answer(400, "  The text is too long for synthesis.  ")),
             rule(json::Object{{"path", "/html"}}, text_answer(400, html, "text/html")),
             rule(json::Object{{"path", "/501"}}, text_answer(501, "")),
             rule(json::Object{{"path", "/503"}}, text_answer(503, "")),
             rule(
                 json::Object{{"path", "/moved"}},
                 json::Object{{"status", n(302)}, {"headers", json::Object{{"Location", "/501"}}}}),
         }}});
    struct Row {
        const char* name;
        Provider provider;
        const char* path;
        const char* failure;
    };
    const Row rows[] = {
        {"ElevenLabs 401 names its code in a detail object", Provider::elevenlabs, "/v2/voices",
         R"({"detail":"Invalid API key","provider":"elevenlabs","speech":"credentials","status":401})"},
        {"ElevenLabs 422 joins the messages of its list", Provider::elevenlabs, "/422",
         R"({"detail":"Field required Text is empty","provider":"elevenlabs","speech":"other","status":422})"},
        {"Polly's type before its location", Provider::polly, "/typed",
         R"({"detail":"Maximum text length has been exceeded","provider":"polly","speech":"too_long","status":400})"},
        {"a Polly signature that expired is the clock", Provider::polly, "/expired",
         R"({"detail":"SIGNATURE EXPIRED: 20240101T000000Z is now earlier","provider":"polly","speech":"clock","status":403})"},
        {"Polly's type from the JSON body", Provider::polly, "/typed-in-body",
         R"({"detail":"ThrottlingException","provider":"polly","speech":"quota","status":400})"},
        {"Azure 429 has no capacity", Provider::azure, "/429",
         R"({"detail":"Too many requests","provider":"azure","speech":"voice_busy","status":429})"},
        {"Azure 400 about a long text", Provider::azure, "/too-long",
         R"({"detail":"The text is too long for synthesis.","provider":"azure","speech":"too_long","status":400})"},
        {"Azure 400 with an HTML page", Provider::azure, "/html",
         R"({"detail":"","provider":"azure","speech":"other","status":400})"},
        {"501", Provider::azure, "/501",
         R"({"detail":"","provider":"azure","speech":"other","status":501})"},
        {"503", Provider::azure, "/503",
         R"({"detail":"","provider":"azure","speech":"service_unavailable","status":503})"},
        {"a redirect is the answer, never followed", Provider::azure, "/moved",
         R"({"detail":"","provider":"azure","speech":"other","status":302})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ProviderClient opened =
            row.path == std::string("/v2/voices")
                ? *open_provider(row.provider, Credentials{"wrong", "", ""})
                : client(row.provider);
        fakes->server.clear_log();
        EXPECT_EQ(failure_of(exchange(opened, row.path, Expect::other)), row.failure);
        EXPECT_EQ(fakes->server.requests().size(), 1u);
    }
}

TEST_F(ProviderAnswers, SamplesFollowNineHttpsRedirectsAtMost) {
    json::Array rules;
    for (int i = 0; i < 12; ++i)
        rules.push_back(rule(
            json::Object{{"path", "/s" + std::to_string(i)}},
            json::Object{{"status", n(302)},
                         {"headers", json::Object{{"Location", "/s" + std::to_string(i + 1)}}}}));
    rules.push_back(
        rule(json::Object{{"path", "/plain"}},
             json::Object{{"status", n(301)},
                          {"headers", json::Object{{"Location", "http://samples.example/s12"}}}}));
    rules.push_back(rule(json::Object{{"path", "/s12"}}, text_answer(200, "sample", "audio/mpeg")));
    fakes->set_script(json::Object{{"rules", std::move(rules)}});
    const ProviderClient opened = client(Provider::elevenlabs);
    struct Collected final : http::Receiver {
        long status = 0;
        Next head(const http::Head& head) override {
            status = head.status;
            return Next::more;
        }
        Next body(std::string_view) override { return Next::more; }
    };
    for (const auto& [path, status] :
         {std::pair{"/s3", 200L}, std::pair{"/s2", 302L}, std::pair{"/plain", 301L}}) {
        SCOPED_TRACE(path);
        http::Request request;
        request.url = std::string("https://samples.example") + path;
        Collected answer;
        ASSERT_TRUE(opened.sample_client->send(request, answer));
        EXPECT_EQ(answer.status, status);
    }
}

TEST_F(ProviderAnswers, ARefusedKeyIsCredentialsWithItsStatus) {
    // The record the pages read, member for member.
    const ProviderClient refused =
        *open_provider(Provider::azure, Credentials{"wrong", "", "westeurope"});
    EXPECT_EQ(failure_of(exchange(refused, "/cognitiveservices/voices/list", Expect::other)),
              R"({"detail":"","provider":"azure","speech":"credentials","status":401})");
    const ProviderClient unsigned_key = *open_provider(
        Provider::polly, Credentials{polly_account.key, "not the secret", "us-east-1"});
    const auto polly =
        read_speech_failure(failure_of(exchange(unsigned_key, "/v1/voices", Expect::other)));
    ASSERT_TRUE(polly);
    EXPECT_EQ(polly->speech, "credentials");
    EXPECT_EQ(polly->status, 403);
}

TEST_F(ProviderAnswers, AudioIsAcceptedByItsContentTypeOnly) {
    fakes->set_script(json::Object{
        {"rules",
         json::Array{
             rule(json::Object{{"path", "/json"}},
                  json_answer(200, json::Object{{"error", "quota reached, try later"}})),
             rule(json::Object{{"path", "/capitals"}}, text_answer(200, "ID3 bytes", "AUDIO/MPEG")),
             rule(json::Object{{"path", "/short-type"}}, text_answer(200, "bytes", "audio")),
         }}});
    ProviderSettings settings;
    settings.limits.refused = 20;
    // A refused answer is read up to its limit, which cuts Azure's detail.
    EXPECT_EQ(
        failure_of(exchange(client(Provider::azure, settings), "/json", Expect::audio)),
        R"({"detail":"{\"error\":\"quota reac","provider":"azure","speech":"not_audio","status":200})");
    EXPECT_EQ(failure_of(exchange(client(Provider::elevenlabs), "/capitals", Expect::audio)),
              "accepted: ID3 bytes");
    EXPECT_EQ(failure_of(exchange(client(Provider::elevenlabs), "/short-type", Expect::audio)),
              R"({"detail":"","provider":"elevenlabs","speech":"not_audio","status":200})");
    // Without audio expected, any success is the answer.
    EXPECT_EQ(failure_of(exchange(client(Provider::azure), "/json", Expect::other)),
              R"(accepted: {"error":"quota reached, try later"})");
}

TEST_F(ProviderAnswers, AcceptedAnswersAreHeldToTheirLimits) {
    auto repeated = [](int count, bool chunked, std::string type) {
        return json::Object{{"headers", json::Object{{"Content-Type", std::move(type)}}},
                            {"body_repeat", json::Object{{"text", "x"}, {"count", n(count)}}},
                            {"chunked", chunked}};
    };
    fakes->set_script(json::Object{
        {"rules",
         json::Array{
             rule(json::Object{{"path", "/list-over"}}, repeated(1025, true, "application/json")),
             rule(json::Object{{"path", "/audio-over"}}, repeated(2049, false, "audio/mpeg")),
             rule(json::Object{{"path", "/audio-fits"}}, repeated(2048, true, "audio/mpeg")),
         }}});
    ProviderSettings settings;
    settings.limits.other = 1024;
    settings.limits.audio = 2048;
    const ProviderClient limited = client(Provider::polly, settings);
    EXPECT_EQ(
        failure_of(exchange(limited, "/list-over", Expect::other)),
        R"({"detail":"The answer is not a voice list.","provider":"polly","speech":"other","status":200})");
    EXPECT_EQ(
        failure_of(exchange(limited, "/audio-over", Expect::audio)),
        R"({"detail":"The answer is too large.","provider":"polly","speech":"other","status":200})");
    EXPECT_EQ(exchange(limited, "/audio-fits", Expect::audio)->bytes.size(), 2048u);
}

TEST_F(ProviderAnswers, BrokenExchangesAreNetworkOrTimeout) {
    fakes->set_script(json::Object{
        {"rules",
         json::Array{
             rule(json::Object{{"path", "/cut"}},
                  json::Object{{"headers", json::Object{{"Content-Type", "audio/mpeg"}}},
                               {"body", "0123456789"},
                               {"cut_after", n(4)}}),
             rule(json::Object{{"path", "/silent"}}, json::Object{{"stall", "before_head"}}),
             rule(json::Object{{"path", "/halting"}},
                  json::Object{{"status", n(200)},
                               {"headers", json::Object{{"Content-Type", "audio/mpeg"}}},
                               {"body", "0123456789"},
                               {"stall", n(3)}}),
         }}});
    const auto cut =
        read_speech_failure(failure_of(exchange(client(Provider::azure), "/cut", Expect::audio)));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->speech, "network");
    EXPECT_EQ(cut->status, 200);

    for (const auto& [path, status] : {std::pair{"/silent", 0}, std::pair{"/halting", 200}}) {
        SCOPED_TRACE(path);
        fakes->server.clear_log();
        // Once the server stalls, every reading of the clock is 120 s after the last, so
        // bytes read late cannot restart the idle time for good.
        std::atomic<bool> stalled{false};
        std::atomic<long long> now{0};
        std::atomic<int> readings{0};
        ProviderSettings settings;
        settings.clock = [&] {
            const long long step = stalled ? std::chrono::nanoseconds(120s).count() : 0;
            const auto read = std::chrono::nanoseconds(now += step);
            ++readings;
            readings.notify_all();
            return read;
        };
        const ProviderClient timed = client(Provider::azure, settings);
        auto answer =
            std::async(std::launch::async, [&] { return exchange(timed, path, Expect::audio); });
        ASSERT_TRUE(fakes->server.wait_for_stall());
        // Two readings after the stall span a whole turn of the transfer, which reads
        // what the server sent before it stalled, so its head is not timed as missing.
        // On a loaded machine both can come from progress turns before the transfer's
        // thread reads its socket at all: it gets a moment to do so first.
        std::this_thread::sleep_for(100ms);
        const int before = readings;
        for (int seen = readings; seen < before + 2; seen = readings)
            readings.wait(seen);
        stalled = true;
        const auto failure = read_speech_failure(failure_of(answer.get()));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->speech, "timeout");
        EXPECT_EQ(failure->status, status);
    }

    // A key that is no header value is never sent.
    fakes->server.clear_log();
    const ProviderClient broken_key =
        *open_provider(Provider::elevenlabs, Credentials{"key\r\nX-Other: 1", "", ""});
    const auto sent =
        read_speech_failure(failure_of(exchange(broken_key, "/v2/voices", Expect::other)));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->speech, "network");
    EXPECT_EQ(sent->status, 0);
    EXPECT_TRUE(fakes->server.requests().empty());

    ::setenv("KESMO_TEST_CONNECT_TO", "::127.0.0.1:1", 1);
    EXPECT_EQ(
        failure_of(exchange(client(Provider::polly), "/v1/voices", Expect::other)),
        R"({"detail":"Connection refused","provider":"polly","speech":"network","status":0})");
}

TEST(ProviderAnswerClasses, FollowTheStatusWhereTheServiceSaysNothing) {
    struct Row {
        long status;
        const char* failure_class;
    };
    for (const Row row : {Row{401, "credentials"},
                          {402, "quota"},
                          {429, "quota"},
                          {403, "permission"},
                          {404, "voice_unavailable"},
                          {413, "too_long"},
                          {500, "service_unavailable"},
                          {501, "other"},
                          {502, "service_unavailable"},
                          {504, "service_unavailable"},
                          {204, "not_audio"},
                          {418, "other"}}) {
        SCOPED_TRACE(row.status);
        EXPECT_EQ(status_failure_class(row.status), row.failure_class);
        // A body that is no JSON never fails the classification.
        EXPECT_EQ(read_speech_failure(classify_refusal(Provider::elevenlabs,
                                                       static_cast<std::uint16_t>(row.status), "",
                                                       "not json")
                                          .message)
                      ->speech,
                  row.failure_class);
    }
    // Azure's detail is dropped past 500 UTF-16 units.
    EXPECT_EQ(read_speech_failure(
                  classify_refusal(Provider::azure, 500, "", std::string(501, 'x')).message)
                  ->detail,
              "");
    EXPECT_EQ(read_speech_failure(
                  classify_refusal(Provider::azure, 500, "", std::string(500, 'x')).message)
                  ->detail.size(),
              500u);
}

} // namespace
} // namespace kesmo::app::speech

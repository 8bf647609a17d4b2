// Speech providers against the fake services over TLS, on loopback.
//
// BM_PollySynthesis200 runs 200 signed Polly synthesis exchanges of a
// 256 KiB MP3 through one opened provider (request, answer, MP3 duration);
// "vs_curl" is its time over that of the curl program sending the same 200
// prepared requests from one configuration file in the same run.
//
// BM_CachedVoicesHit asks the voice cache for a list of 300 voices it
// holds; "vs_sha256" is its time over one SHA-256 of the credentials,
// measured in the same run.

#include <chrono>
#include <cstdlib>
#include <fstream>

#include <benchmark/benchmark.h>

#include <kesmo/app/speech/synthesis.hpp>
#include <kesmo/app/speech/voices.hpp>
#include <kesmo/http/url.hpp>
#include <kesmo/project/storage/digest.hpp>

#include "command_seconds.hpp"
#include "http/scripted_server.hpp"

namespace {

using namespace kesmo;
using namespace kesmo::app::speech;
namespace fs = std::filesystem;

const Credentials polly{"AKIDBENCHPOLLY01", "bench-secret/key+1", "us-east-1"};

kesmo::testing::ScriptedServer& fakes() {
    static kesmo::testing::ScriptedServer server(
        KESMO_SOURCE_DIR "/tests/app/speech/fake_providers.py", {"polly.us-east-1.amazonaws.com"});
    static const bool ready = [] {
        const fs::path mp3 = server.folder() / "256k.mp3";
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i "
                                    "anoisesrc=d=16.384:a=0.3 -ar 44100 -ac 1 -c:a libmp3lame "
                                    "-b:a 128k '" +
                                    mp3.string() + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
        server.set_script(json::Object{
            {"accounts", json::Object{{"polly", json::Object{{polly.key, polly.secret}}}}},
            {"audio", mp3.string()}});
        server.use_in_this_process();
        return true;
    }();
    (void)ready;
    return server;
}

SpeechInfo speech_info() {
    SpeechInfo info;
    info.provider = "polly";
    info.voice_id = "Joanna";
    info.voice_name = "Joanna";
    info.speed = 1;
    info.text = "The quick brown fox jumps over the lazy dog.";
    return info;
}

// curl sending the same requests, prepared now and signed now.
double curl_seconds(const ProviderClient& client, int count) {
    const fs::path folder = fakes().folder();
    std::ofstream config(folder / "curl.config");
    for (int i = 0; i < count; ++i) {
        const http::Request request = *synthesis_request(client, speech_info());
        const fs::path body = folder / ("body" + std::to_string(i));
        std::ofstream(body, std::ios::binary) << *request.body;
        config << "url = \"" << request.url << "\"\n";
        for (const http::Header& header : request.headers)
            config << "header = \"" << header.name << ": " << header.value << "\"\n";
        // Options hold for their own section of the file only.
        config << "data-binary = \"@" << body.string() << "\"\noutput = \"/dev/null\"\n"
               << "cacert = \"" << fakes().ca_file().string() << "\"\nconnect-to = \""
               << fakes().connect_to() << "\"\nfail\n";
        if (i + 1 < count)
            config << "next\n";
    }
    config.close();
    return app::bench::seconds_of("curl -s -K '" + (folder / "curl.config").string() + "'");
}

void BM_PollySynthesis200(benchmark::State& state) {
    fakes();
    const ProviderClient client = *open_provider(Provider::polly, polly);
    double ours = 0;
    double curl = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) {
            auto made = synthesize(client, speech_info());
            if (!made || made->mp3.size() < 200000) {
                state.SkipWithError(made ? "the audio is too short" : made.error().message.c_str());
                return;
            }
            benchmark::DoNotOptimize(made);
        }
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        curl += curl_seconds(client, 200);
        state.ResumeTiming();
    }
    state.counters["curl_ms"] = curl * 1000 / static_cast<double>(state.iterations());
    state.counters["vs_curl"] = ours / curl;
}
BENCHMARK(BM_PollySynthesis200)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One digest of the credentials, in seconds: the baseline timed beside each
// cache hit.
double sha256_seconds() {
    const auto start = std::chrono::steady_clock::now();
    auto digest = credentials_digest(polly);
    benchmark::DoNotOptimize(digest);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CachedVoicesHit(benchmark::State& state) {
    VoiceCache cache;
    std::vector<Voice> voices;
    for (int i = 0; i < 300; ++i)
        voices.push_back(Voice{"voice-" + std::to_string(i),
                               "Voice " + std::to_string(i),
                               "en-US",
                               "female",
                               {"en-GB", "de-DE"},
                               {"neural", "standard"},
                               std::nullopt,
                               150});
    (void)cache.with([&](auto& entries) {
        entries[Provider::polly] = CachedVoices{credentials_digest(polly), voices};
    });
    double baseline = 0, spent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto found = cached_provider_voices(cache, Provider::polly, polly, ProviderSettings{});
        benchmark::DoNotOptimize(found);
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        baseline += sha256_seconds();
    }
    state.counters["vs_sha256"] = baseline > 0 ? spent / baseline : 0;
}
BENCHMARK(BM_CachedVoicesHit);

} // namespace

BENCHMARK_MAIN();

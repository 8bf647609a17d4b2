#pragma once

// What the speech tests share: the fake providers with the accounts they
// accept, MP3 files made by ffmpeg, and the durations ffprobe reads.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/app/speech/provider.hpp>
#include <kesmo/json/json.hpp>

#include "../../support/command_output.hpp"
#include "http/scripted_server.hpp"

namespace kesmo::app::speech::testing {

namespace fs = std::filesystem;
using kesmo::testing::ScriptedServer;

// The accounts the fake services accept. No answer or log line of the
// program may ever hold these texts.
inline const Credentials eleven_account{"el-test-key-7f3a", "", ""};
inline const Credentials azure_account{"az-test-key-91c2", "", "westeurope"};
inline const Credentials polly_account{"AKIDTESTPOLLY01", "polly-test-secret/5b8e+x", "us-east-1"};

inline std::vector<std::string> secrets() {
    return {eleven_account.key, azure_account.key, polly_account.secret};
}

inline json::Value n(long long value) {
    return json::Value::integer(value);
}

inline std::string read_bytes(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (file == nullptr)
        return bytes;
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, count);
    std::fclose(file);
    return bytes;
}

using kesmo::testing::command_output;

// An MP3 made with libmp3lame from a tone (or another lavfi source).
inline fs::path make_mp3(const fs::path& folder, const std::string& name, double seconds,
                         int rate = 24000, const std::string& rate_option = "-b:a 48k",
                         std::string source = {}) {
    const fs::path file = folder / name;
    if (source.empty())
        source = "sine=frequency=440:duration=" + std::to_string(seconds);
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i '" + source + "' -ar " +
                                std::to_string(rate) + " -ac 1 -c:a libmp3lame " + rate_option +
                                " '" + file.string() + "'";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "ffmpeg failed: " << command;
    return file;
}

// ffprobe's duration of a file, in seconds.
inline double ffprobe_duration(const fs::path& file) {
    return std::stod(command_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                    file.string() + "'"));
}

inline json::Value accounts() {
    return json::Object{
        {"elevenlabs", json::Array{eleven_account.key}},
        {"azure", json::Array{azure_account.key}},
        {"polly", json::Object{{polly_account.key, polly_account.secret}}},
    };
}

// The fake providers for a whole suite; each test sets its own script.
class FakeProviders {
public:
    FakeProviders()
        : server(KESMO_SOURCE_DIR "/tests/app/speech/fake_providers.py",
                 {"api.elevenlabs.io", "westeurope.tts.speech.microsoft.com",
                  "eastus.tts.speech.microsoft.com", "polly.us-east-1.amazonaws.com",
                  "polly.eu-west-1.amazonaws.com", "samples.example"}) {}

    // The script's own members beside the accounts, the audio and the voices.
    void set_script(json::Object script) const {
        if (!script.contains("accounts"))
            script.set("accounts", accounts());
        server.set_script(std::move(script));
    }

    ScriptedServer server;
};

inline json::Value rule(json::Value match, json::Value respond) {
    match.as_object().set("respond", std::move(respond));
    return match;
}

} // namespace kesmo::app::speech::testing

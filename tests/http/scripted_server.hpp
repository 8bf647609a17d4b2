#pragma once

// A scripted HTTPS server (scripted_server.py, or a program built on it)
// run as a child process with certificates of the test's own: the tests
// write its script, read its request log and wait on it, never on time.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/json/json.hpp>

#include "../support/eventually.hpp"

extern char** environ;

namespace kesmo::testing {

namespace fs = std::filesystem;

class ScriptedServer {
public:
    // `program` is a Python script taking --cert, --key and --state; the
    // certificate names `hosts`.
    ScriptedServer(const fs::path& program, const std::vector<std::string>& hosts,
                   const std::vector<std::string>& extra_arguments = {}) {
        std::string pattern = (fs::temp_directory_path() / "kesmo-https-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
        std::vector<std::string> make{
            "/bin/sh", KESMO_SOURCE_DIR "/tests/http/make_test_certificates.sh", m_folder.string()};
        make.insert(make.end(), hosts.begin(), hosts.end());
        if (run_and_wait(make) != 0)
            throw std::runtime_error("cannot make the test certificates");
        std::vector<std::string> serve{"/usr/bin/python3",
                                       program.string(),
                                       "--cert",
                                       (m_folder / "server.pem").string(),
                                       "--key",
                                       (m_folder / "server.key").string(),
                                       "--state",
                                       m_folder.string()};
        serve.insert(serve.end(), extra_arguments.begin(), extra_arguments.end());
        m_pid = spawn(serve);
        (void)eventually([&] { return fs::exists(m_folder / "port"); });
        std::ifstream(m_folder / "port") >> m_port;
        if (m_port == 0)
            throw std::runtime_error("the scripted server did not start");
    }
    ~ScriptedServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        // Later tests of this process must not trust a removed authority.
        const char* trusted = std::getenv("KESMO_TEST_CA_FILE");
        if (trusted && trusted == ca_file().string()) {
            ::unsetenv("KESMO_TEST_CA_FILE");
            ::unsetenv("KESMO_TEST_CONNECT_TO");
        }
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    [[nodiscard]] unsigned port() const { return m_port; }
    [[nodiscard]] const fs::path& folder() const { return m_folder; }
    [[nodiscard]] fs::path ca_file() const { return m_folder / "ca.pem"; }
    // Every host name, any port, connects to this server.
    [[nodiscard]] std::string connect_to() const { return "::127.0.0.1:" + std::to_string(m_port); }
    // The seams of the HTTP client, for clients this process makes from now on.
    void use_in_this_process() const {
        ::setenv("KESMO_TEST_CA_FILE", ca_file().c_str(), 1);
        ::setenv("KESMO_TEST_CONNECT_TO", connect_to().c_str(), 1);
    }

    void set_script(const json::Value& script) const {
        const fs::path temporary = m_folder / "script.json.tmp";
        std::ofstream(temporary, std::ios::binary) << json::write_compact(script);
        fs::rename(temporary, m_folder / "script.json");
    }

    // The requests (and events) logged since the last clear, in order.
    [[nodiscard]] std::vector<json::Value> log() const {
        std::ifstream in(m_folder / "log.jsonl", std::ios::binary);
        std::vector<json::Value> entries;
        std::string line;
        while (std::getline(in, line))
            if (auto value = json::parse(line))
                entries.push_back(std::move(*value));
        return entries;
    }
    [[nodiscard]] std::vector<json::Value> requests() const {
        std::vector<json::Value> found;
        for (json::Value& entry : log())
            if (!entry.find("event"))
                found.push_back(std::move(entry));
        return found;
    }
    void clear_log() const {
        std::error_code ignored;
        fs::remove(m_folder / "log.jsonl", ignored);
    }
    // Waits until a logged entry satisfies `match`; false after a minute.
    bool wait_for(const std::function<bool(const json::Value&)>& match) const {
        return eventually(
            [&] {
                for (const json::Value& entry : log())
                    if (match(entry))
                        return true;
                return false;
            },
            std::chrono::minutes(1));
    }
    bool wait_for_stall() const {
        return wait_for([](const json::Value& entry) {
            const json::Value* event = entry.find("event");
            return event && event->is_string() && event->as_string() == "stalled";
        });
    }

    // The text member `name` of a logged request.
    static std::string text_of(const json::Value& entry, std::string_view name) {
        const json::Value* value = entry.find(name);
        return value && value->is_string() ? value->as_string() : std::string();
    }
    // The first header of that name (ASCII case ignored) of a logged request.
    static std::optional<std::string> header_of(const json::Value& entry, std::string_view name) {
        const json::Value* headers = entry.find("headers");
        if (!headers || !headers->is_array())
            return std::nullopt;
        for (const json::Value& pair : headers->as_array()) {
            const std::string& found = pair.as_array()[0].as_string();
            if (found.size() == name.size() &&
                std::equal(found.begin(), found.end(), name.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return pair.as_array()[1].as_string();
        }
        return std::nullopt;
    }

private:
    static pid_t spawn(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + arguments[0]);
        return pid;
    }
    static int run_and_wait(const std::vector<std::string>& arguments) {
        const pid_t pid = spawn(arguments);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_folder;
    pid_t m_pid = -1;
    unsigned m_port = 0;
};

} // namespace kesmo::testing

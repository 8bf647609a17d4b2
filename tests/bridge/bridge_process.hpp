#pragma once

// Runs the built kesmo-mcp as a child process, from a copy placed in a
// temporary folder beside the configuration and snapshot the test writes,
// with XDG_DATA_HOME pointing into that folder.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sys/types.h>

namespace kesmo::bridge::testing {

using namespace std::chrono_literals;

// A snapshot like the one the application's -mcp-snapshot mode writes.
inline constexpr std::string_view snapshot_initialize =
    R"({"protocolVersion":"2025-03-26","capabilities":{"tools":{}},)"
    R"("serverInfo":{"name":"kesmo-studio","version":"4.0.0"},"instructions":"Use the tools."})";
inline constexpr std::string_view snapshot_tools =
    R"([{"name":"list_scenes","description":"List the scenes","inputSchema":{"type":"object","properties":{}}},)"
    R"({"name":"undo","description":"Undo the last edit","inputSchema":{"type":"object","properties":{}}}])";
inline constexpr std::string_view offline_message =
    R"(Kesmo Studio is not running. Open "Kesmo Studio" and retry.)";

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void write_file(const std::filesystem::path& path, std::string_view text);

// The configuration used unless a test writes its own.
std::string default_config(bool serialize_tool_calls = true, std::string_view version_notice = "");

class BridgeProcess {
public:
    // Copies the program into `folder`; the configuration and the snapshot
    // are the test's to write there (see write_default_files).
    explicit BridgeProcess(const std::filesystem::path& folder);
    ~BridgeProcess();
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;

    // kesmo-mcp.json and snapshot.json with the defaults above.
    void write_default_files(bool serialize_tool_calls = true,
                             std::string_view version_notice = "");

    [[nodiscard]] std::filesystem::path config_path() const { return m_folder / "kesmo-mcp.json"; }
    // Where the bridge looks for the discovery record.
    [[nodiscard]] std::filesystem::path discovery_path() const {
        return m_folder / "data" / "Brenx" / "Kesmo Studio" / "mcp-server.json";
    }

    // Runs the bridge on a clock the test moves (see set_clock), starting at 0.
    void use_test_clock();
    void set_clock(std::chrono::milliseconds now);

    void start();
    // Writes raw bytes to the bridge's standard input.
    void write(std::string_view bytes);
    // Writes one line and a line feed.
    void send(std::string_view line) { write(std::string(line) + "\n"); }
    void close_input();
    void close_output();

    // The next line of standard output, or nothing when none comes in time
    // or the output ended.
    [[nodiscard]] std::optional<std::string> read_line(std::chrono::milliseconds timeout = 5s);
    // Sends a line and returns the next output line.
    [[nodiscard]] std::optional<std::string> request(std::string_view line);

    // The exit status once the process ended within the time, else nothing
    // (the process is then killed).
    [[nodiscard]] std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    // Everything written on standard error so far.
    [[nodiscard]] std::string error_output();

private:
    std::filesystem::path m_folder;
    bool m_test_clock = false;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffer;
    bool m_output_ended = false;
    std::thread m_stderr_reader;
    std::mutex m_stderr_mutex;
    std::string m_stderr;
};

} // namespace kesmo::bridge::testing

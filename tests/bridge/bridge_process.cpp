/*
 * Gives a test a scratch folder and a child process whose three standard streams are pipes.
 * start() builds the environment and spawns the copied program, so use_test_clock() has to come
 * before it. Input goes straight into the pipe, output is pulled through m_buffer by read_line()
 * on the calling thread, and a separate thread gathers standard error into m_stderr under
 * m_stderr_mutex. wait_exit() or the destructor reaps the child and then joins that thread.
 */
#include "bridge_process.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kesmo::bridge::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device random;
    fs::path base = fs::temp_directory_path();
    for (;;) {
        m_path = base / ("kesmo-bridge-" + std::to_string(random()));
        // An existing folder of that name gives false and another number is drawn; other failures
        // throw, which ends the loop.
        if (fs::create_directory(m_path))
            break;
    }
}

TempDir::~TempDir() {
    // The overload taking an error code is used because a destructor must not throw when the
    // removal fails.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

std::string default_config(bool serialize_tool_calls, std::string_view version_notice) {
    std::string config = R"({"discoveryFile":"Brenx/Kesmo Studio/mcp-server.json",)";
    config +=
        R"("offlineMessage":"Kesmo Studio is not running. Open \"Kesmo Studio\" and retry.",)";
    config += R"("snapshotFile":"snapshot.json","serializeToolCalls":)";
    config += serialize_tool_calls ? "true" : "false";
    config += R"(,"versionNotice":")";
    // Pasted in as it stands, so a notice with quotes or backslashes must arrive already escaped
    // for a JSON string.
    config += version_notice;
    config += "\"}";
    return config;
}

BridgeProcess::BridgeProcess(const fs::path& folder) : m_folder(folder) {
    fs::copy_file(fs::path(KESMO_BIN_DIR) / "bridge" / "kesmo-mcp", m_folder / "kesmo-mcp",
                  fs::copy_options::overwrite_existing);
}

BridgeProcess::~BridgeProcess() {
    // The child goes first: its death closes its end of the error pipe, which lets the reader
    // thread see the end and makes the join below return.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_stdin >= 0)
        ::close(m_stdin);
    if (m_stdout >= 0)
        ::close(m_stdout);
    if (m_stderr_reader.joinable())
        m_stderr_reader.join();
}

void BridgeProcess::write_default_files(bool serialize_tool_calls,
                                        std::string_view version_notice) {
    write_file(config_path(), default_config(serialize_tool_calls, version_notice));
    std::string snapshot = R"({"initialize":)";
    snapshot += snapshot_initialize;
    snapshot += R"(,"tools":)";
    snapshot += snapshot_tools;
    snapshot += R"(,"generatedBy":"test"})";
    write_file(m_folder / "snapshot.json", snapshot);
}

void BridgeProcess::use_test_clock() {
    m_test_clock = true;
    set_clock(0ms);
}

void BridgeProcess::set_clock(std::chrono::milliseconds now) {
    // Replaced whole, so that the bridge never reads a half-written time.
    fs::path next = m_folder / "clock.next";
    write_file(next, std::to_string(now.count()));
    fs::rename(next, m_folder / "clock");
}

void BridgeProcess::start() {
    std::array<int, 2> in{}, out{}, err{};
    // Close-on-exec keeps the pipes' original descriptors out of the child. Otherwise it would
    // hold a write end of its own input and never see that input end. The copies made by dup2
    // below do not carry the flag.
    if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0 ||
        ::pipe2(err.data(), O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // An inherited value is dropped so that the entry pushed below is the sole one of that
        // name.
        if (!std::string_view(*entry).starts_with("XDG_DATA_HOME="))
            variables.emplace_back(*entry);
    }
    variables.push_back("XDG_DATA_HOME=" + (m_folder / "data").string());
    if (m_test_clock)
        variables.push_back("KESMO_MCP_CLOCK_FILE=" + (m_folder / "clock").string());
    // These pointers lead into the strings of `variables`, which must not grow or change from here
    // until the spawn.
    std::vector<char*> env;
    for (std::string& variable : variables)
        env.push_back(variable.data());
    env.push_back(nullptr);

    std::string program = (m_folder / "kesmo-mcp").string();
    char* argv[] = {program.data(), nullptr};
    int status = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, env.data());
    // Once the child has its copies, the parent gives up the ends it does not use. A write end
    // kept here would hold back the end of file on output and error after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (status != 0)
        throw std::runtime_error("cannot start " + program);
    m_stdin = in[1];
    m_stdout = out[0];
    // Standard error is drained all the while, so a talkative child does not block on a full pipe
    // while the test waits for its output.
    m_stderr_reader = std::thread([this, fd = err[0]] {
        std::array<char, 4096> chunk{};
        for (;;) {
            ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            std::lock_guard lock(m_stderr_mutex);
            m_stderr.append(chunk.data(), static_cast<std::size_t>(n));
        }
        ::close(fd);
    });
}

void BridgeProcess::write(std::string_view bytes) {
    // A pipe may take just part of the bytes; the loop drops what was taken and writes the rest.
    while (!bytes.empty()) {
        ssize_t n = ::write(m_stdin, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the bridge's input is closed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void BridgeProcess::close_input() {
    if (m_stdin >= 0)
        ::close(m_stdin);
    // Marks the end as closed, so the destructor does not close a number that may since belong to
    // another file.
    m_stdin = -1;
}

void BridgeProcess::close_output() {
    if (m_stdout >= 0)
        ::close(m_stdout);
    m_stdout = -1;
}

std::optional<std::string> BridgeProcess::read_line(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the end and the deadline are looked at, so lines already
        // received are still returned after either. With "a\nb" buffered, "a" is returned and "b"
        // stays until its line feed comes.
        if (std::size_t end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        if (m_output_ended || m_stdout < 0)
            return std::nullopt;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Rounded down to whole milliseconds, so less than 1 ms counts as expired. A timeout of 0
        // thus looks at the buffer alone.
        if (left.count() <= 0)
            return std::nullopt;
        pollfd wait{m_stdout, POLLIN, 0};
        // A timeout and an interrupted poll both go round again, where the deadline decides.
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            continue;
        std::array<char, 65536> chunk{};
        ssize_t n = ::read(m_stdout, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            m_output_ended = true;
        else
            m_buffer.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

std::optional<std::string> BridgeProcess::request(std::string_view line) {
    send(line);
    return read_line();
}

std::optional<int> BridgeProcess::wait_exit(std::chrono::milliseconds timeout) {
    // waitpid has no timeout, but a process descriptor becomes readable when the process ends and
    // can be polled with one. m_pid must still name a child that was not reaped: a second call
    // after a success throws.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (pidfd < 0)
        throw std::runtime_error("pidfd_open");
    pollfd wait{pidfd, POLLIN, 0};
    int ready = ::poll(&wait, 1, static_cast<int>(timeout.count()));
    ::close(pidfd);
    // m_pid is kept here, which leaves the process for the destructor to kill.
    if (ready <= 0)
        return std::nullopt;
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // The number may be reused once reaped, so the destructor must not signal it.
    m_pid = -1;
    // After this join error_output() holds everything the child wrote.
    if (m_stderr_reader.joinable())
        m_stderr_reader.join();
    // A death by signal follows the shell's convention: SIGKILL, number 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string BridgeProcess::error_output() {
    std::lock_guard lock(m_stderr_mutex);
    return m_stderr;
}

} // namespace kesmo::bridge::testing

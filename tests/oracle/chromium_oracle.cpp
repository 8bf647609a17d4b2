#include "chromium_oracle.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kesmo::testing {

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A folder of its own for one run, removed when the run ends.
class RunFolder {
public:
    RunFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kesmo-oracle-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            m_path = made;
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder() {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

Result<json::Value> ask_chromium_oracle(const json::Value& request) {
    RunFolder folder;
    if (folder.path().empty())
        return fail(std::string("Cannot make a folder for the oracle: ") + std::strerror(errno));
    const auto input = folder.path() / "request.json";
    const auto output = folder.path() / "answer.json";
    const auto errors = folder.path() / "errors.txt";
    std::ofstream(input, std::ios::binary) << json::write_compact(request);

    // Files rather than pipes, so that a large answer cannot block the child.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string node = KESMO_NODE;
    std::string script = KESMO_ORACLE_SCRIPT;
    char* argv[] = {node.data(), script.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, node.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return fail("Cannot start " + node + ": " + std::strerror(spawned));
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return fail(std::string("Cannot wait for the oracle: ") + std::strerror(errno));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("The Chromium oracle failed: " + read_file(errors));
    return json::parse(read_file(output));
}

} // namespace kesmo::testing

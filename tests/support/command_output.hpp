#pragma once

// Running a shell command from a test and keeping what it printed, for the
// independent tools the tests check their results with.

#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace kesmo::testing {

struct CommandResult {
    int status = -1;    // the exit status; -1 when it did not run or exit
    std::string output; // standard output
};

// Runs a command through the shell; arguments must already be quoted.
[[nodiscard]] inline CommandResult command_result(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The same with standard error in the output too.
[[nodiscard]] inline CommandResult run_command(const std::string& command) {
    return command_result(command + " 2>&1");
}

// Standard output alone, whatever the command exits with.
[[nodiscard]] inline std::string command_output(const std::string& command) {
    return command_result(command).output;
}

} // namespace kesmo::testing

#include "program_run.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/media/worker_environment.hpp>

namespace kesmo::media_worker::testing {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe make_pipe() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    return {ends[0], ends[1]};
}

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// This process's environment with the worker's own settings in place.
std::vector<std::string> child_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const bool replaced =
            std::any_of(media::media_worker_environment.begin(),
                        media::media_worker_environment.end(), [&](const auto& setting) {
                            return text.starts_with(setting.first) &&
                                   text.size() > setting.first.size() &&
                                   text[setting.first.size()] == '=';
                        });
        if (!replaced) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : media::media_worker_environment) {
        entries.push_back(std::string(name) + "=" + std::string(value));
    }
    return entries;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, int input, int out, int err,
                             const std::optional<std::size_t>& address_space_limit) {
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0) {
        ::_exit(126);
    }
    if (address_space_limit) {
        const rlimit limit{*address_space_limit, *address_space_limit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(126);
        }
    }
    ::execvpe(argv[0], argv, envp);
    ::_exit(127);
}

int decode_status(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return WIFSIGNALED(wait_status) ? -WTERMSIG(wait_status) : -1;
}

} // namespace

ProgramRun run_program(const std::vector<std::string>& words, const RunOptions& options) {
    // A program that stops reading must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> storage(words);
    std::vector<char*> argv;
    for (std::string& word : storage) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = child_environment();
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    Pipe input = options.input_fd ? Pipe{} : make_pipe();
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        exec_child(argv.data(), envp.data(), options.input_fd ? *options.input_fd : input.read,
                   out.write, err.write, options.address_space_limit);
    }
    close_fd(input.read);
    close_fd(out.write);
    close_fd(err.write);
    if (options.after_start) {
        options.after_start();
    }
    if (input.write >= 0) {
        ::fcntl(input.write, F_SETFL, O_NONBLOCK);
    }

    ProgramRun run;
    std::size_t written = 0;
    if (input.write >= 0 && options.input.empty()) {
        close_fd(input.write);
    }
    const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
    while (out.read >= 0 || err.read >= 0) {
        std::array<pollfd, 3> watched{};
        nfds_t count = 0;
        for (int fd : {out.read, err.read}) {
            if (fd >= 0) {
                watched[count++] = {fd, POLLIN, 0};
            }
        }
        if (input.write >= 0) {
            watched[count++] = {input.write, POLLOUT, 0};
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(watched.data(), count, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            throw std::runtime_error("poll failed");
        }
        for (nfds_t i = 0; i < count; ++i) {
            const pollfd& entry = watched[i];
            if (entry.revents == 0) {
                continue;
            }
            if (entry.fd == input.write) {
                const ssize_t sent = ::write(input.write, options.input.data() + written,
                                             options.input.size() - written);
                if (sent > 0) {
                    written += static_cast<std::size_t>(sent);
                }
                if ((sent < 0 && errno != EAGAIN) || written == options.input.size()) {
                    close_fd(input.write);
                }
                continue;
            }
            std::array<char, 65536> buffer{};
            const ssize_t got = ::read(entry.fd, buffer.data(), buffer.size());
            std::string& into = entry.fd == out.read ? run.out : run.err;
            if (got > 0) {
                into.append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close_fd(entry.fd == out.read ? out.read : err.read);
            }
        }
    }
    close_fd(input.write);
    close_fd(out.read);
    close_fd(err.read);
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    run.status = decode_status(wait_status);
    return run;
}

std::string worker_program() {
    return KESMO_MEDIA_WORKER_PROGRAM;
}

std::string last_line(const std::string& text) {
    if (text.empty() || text.back() != '\n') {
        return {};
    }
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       text.size() - 1 - (start == std::string::npos ? 0 : start + 1));
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesmo-media-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string noise_frames(int width, int height, int count, unsigned seed) {
    std::minstd_rand random(seed);
    std::string bytes(static_cast<std::size_t>(width) * 3 * height * count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xff);
    }
    return bytes;
}

} // namespace kesmo::media_worker::testing

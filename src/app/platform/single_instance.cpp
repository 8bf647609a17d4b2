#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <kesmo/app/platform/single_instance.hpp>
#include <kesmo/userdirs/private_files.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view magic = "KESMO-LAUNCH-1\n";
constexpr std::size_t max_message = 1 << 20;
// A peer that sends nothing holds the listener this long; the second
// instance waits longer than that for its acknowledgement.
constexpr int peer_timeout_ms = 2000;
constexpr int acknowledgement_timeout_ms = 10000;

using userdirs::system_error;

void put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift);
}

std::string encode(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::string out(magic);
    put32(out, static_cast<std::uint32_t>(arguments.size() + 1));
    for (const std::string* text : {&folder.native()}) {
        put32(out, static_cast<std::uint32_t>(text->size()));
        out += *text;
    }
    for (const std::string& argument : arguments) {
        put32(out, static_cast<std::uint32_t>(argument.size()));
        out += argument;
    }
    return out;
}

std::optional<std::vector<std::string>> decode(std::string_view bytes) {
    if (!bytes.starts_with(magic))
        return std::nullopt;
    bytes.remove_prefix(magic.size());
    auto take32 = [&]() -> std::optional<std::uint32_t> {
        if (bytes.size() < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        bytes.remove_prefix(4);
        return value;
    };
    const auto count = take32();
    if (!count || *count == 0)
        return std::nullopt;
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto size = take32();
        if (!size || *size > bytes.size())
            return std::nullopt;
        texts.emplace_back(bytes.substr(0, *size));
        bytes.remove_prefix(*size);
    }
    if (!bytes.empty())
        return std::nullopt;
    return texts;
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

Result<sockaddr_un> socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path)
        return fail("The instance socket path is too long: " + path.string());
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

// Connects and hands the launch over; false when nobody listens (yet).
Result<bool> hand_over(const fs::path& socket_path, const std::string& message) {
    const sockaddr_un address = KESMO_TRY(socket_address(socket_path));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(system_error("Cannot create a socket", errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    timeval timeout{acknowledgement_timeout_ms / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool acknowledged = send_all(fd, message) && ::shutdown(fd, SHUT_WR) == 0;
    char answer = 0;
    acknowledged = acknowledged && ::recv(fd, &answer, 1, 0) == 1 && answer == 'k';
    ::close(fd);
    if (!acknowledged)
        return fail("The running Kesmo Studio did not take the launch");
    return true;
}

} // namespace

Result<fs::path> single_instance_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        struct stat info {};
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid())
            return fs::path(runtime) / "com.brenx.kesmo";
    }
    return userdirs::app_data_folder();
}

Result<std::variant<std::unique_ptr<SingleInstance>, SingleInstance::HandedOver>>
SingleInstance::acquire(const fs::path& folder, const std::vector<std::string>& arguments,
                        const fs::path& working_folder, SecondLaunch on_launch) {
    KESMO_TRY(userdirs::create_private_folders(folder));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return fail("The instance folder " + folder.string() + " does not belong to this user");
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return fail(system_error("Cannot make " + folder.string() + " private", errno));

    const fs::path lock_path = folder / "instance.lock";
    const fs::path socket_path = folder / "instance.sock";
    const std::string message = encode(arguments, working_folder);
    // A first instance may be between taking the lock and listening.
    for (int attempt = 0; attempt < 250; ++attempt) {
        const int lock_fd =
            ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_fd < 0)
            return fail(system_error("Cannot open " + lock_path.string(), errno));
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
            std::unique_ptr<SingleInstance> instance(new SingleInstance());
            instance->m_lock_fd = lock_fd;
            instance->m_socket_path = socket_path;
            instance->m_on_launch = std::move(on_launch);
            ::unlink(socket_path.c_str()); // left by an instance that was killed
            const sockaddr_un address = KESMO_TRY(socket_address(socket_path));
            instance->m_listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (instance->m_listen_fd < 0)
                return fail(system_error("Cannot create a socket", errno));
            const mode_t mask = ::umask(0177); // the socket is born 0600
            const int bound = ::bind(instance->m_listen_fd,
                                     reinterpret_cast<const sockaddr*>(&address), sizeof address);
            const int bind_error = errno;
            ::umask(mask);
            if (bound != 0)
                return fail(system_error("Cannot listen on " + socket_path.string(), bind_error));
            if (::chmod(socket_path.c_str(), 0600) != 0 || ::listen(instance->m_listen_fd, 16) != 0)
                return fail(system_error("Cannot listen on " + socket_path.string(), errno));
            if (::pipe2(instance->m_wake, O_CLOEXEC) != 0)
                return fail(system_error("Cannot create a pipe", errno));
            instance->m_thread = std::thread([raw = instance.get()] { raw->listen_loop(); });
            return instance;
        }
        ::close(lock_fd);
        if (KESMO_TRY(hand_over(socket_path, message)))
            return HandedOver{};
        ::usleep(20000);
    }
    return fail("Another Kesmo Studio holds " + lock_path.string() + " but does not listen");
}

void SingleInstance::listen_loop() {
    for (;;) {
        pollfd fds[2] = {{m_listen_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Only this user's own processes may hand launches over.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        timeval timeout{peer_timeout_ms / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        std::string bytes;
        char buffer[4096];
        bool complete = false;
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0)
                complete = true;
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
            if (bytes.size() > max_message)
                break;
        }
        auto texts = complete ? decode(bytes) : std::nullopt;
        if (texts) {
            fs::path folder = texts->front();
            texts->erase(texts->begin());
            m_on_launch(std::move(*texts), std::move(folder));
            send_all(fd, "k");
        }
        ::close(fd);
    }
}

void SingleInstance::stop() {
    if (m_thread.joinable()) {
        (void)!::write(m_wake[1], "x", 1);
        m_thread.join();
    }
    if (m_listen_fd >= 0) {
        ::close(m_listen_fd);
        m_listen_fd = -1;
        ::unlink(m_socket_path.c_str());
    }
    for (int& fd : m_wake)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    if (m_lock_fd >= 0) {
        ::close(m_lock_fd);
        m_lock_fd = -1;
    }
}

SingleInstance::~SingleInstance() {
    stop();
}

} // namespace kesmo::app

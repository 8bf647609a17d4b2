#pragma once

// One interactive Kesmo per user: the first takes an exclusive lock and
// listens on a Unix-domain socket (0600, in a 0700 folder in
// $XDG_RUNTIME_DIR, else the application data folder); a second sends its
// arguments and working folder there, waits for the acknowledgement and
// ends. A socket left by a killed instance is taken over, since the kernel
// drops the dead holder's lock.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <kesmo/error.hpp>

namespace kesmo::app {

// The folder of the lock and the socket.
[[nodiscard]] Result<std::filesystem::path> single_instance_folder();

using SecondLaunch =
    std::function<void(std::vector<std::string> arguments, std::filesystem::path working_folder)>;

class SingleInstance {
public:
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    struct HandedOver {};

    // Either this process is the first (listening; `on_launch` is called on
    // the listening thread for every second launch), or its launch was
    // handed over to the first.
    [[nodiscard]] static Result<std::variant<std::unique_ptr<SingleInstance>, HandedOver>>
    acquire(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
            const std::filesystem::path& working_folder, SecondLaunch on_launch);

    [[nodiscard]] const std::filesystem::path& socket_path() const { return m_socket_path; }
    // Stops listening and removes the socket.
    void stop();

private:
    SingleInstance() = default;
    void listen_loop();

    int m_lock_fd = -1;
    int m_listen_fd = -1;
    int m_wake[2] = {-1, -1};
    std::filesystem::path m_socket_path;
    SecondLaunch m_on_launch;
    std::thread m_thread;
};

} // namespace kesmo::app

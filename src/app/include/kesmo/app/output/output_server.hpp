#pragma once

// A private loopback HTTP server for one folder of exported files (a
// preview, a renderer's page): plain files with single byte ranges, only
// under its random path prefix, only for its exact Host, never outside the
// folder. Dropping the handle stops it within 150 ms.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <kesmo/error.hpp>

namespace kesmo::app {

class OutputServer {
public:
    OutputServer() = default;
    OutputServer(OutputServer&&) noexcept = default;
    OutputServer& operator=(OutputServer&&) noexcept;
    OutputServer(const OutputServer&) = delete;
    OutputServer& operator=(const OutputServer&) = delete;
    ~OutputServer();

    // origin + "/" + token + "/"
    std::string url;
    // "http://127.0.0.1:<port>"
    std::string origin;
    // 32 lower-case hexadecimal digits.
    std::string token;

private:
    friend Result<OutputServer> start_output_server(const std::filesystem::path& root);
    std::shared_ptr<std::atomic<bool>> m_stop;
};

// Fails with the folder's system error, the listener's, or "Missing
// loopback address".
[[nodiscard]] Result<OutputServer> start_output_server(const std::filesystem::path& root);

} // namespace kesmo::app

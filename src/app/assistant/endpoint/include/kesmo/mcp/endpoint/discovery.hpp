#pragma once

// Starting and stopping the endpoint, and telling clients where it is: an
// owner lock per data folder, a runtime record beside it (always ours) and a
// shared record that `kesmo-mcp` reads, taken over only from ourselves or
// from an endpoint that no longer accepts connections.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/mcp/endpoint/request.hpp>

namespace kesmo::mcp {

inline constexpr std::uint16_t default_mcp_port = 56789;
inline constexpr std::string_view discovery_file_name = "mcp-server.json";
inline constexpr std::string_view owner_lock_name = "mcp-server.lock";
inline constexpr std::string_view another_owner_message =
    "Another Kesmo Studio instance owns this MCP endpoint";

// The open owner-lock file; the lock ends when the last holder closes it.
class OwnerLock {
public:
    explicit OwnerLock(int fd) : m_fd(fd) {}
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;
    ~OwnerLock();

private:
    int m_fd;
};

// Takes the exclusive lock on "mcp-server.lock" in the folder (created 0700,
// the file 0600) without waiting.
[[nodiscard]] Result<std::shared_ptr<OwnerLock>>
take_owner_lock(const std::filesystem::path& folder);

// What an endpoint is started with.
struct EndpointStart {
    std::uint16_t port = default_mcp_port;
    std::string token;
    DispatchTarget target;
    // The application data folder: the owner lock and the runtime record.
    std::filesystem::path data_folder;
    // The shared record, when the settings file has a place.
    std::optional<std::filesystem::path> shared_record;
    BodyWait body_wait = timed_body_wait(default_body_wait);
};

// One running endpoint. Dropping it stops the loop and removes the records
// that still name it.
class EndpointRegistration {
public:
    EndpointRegistration(const EndpointRegistration&) = delete;
    EndpointRegistration& operator=(const EndpointRegistration&) = delete;
    ~EndpointRegistration();

    [[nodiscard]] const std::string& url() const { return m_url; }
    [[nodiscard]] const std::string& token() const { return m_token; }
    [[nodiscard]] std::uint16_t port() const { return m_port; }
    [[nodiscard]] const std::filesystem::path& runtime_record() const { return m_runtime_record; }
    // {authToken, pid, protocolVersion, url, version}.
    [[nodiscard]] json::Value discovery_record() const;

private:
    friend Result<std::unique_ptr<EndpointRegistration>> start_endpoint(EndpointStart);
    friend Result<std::unique_ptr<EndpointRegistration>>
    move_endpoint(EndpointRegistration&, std::uint16_t, DispatchTarget);
    friend Result<void> refresh_discovery_files(EndpointRegistration&);
    friend Result<void> claim_discovery_file(EndpointRegistration&, const std::filesystem::path&);
    friend Result<void> register_discovery_file(EndpointRegistration&,
                                                const std::filesystem::path&);
    EndpointRegistration() = default;

    std::string m_url;
    std::uint16_t m_port = 0;
    std::filesystem::path m_runtime_record;
    std::string m_token;
    std::shared_ptr<DiscoveryClaim> m_claim = std::make_shared<DiscoveryClaim>();
    std::shared_ptr<OwnerLock> m_lock;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::thread m_loop;
};

// Starts an endpoint on 127.0.0.1 at the port (any free port when that one
// cannot be had), writes the runtime record and claims the shared one.
[[nodiscard]] Result<std::unique_ptr<EndpointRegistration>> start_endpoint(EndpointStart start);

// A second endpoint on the new port beside the current one, which hands its
// records over; the current one stays as it was when this fails.
[[nodiscard]] Result<std::unique_ptr<EndpointRegistration>>
move_endpoint(EndpointRegistration& current, std::uint16_t port, DispatchTarget target);

[[nodiscard]] Result<void> refresh_discovery_files(EndpointRegistration& registration);
[[nodiscard]] Result<void> claim_discovery_file(EndpointRegistration& registration,
                                                const std::filesystem::path& path);
[[nodiscard]] Result<void> register_discovery_file(EndpointRegistration& registration,
                                                   const std::filesystem::path& path);

// True only when a connection to the record's loopback URL is refused; a URL
// that names no loopback address, or no "/mcp", cannot be told dead.
[[nodiscard]] bool probe_discovery_url(const json::Value& record);

// Deletes the records whose endpoints are gone (each checked unchanged
// between the probe and the delete).
void clean_discovery_files(const std::vector<std::filesystem::path>& paths);

// Writes the value (compact, 0600) only where nothing is; a file that
// appears meanwhile is kept. Fails with "Missing discovery directory" for a
// path without a folder.
[[nodiscard]] Result<void> write_discovery_if_missing(const std::filesystem::path& path,
                                                      const json::Value& value);

} // namespace kesmo::mcp

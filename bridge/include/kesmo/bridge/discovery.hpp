#pragma once

// The discovery record that the running application keeps in
// "mcp-server.json" while its assistant-protocol endpoint runs, and the
// endpoint it names.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kesmo::bridge {

// One running application's endpoint as the bridge talks to it.
struct Target {
    std::string host; // "127.0.0.1" or "localhost"
    int port = 0;     // 1 to 65535
    std::string path; // from the url's first "/" after the host, e.g. "/mcp"
    std::string token;
    std::string session_id; // the endpoint's "Mcp-Session-Id" at the handshake, or ""
    std::int64_t pid = 0;   // 0 when the record has none
    std::uint32_t serial = 0;

    // Same application: host, port, path, token and pid; the session is not compared.
    [[nodiscard]] bool same_app(const Target& other) const;
};

// The target a discovery record's text describes, or nothing when the text
// is not a usable record (not a JSON object, no "url" or "authToken" string,
// an empty token or one that would break the request's header, a url not of
// the form http://127.0.0.1:PORT/... or http://localhost:PORT/...).
[[nodiscard]] std::optional<Target> target_from_record(std::string_view text);

// The target that the discovery file describes right now; read anew at every
// call. A missing or unreadable file gives nothing.
[[nodiscard]] std::optional<Target> read_target(const std::filesystem::path& discovery_file);

} // namespace kesmo::bridge

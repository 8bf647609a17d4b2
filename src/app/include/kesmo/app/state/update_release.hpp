#pragma once

#include <optional>
#include <string>

namespace kesmo::app {

// The newest release a check found, kept only when newer than this program.
// At least one of the two links is present, each an https address.
struct UpdateRelease {
    std::string version;
    std::string notes; // HTML text, may be empty
    bool notes_failed = false;
    std::optional<std::string> open_url;
    std::optional<std::string> download_url;

    friend bool operator==(const UpdateRelease&, const UpdateRelease&) = default;
};

} // namespace kesmo::app

#pragma once

// The writer of the owner-only JSON records: the preferences' backup, the
// endpoint's settings fallback, discovery records, client configuration and
// the catalogue snapshot.

#include <filesystem>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Writes the value as compact JSON to `path`, replacing any file there: the
// missing folders are created (0700), the text goes to an owner-only (0600)
// temporary file ".tmpXXXXXX" in the target's folder, which is synced to the
// disk and renamed over the target. Fails with "Missing settings directory"
// for a path without a folder (empty, or a root), else with the reason the
// folder, the temporary file, the write or the rename failed; the temporary
// file is then removed.
[[nodiscard]] Result<void> write_settings_json(const std::filesystem::path& path,
                                               const json::Value& value);

} // namespace kesmo::project

#pragma once

// Is a file a project of this application, and does its document version
// need migrating?

#include <filesystem>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

enum class HeaderProbe {
    Supported,    // names this application, version 0 to 4 or "1.0"
    Incompatible, // names this application, another or no version
    NotAProject,  // `appName` missing or naming something else
};

// Reads the manifest of any container and probes its `appName` ("Kesmo
// Studio", byte for byte) and `document.docVersion`. Fails with the
// container readers' errors or the JSON reader's (no JSON, a top level that
// is neither object nor array, a member of the wrong type or repeated).
[[nodiscard]] Result<HeaderProbe> probe_project_header(const std::filesystem::path& path);

// The same probe of a manifest text.
[[nodiscard]] Result<HeaderProbe> probe_manifest_header(std::string_view text);

// Whether a manifest's `document` (nullptr or null when missing) predates
// version 4: its `docVersion` is digits reading below 4, or the string
// "1.0".
[[nodiscard]] bool needs_border_cap_migration(const json::Value* document);
// The same test below version 2: the container may store resource files
// under digest-derived names.
[[nodiscard]] bool uses_legacy_resource_names(const json::Value* document);

} // namespace kesmo::project

#pragma once

// The files a stored project's resources use, read from its manifest text
// without building the project.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// One entry of `document.resources` as far as its files go. Other members,
// `deleted` included, are not read.
struct StoredResource {
    std::uint64_t type = 0; // the resource kind
    std::optional<std::string> file_name;
    std::optional<std::vector<std::string>> file_names;
    std::optional<std::uint64_t> resource_type;
};

// The stored document of a manifest: its resource table and whether it has
// a custom preloader.
struct StoredDocument {
    std::vector<StoredResource> resources; // in table order
    std::optional<bool> has_custom_loader;

    [[nodiscard]] bool custom_loader() const { return has_custom_loader.value_or(false); }
};

// Reads `document.resources` and `document.hasCustomLoader` of a manifest
// text; every other member is only checked to be JSON. A null optional
// member counts as absent. Fails with the JSON reader's error for text that
// is no JSON, a missing `document` or `document.resources`, or a member of the
// wrong type (a record of the wrong kind is named "struct ResourceTable" or
// "struct StoredResource"; a negative or fractional `type` is refused).
[[nodiscard]] Result<StoredDocument> parse_stored_envelope(std::string_view text);

// The file names the resources need, once each, in byte order: `fileName`
// for kinds 0, 3, 4, 7, 8 and 9, every name of `fileNames` for kinds 1 and 2,
// `fileName` for kinds 5 and 6 unless `resourceType` is 1 or 3. Every name
// passes check_project_resource_filename. Fails with "Missing resource
// filename", "Missing media filenames", "Unsupported resource type for
// saving" or the file-name check's error.
[[nodiscard]] Result<std::set<std::string>> stored_resource_files(const StoredDocument& document);

// A symbol's document as its file keeps it: without the members that belong
// to a whole project ("docVersion", "resources", "scripts", the preloader,
// output and viewport settings, "autoplay", "initResponsive",
// "videoConfig" and the like), every timeline of its scenes and across-scene
// layer with the display options of a new one. Fails with "Invalid symbol
// document" for a value that is no object.
[[nodiscard]] Result<json::Value> stored_symbol_document(const json::Value& document);

} // namespace kesmo::project

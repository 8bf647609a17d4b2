#pragma once

// Bringing documents of older versions up to date in memory as they open.
//
// Opening never rewrites an old file; the project is brought up to date in
// memory and the next save writes the result:
//   - before version 2, resource files may sit under digest names; they are
//     loaded into `renamed_files` under the names the document uses, which
//     is where readers look first and what a save writes;
//   - before version 4, freeform borders lack a cap; it is added in the
//     document, its symbol files and the custom preloader's, and changed
//     sidecars wait in `file_set`.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// Document file name to the name the container stores it under, ordered by
// file name.
using StoredNameTable = std::map<std::string, std::string>;

// The digest name an old container used: MD5 hex of the name's bytes, ".",
// the extension (possibly empty), and "_" appended for a symbol file.
[[nodiscard]] std::string legacy_stored_name(std::string_view file_name, bool symbol);

// The stored names of every resource file of a document's `resources`
// (entries marked deleted included). Fails with "Invalid legacy resource
// filename" when a needed name is missing or no string.
[[nodiscard]] Result<StoredNameTable> legacy_resource_file_names(const json::Value& document);

// Loads the files stored under digest-derived names into `renamed_files`,
// for documents below version 2. Fails with the readers' errors (a file
// missing under both names included) or "Invalid legacy resource filename".
[[nodiscard]] Result<Project> load_project_resources(Project project,
                                                     const std::filesystem::path& path);

// Adds the freeform border cap for documents before version 4, wherever
// the document has copies (itself, its symbol files, the preloader's). Fails
// only with errors of the edit driver, of reading the manifest, or of
// opening the container; unreadable sidecars are left as they are.
[[nodiscard]] Result<Project> apply_border_cap_migration(Project project,
                                                         const std::filesystem::path& path);

// Sets `values.border.capType` to 1 in every layout with a border object of
// every freeform element of `scenes` and `acrossScenes`.
void migrate_border_caps(json::Value& document);

// The `fileName` of every symbol resource not marked deleted, in table order.
[[nodiscard]] std::vector<std::string> symbol_sidecar_names(const json::Value& document);

// The border-cap migration of a symbol file's text, or of a manifest text's
// `document`: the new text, or nothing when nothing changed. Fails for bytes
// that are not UTF-8 or not JSON.
[[nodiscard]] Result<std::optional<std::string>> migrate_symbol_text(std::string_view bytes);
[[nodiscard]] Result<std::optional<std::string>> migrate_manifest_text(std::string_view bytes);

} // namespace kesmo::project

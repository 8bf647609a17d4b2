#pragma once

// Bringing documents of older versions up to date in memory as they open.
//
// Below version 2 a container may store a resource file under a name derived
// from the document's file name by a digest: those files are loaded into the
// project's `renamed_files` under the document's names, so that readers find
// them there and the next save writes them under those names. Below version
// 4 freeform elements get their border cap, in the document, in its symbol
// files and in the custom preloader's files; sidecars that change are kept
// in the project's `file_set` until the next save. Nothing on disk changes.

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

// The stored name of a file name: the 32 hexadecimal digits of the MD5 of
// its bytes, a dot, its extension (empty when it has none), and a final "_"
// for a symbol file.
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

// Sets the border cap of freeform elements of documents below version 4, in
// the document, its symbol files and the custom preloader's files. Fails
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

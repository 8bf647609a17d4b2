#pragma once

// The resources and script functions that copied content uses, carried with
// it so that a paste works after the source changed or closed, and their
// arrival in the destination: an asset already there (same `uuid`) is
// reused, any other is added under a new id and a unique name, its files
// under a free name, and every reference of the pasted content follows.
//
// The order of one paste: collect_referenced_ids over the content,
// plan_asset_paste, resolve_clipboard_reference on each piece of it, the
// caller's insertion, write_destination_asset_tables, then the caller's one
// undo step. Nothing here writes to disk: new files wait in the
// destination's unsaved files until it is saved.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/file_bytes.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

// The largest id a paste hands out.
inline constexpr std::int64_t largest_clipboard_id = 2147483647;

enum class ReferenceKind : std::uint8_t { None, Resource, Function };

// What a member key refers to: "resourceId", "imageResourceId" and
// "fontResourceId" a resource, "function_id" a script function.
[[nodiscard]] ReferenceKind reference_kind(std::string_view key);

struct ReferencedIds {
    std::set<std::int64_t> resources;
    std::set<std::int64_t> functions;
};

// Adds every reference (a reference key holding an integer of 0 or more)
// found anywhere in the value.
void collect_referenced_ids(const json::Value& value, ReferencedIds& ids);

struct CopiedResource {
    json::Value entry;                      // the record as it stood
    std::optional<json::Value> document;    // a symbol's document
    std::map<std::string, FileBytes> files; // by file name; bytes shared
    std::set<std::int64_t> resource_ids;    // referenced inside `document`
    std::set<std::int64_t> function_ids;
};

// Made once per copy and never changed: every paste of the entry shares it.
struct CopiedAssets {
    std::map<std::int64_t, CopiedResource> resources; // by source id
    std::map<std::int64_t, json::Value> functions;    // records, by source id
    std::set<std::int64_t> web_fonts; // fonts that came with the families of copied text
};

// The plan of one paste into one destination.
struct PastedAssets {
    json::Array resources; // records to append, in order
    json::Array functions;
    std::map<std::int64_t, std::int64_t> resource_map; // source id -> destination id
    std::map<std::int64_t, std::int64_t> function_map;
    std::map<std::string, FileBytes> files; // to add to the unsaved files
};

// A symbol with what it uses: the lower-cased `uuid`s of the resources its
// document references directly (sorted, repeats kept) and of every function
// it reaches through resource references.
struct SymbolSignature {
    std::vector<std::string> resources;
    std::set<std::string> functions;

    friend bool operator==(const SymbolSignature&, const SymbolSignature&) = default;
};

// The files of a resource record by its kind. Fails with "Missing type in
// clipboard data", "Invalid media filename", "Missing resource filename" or
// "Unsupported copied resource type".
[[nodiscard]] Result<std::vector<std::string>> copied_resource_files(const json::Value& record);

// A file of the project as it stands: its sidecar, else its unsaved bytes
// (shared, not copied), else the container's. Fails with the file-name
// check's message or the container's.
[[nodiscard]] Result<FileBytes> read_resource_bytes(const ProjectState& project,
                                                    ResourceSource& source, std::string_view name);

// The copying side: the resources and functions of `pending` with every file
// read once, a symbol bringing what its document uses at any depth. Fails
// with "Missing referenced resource <id>", "Missing referenced function
// <id>", the file and reader messages.
[[nodiscard]] Result<CopiedAssets> referenced_assets(const json::Value& document,
                                                     ReferencedIds pending,
                                                     const ProjectState& project,
                                                     ResourceSource& source);

// The plan of pasting content that refers to `referenced` into `project`,
// whose `document` is `destination`. Fails with "Copied resource is
// unavailable", "Copied function is unavailable", "No available clipboard
// IDs", "No available HTML package IDs", "Missing HTML package filename",
// "Missing HTML package contents", "Missing function name", "Missing
// resource name", "Missing id in clipboard data" and the readers' messages.
[[nodiscard]] Result<PastedAssets>
plan_asset_paste(const CopiedAssets& assets, const ProjectState& project, ResourceSource& source,
                 const json::Value& destination, const ReferencedIds& referenced);

// Rewrites every reference of the value to the destination's id; a
// reference the plan does not map fails with "Unresolved clipboard
// reference". Negative and non-integer values are left alone.
[[nodiscard]] Result<void> resolve_clipboard_reference(const PastedAssets& plan,
                                                       json::Value& value);

// Appends the plan's records to the project's tables (no history step; the
// caller records the paste) and moves its files into the unsaved files.
// Fails with "Missing document", "Missing destination resource table",
// "Invalid destination script table" or the edit's message, leaving the
// project as it was.
[[nodiscard]] Result<void> write_destination_asset_tables(PastedAssets& plan, Project& project);

// The same in two halves, for a caller that inserts its content in the same
// edit: the records go into the edited document (same messages), the files
// into the project's unsaved files.
[[nodiscard]] Result<void> append_asset_records(const PastedAssets& plan, json::Value& document);
void store_pasted_files(PastedAssets& plan, ProjectState& project);

// The largest "id" among a table's records (resources, functions, scenes);
// 0 for a table without one.
[[nodiscard]] std::int64_t largest_record_id(const json::Array& table);

// Whether the destination still holds every copied asset (web fonts aside)
// under the same id, undeleted.
[[nodiscard]] bool assets_already_present(const CopiedAssets& assets,
                                          const json::Value& destination);

// Whether a record of the table stands for the same asset under the same id.
[[nodiscard]] bool table_has_equivalent(const json::Array& table, const json::Value& record);

// Both `uuid`s are non-empty texts equal but for ASCII case.
[[nodiscard]] bool same_uuid(const json::Value& a, const json::Value& b);

[[nodiscard]] std::optional<SymbolSignature> symbol_signature(const CopiedAssets& assets,
                                                              std::int64_t id);

// The last id an HTML package at `id` occupies: one per page. Fails with the
// archive's message or "No available HTML package IDs".
[[nodiscard]] Result<std::int64_t> html_package_last_id(std::int64_t id, const FileBytes& bytes);

// The copied web fonts whose family is not among `families`, the smallest
// id of each family; their families join `families`.
[[nodiscard]] std::vector<std::int64_t> missing_web_fonts(const CopiedAssets& assets,
                                                          std::set<std::string>& families);

// `googlefont.family`, when it is text.
[[nodiscard]] std::optional<std::string> web_font_family(const json::Value& record);

// `name`, when it is text.
[[nodiscard]] std::optional<std::string> name_member(const json::Value& record);

} // namespace kesmo::project

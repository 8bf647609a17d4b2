#pragma once

// The related documents of a project: the document of each symbol and the
// custom preloader. Each is edited beside the project (its parent) in an
// editor of its own, through a working copy (working_copy.hpp), and merged
// back (merge_back.hpp), where it waits in the parent's sidecar files
// (`file_set`) until the parent is saved.
//
// Paths of related documents and sidecar keys are relative to the parent's
// resource folder (project_file_name), with "/" between folders: a symbol's
// document is its resource's `fileName`; the custom preloader's is
// "preloader/preloader.kesmo", its files in "preloader/preloader_res/".

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

enum class RelatedKind : std::uint8_t { Preloader, Symbol };

// The name under which the custom preloader is listed.
inline constexpr std::string_view custom_preloader_name = "Custom Preloader";

// One related document of a project.
struct RelatedEntry {
    RelatedKind kind = RelatedKind::Symbol;
    std::int64_t id = 0; // the symbol resource's `id`; 0 for the preloader
    std::string name;    // as shown: the resource's `name`, else its `fileName`
    std::string path;    // of its document, relative to the resource folder

    friend bool operator==(const RelatedEntry&, const RelatedEntry&) = default;
};

// What the editor of an open related document keeps while it is open.
struct RelatedLink {
    RelatedEntry key; // as listed when it was opened
    // The document the editor edits: the working copy's "Document.kesmo"
    // for a symbol, its preloader document for the preloader.
    std::filesystem::path working_path;
    std::string stored_text;   // the related document's file as the working copy had it
    std::string baseline_text; // the working project's manifest text when opened
    // A symbol's copy of the parent's `document.resources` as the working
    // document received it; null for the preloader.
    json::Value shared_snapshot;
};

// A symbol resource that is not deleted: `type` the integer 3 and `deleted`
// anything but the boolean true.
[[nodiscard]] bool is_live_symbol_resource(const json::Value& entry);

// The related documents of a project: the preloader first when
// `document.hasCustomLoader` is the boolean true, then each live symbol
// resource in table order. Nothing without a `document`. Fails with the
// manifest writer's or the JSON reader's error, "Missing symbol filename"
// (no string `fileName`), "Invalid project resource filename" or "Missing
// symbol ID" (an `id` that is no integer text); never with part of a list.
[[nodiscard]] Result<std::vector<RelatedEntry>> list_related_documents(const ProjectState& project);

// The same related document: kind, the id for symbols, and the path's bytes
// (not the name).
[[nodiscard]] bool same_related_key(const RelatedEntry& a, const RelatedEntry& b);

// Whether a sidecar key belongs to the custom preloader: exactly
// "preloader/preloader.kesmo", or anything under "preloader/preloader_res/".
[[nodiscard]] bool preloader_package_paths(std::string_view path);

// The file names of the resources whose files are edited as text (kinds
// image, JavaScript, CSS and HTML with an html, css, svg or js file, local
// scripts aside), once each, in byte order: those a project keeps unsaved
// changes of under their own name. Fails with the manifest writer's or the
// JSON reader's error, "Missing resource table", or "Invalid project
// resource filename" for a name that may not stand in the resource folder.
[[nodiscard]] Result<std::set<std::string>> text_resource_file_names(const ProjectState& project);

// The project with the `fileName` of each symbol resource that the map
// names replaced by the name it maps to, as a new project with the same
// history and side state and no undo step; nothing when no name changes
// (raised id counters alone are no change). The project given is not
// changed. Fails with "Missing document" or the edit driver's errors.
[[nodiscard]] Result<std::optional<Project>>
restore_symbol_file_names(const Project& project, const std::map<std::string, std::string>& names);

} // namespace kesmo::project

#pragma once

// The rows of the resources pane: every live resource's description with
// what the pane shows beside its name (whether anything uses it, its files,
// whether a text file differs from the original it came from, whether it has
// one, its speech record), and the two helpers the other pane operations
// share: the set of resources in use, and which symbols may be placed in a
// symbol's own document without containing themselves.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

// The description records (describe_resources, all kinds, no media probe,
// `edited_symbol` marked current) with these members set: `resource_id`,
// `unused` (nothing uses it; never for a font), `file_name`, `media_files`
// (the text items of `fileNames`), `original_modified` (a text-like local
// file whose normalised text's digest differs from its original's, or from
// the empty text's without one), `original` (an original is recorded, or
// `originalResource` is a non-empty text) and `speech` (as stored, else
// null). `open_symbols` are this document's symbols open in editors of
// their own, which count as used. In a symbol's own document
// (`edited_symbol`), symbols that contain it are left out. Digests of files
// on disk come through FileFactsCache ("script_digest"). Fails with
// "Missing resource table", "Invalid resource type", "Invalid resource ID"
// (a live entry whose `id` is no integer) or the errors of reading symbol
// documents.
[[nodiscard]] Result<json::Value> resource_pane_rows(const Project& project,
                                                     const std::filesystem::path& project_path,
                                                     const std::set<std::int64_t>& open_symbols,
                                                     std::optional<std::int64_t> edited_symbol);

// How symbols pass on the resources their documents use.
enum class SelectionRule : bool {
    All,      // every symbol's references count
    Selected, // a symbol among the given ids passes them on only while it is itself in use
};

// The resources in use: the open symbols, every id the document's
// `scenes`, `acrossScenes` and `events` name, every included script or
// style sheet, and what the documents of symbols in use name, transitively.
// Every given id must name a live resource. Fails with "Invalid resource ID",
// "The resource list changed" or the errors of reading symbol documents.
[[nodiscard]] Result<std::set<std::int64_t>>
referenced_resource_ids(const ProjectState& project, const std::filesystem::path& project_path,
                        const json::Value& document, const std::set<std::int64_t>& given,
                        SelectionRule rule, const std::set<std::int64_t>& open_symbols);

// For each live symbol, whether it may be placed in the document of
// `edited_symbol`: false when it is that symbol or its document contains it
// through any chain of symbols. Fails with "Invalid resource ID" or the
// errors of reading symbol documents.
[[nodiscard]] Result<std::map<std::int64_t, bool>>
placeable_symbols(const ProjectState& project, const std::filesystem::path& project_path,
                  ResourceSource& source, const json::Array& entries, std::int64_t edited_symbol);

} // namespace kesmo::project

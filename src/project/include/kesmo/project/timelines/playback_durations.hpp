#pragma once

// Lengths the file stores but nobody types in: a media element's `duration`
// (from probing its file) and a playback action's `duration` (from what it
// plays). They are derived, so refreshing them is no history step; changed
// symbol files wait in `file_set` / `renamed_files` until the next save.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

// The symbol sidecars loaded for one run.
struct SymbolSidecars {
    std::map<std::int64_t, std::string> ids;      // symbol resource id to its file name
    std::map<std::string, std::string> texts;     // file name to its bytes as last read or stored
    std::map<std::string, json::Value> documents; // file name to its document
};

// Resource id to a media length in milliseconds (never 0).
using DurationTable = std::map<std::int64_t, std::uint64_t>;

// Step 5 of opening: gives audio and video elements that lack a duration
// (missing, or not an integer of at least 1) the length of their media file,
// in the document and in every symbol file, then refreshes the playback
// actions. Fails with errors of reading the manifest, opening the container,
// storing a sidecar or the edit driver; media that can't be probed are left,
// and without a prober none can.
[[nodiscard]] Result<Project>
fill_media_durations(Project project, const std::filesystem::path& path, const MediaProber* prober);

// Recomputes the playback durations of every symbol file, nested symbols
// first, and of the document. Without sidecars they are loaded from the
// container of the path. Sidecar entries it makes are marked automatic when
// the flag is set (an automatic refresh keeps an earlier user entry's flag).
[[nodiscard]] Result<void> refresh_playback_durations(Project& project,
                                                      const std::filesystem::path& path,
                                                      SymbolSidecars* sidecars, bool automatic);

// The symbol files of the live symbol resources that read and parse; others
// are left out silently.
[[nodiscard]] SymbolSidecars load_symbol_sidecars(const ProjectState& project,
                                                  ResourceSource& source,
                                                  const json::Value& resources);

// Adds the `resourceId` of every media element lacking a duration.
void collect_media_without_duration(const json::Value& document, std::set<std::int64_t>& ids);

// Sets the missing durations found in the table; gives whether any changed.
bool fill_element_durations(json::Value& document, const DurationTable& durations);

// The sidecar names with every symbol after the symbols it contains; a cycle
// stops at the first repeated name.
[[nodiscard]] std::vector<std::string> order_symbol_sidecars(const SymbolSidecars& sidecars);

// Stores a changed sidecar document as text spliced into its current bytes.
[[nodiscard]] Result<void> store_symbol_sidecar(Project& project, SymbolSidecars& sidecars,
                                                const std::string& file_name,
                                                const json::Value& document, bool automatic);

// A copy of the loaded document of the symbol file a resource names.
[[nodiscard]] std::optional<json::Value>
symbol_document_for_resource(const SymbolSidecars& sidecars, const json::Value& resource);

} // namespace kesmo::project

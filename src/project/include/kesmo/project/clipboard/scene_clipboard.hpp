#pragma once

// Whole scenes through the editor clipboard: copied with the assets they
// use, pasted after the shown scene of the same or another document with
// fresh ids and unique names, their layouts and timelines fitted to the
// destination, and a blank scene for a document that shows none.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/clipboard/clipboard_assets.hpp>
#include <kesmo/project/clipboard/paste_placement.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

// The scene entry of the editor clipboard; never changed after the copy.
struct CopiedScenes {
    json::Array scenes;                        // whole records, in document order
    std::map<std::int64_t, std::string> names; // every source scene's, "" without a text name
    LayoutPair source_layout;                  // current at copy time
    CopiedAssets assets;
};

// Copies the scenes with `ids`. Fails with "Select a scene", "The selected
// scenes changed", "Missing id in clipboard data" and the asset copy's
// messages.
[[nodiscard]] Result<CopiedScenes> copy_scenes(const Project& project, ResourceSource& source,
                                               std::span<const std::int64_t> ids);

struct PastedScenes {
    std::optional<Project> project; // none when every scene was left out
    std::vector<std::int64_t> ids;  // in order
    bool left_out = false;          // scenes using the current symbol stayed behind
};

// Pastes right after the shown scene (at the start of a document without
// scenes). With a current symbol, scenes that use it are left out. Fails
// with "The paste scene changed", "Select a paste scene", "No available
// scene ID", "Missing id in clipboard data", "Missing copied layout",
// "Missing copied timelines", "Invalid timeline tracks", "Missing scenes",
// "Nothing to paste" and the asset paste's messages; the project is never
// changed.
[[nodiscard]] Result<PastedScenes>
paste_copied_scenes(const Project& project, const std::filesystem::path& project_path,
                    std::optional<std::int64_t> shown, const CopiedScenes& content,
                    bool same_document, std::optional<std::int64_t> current_symbol);

// Appends a blank scene, named Scene_<n> with the first free n, selected;
// the result is its id. `symbol_document` gives it a transparent
// background. Fails with "No available object IDs", "Missing scenes",
// "Could not insert a scene" and the layout rebuild's messages.
[[nodiscard]] Result<EditOutcome<std::int64_t>> insert_blank_scene(const Project& project,
                                                                   bool symbol_document);

// (0, 0) and the layouts of the first scene's and the first across-scene
// layer's `respProps`.
[[nodiscard]] std::set<LayoutPair> destination_layouts(const json::Value& document);

// Gives each timeline of the scene one `respAnims` entry per layout (its own
// with `keep_layouts`, else the base one), keeps [id] tracks only for kept
// across elements, adds empty tracks for the destination's playable across
// elements, and lets a `duration` that followed the content follow it.
// Fails with "Missing copied timelines" or "Invalid timeline tracks".
[[nodiscard]] Result<void> place_pasted_timelines(json::Value& scene,
                                                  const std::set<LayoutPair>& layouts,
                                                  bool keep_layouts, const AcrossLayerIds& across,
                                                  LayoutPair destination);

// `scene_id` follows `scene_ids` into another document (-1 without a
// mapping); an [id] `element_id` stays only within the same document for an
// element still in the across-scene layer, else it becomes -20.
void remap_pasted_references(json::Value& value,
                             const std::map<std::int64_t, std::int64_t>& scene_ids,
                             bool same_document, const std::set<std::int64_t>& across);

} // namespace kesmo::project

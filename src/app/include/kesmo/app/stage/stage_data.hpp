#pragma once

// The data a document's stage page server serves: the scenes text with its
// ranges, a temporary folder whose `resources` subfolder holds the files
// the stage loads, and the table of thumbnail versions. After every
// committed change it is refreshed with as little work as it takes: the
// scenes text alone while the resources stay the same (compared by the
// resources value and digests of the files held in memory), the whole data
// with a new folder when they changed. The revision counts the changes the
// pages see.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include <kesmo/app/stage/scene_index.hpp>
#include <kesmo/app/stage/stage_sources.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/storage/digest.hpp>

namespace kesmo::app {

struct ResourceDigest {
    std::string name;
    project::Sha256Digest digest{};
    friend bool operator==(const ResourceDigest&, const ResourceDigest&) = default;
};

// What tells whether the stage's resources changed.
struct CanvasResources {
    json::Value resources;               // `document.resources`, null when absent
    std::vector<ResourceDigest> digests; // the sidecar files, then the pending ones
};

struct CanvasData {
    EditorDocument editor_document;
    CanvasResources resources;
    CanvasSceneIndex scenes;
    std::shared_ptr<TemporaryFolder> folder; // deleted with the last holder
    std::uint64_t revision = 1;

    [[nodiscard]] std::filesystem::path resource_folder() const { return folder->path; }
};

// The data behind its reader-writer lock, shared by the server's handle,
// its requests in flight and the previews.
struct SharedCanvasData {
    mutable std::shared_mutex mutex;
    CanvasData data;
};

// Fails with the manifest writer's or the JSON reader's message.
[[nodiscard]] Result<CanvasResources> canvas_document_resources(const project::Project& project);

// A new temporary folder with the stage's files, and the stage document
// indexed; the folder is removed again on any failure.
[[nodiscard]] Result<CanvasData> build_canvas_data(const project::Project& project,
                                                   const std::filesystem::path& project_path,
                                                   CanvasResources resources,
                                                   std::uint64_t revision);

// The refresh after a committed change: the revision rises when the scenes
// text or its ranges changed, or when new resources made new data. A
// failure keeps the data and the revision as they were.
[[nodiscard]] Result<void> rebuild_canvas_document(SharedCanvasData& shared,
                                                   const project::Project& project,
                                                   const std::filesystem::path& project_path);

// New data as a whole (the resource files may have moved after a save);
// nothing without data.
[[nodiscard]] Result<void> reload_canvas_resources(SharedCanvasData* shared,
                                                   const std::filesystem::path& project_path,
                                                   const project::Project& project);

} // namespace kesmo::app

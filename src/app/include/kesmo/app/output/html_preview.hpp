#pragma once

// "Preview in Browser": the open document published into a temporary
// folder, served by the document's own output server and opened in the
// default browser. Each document keeps one server and one preview folder;
// a new preview replaces the folder of the one before.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <kesmo/app/output/output_server.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/shared.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

// One document's previews; its folders go with it.
struct PreviewState {
    PreviewState() = default;
    PreviewState(const PreviewState&) = delete;
    PreviewState& operator=(const PreviewState&) = delete;
    ~PreviewState();

    // Held for a whole preview, so a document's previews run one at a time.
    std::mutex mutex;
    std::optional<OutputServer> server;
    std::filesystem::path root;
    std::optional<std::filesystem::path> latest;
};

// The previews of each open document, by its session key.
struct HtmlPreviews {
    Shared<std::map<std::string, std::shared_ptr<PreviewState>>> shared;
};

// The document's preview state, made at its first preview.
[[nodiscard]] std::shared_ptr<PreviewState> preview_state_of(App& app, const std::string& key);
// Lets go of a closed document's previews.
void forget_previews(App& app, const std::string& key);

inline constexpr std::string_view default_sound_start_label = "Click to play with sound";

struct PreviewRequest {
    // The related document's resource id for a symbol's or preloader's window.
    std::optional<std::uint64_t> related_id;
    bool scene_only = false;
    std::int64_t scene_id = 0;
    std::shared_ptr<const project::Project> project;
    std::filesystem::path project_path;
    std::string project_name; // the page's title when the project has none
    // Holds canvas/ksplayer.js.
    std::filesystem::path runtime_folder;
    std::optional<std::string> preview_label;
    std::shared_ptr<PreviewState> state;
};

// Publishes, serves and opens one preview; fails with the step's message.
[[nodiscard]] Result<void> publish_preview(App& app, const PreviewRequest& request);

} // namespace kesmo::app

#pragma once

// Open documents in the shell: opening projects into `editor-<id>` windows,
// their page-load and window-event handlers, closing with the save
// question, and closing all of them before the application quits.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/app/state/app.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

// Fills the shell's hooks and the bodies of the document commands.
void register_document_services(App& app);

// --- Opening ------------------------------------------------------------

// Opens each path in turn under the transitions lock; stops at the first
// failure (an open error carries the path in the error's kind not_found or
// invalid_data and its message).
[[nodiscard]] Result<void> open_project_request(App& app, const std::vector<std::string>& paths);
// One `.kesmo` (or `.kesmobak`, meaning the project beside it).
[[nodiscard]] Result<void> open_project_path(App& app, const std::filesystem::path& path);

struct OpenedDocument {
    project::Project project;
    std::filesystem::path path;
    std::string manifest_text;
    bool with_stage = true;
    std::optional<std::string> recovery_error;
    std::uint32_t format = 4; // the file's format generation
    std::shared_ptr<TemporaryFolder> temporary_folder = nullptr;
    std::filesystem::path temporary_project = {};
};
// Builds the session and its window `editor-<id>`; gives the label.
[[nodiscard]] Result<std::string> open_editor_for_project(App& app, OpenedDocument opened);
// A document whose project has no file of its own (a new project's folder,
// held by the session; `project_file` is the manifest in it).
[[nodiscard]] Result<std::string>
open_loose_project_session(App& app, project::Project project,
                           std::shared_ptr<TemporaryFolder> folder = nullptr,
                           std::filesystem::path project_file = {});

// Shows an open failure in the window as "invalid-project" or "open-error".
[[nodiscard]] Result<void> read_project_candidate(App& app, const std::string& window,
                                                  const std::string& path,
                                                  const std::string& message);

// True for the application's own "/editor/index.html".
[[nodiscard]] bool is_editor_page_url(std::string_view url);

// --- Document state and commands -------------------------------------------

[[nodiscard]] bool has_unsaved_changes(const Session& session);
[[nodiscard]] std::string resolve_document_label(App& app, const std::string& label);
[[nodiscard]] std::vector<std::string> ordered_document_labels(App& app);
void touch_document_order(App& app, const std::string& label);

enum class CloseAnswer { close, cancelled };
// Asks to save when the document has changes; "Yes" saves, "No" discards.
[[nodiscard]] Result<CloseAnswer> close_document(App& app, const std::string& label);
[[nodiscard]] Result<bool> save_document(App& app, const std::string& label);

// How a document is saved: to its own file, as a new loose project it goes
// on in, or as a package copy (the document keeps its file).
enum class SaveKind { save, project, package };
// "Editor closed", "The project has no file yet" (a plain save), the
// writers' texts; a new project's temporary folder goes after a save-as.
[[nodiscard]] Result<void> save_related_document(App& app, const std::string& label, SaveKind kind,
                                                 const std::filesystem::path& target,
                                                 bool overwrite);

// Closes every document, each asking to save, then exits with status 0.
[[nodiscard]] Result<void> close_all_projects(App& app);

// The handler of a document window's events.
void document_window_event(App& app, const std::string& label, const WindowEvent& event);

// The floating timeline window `timeline-<id>`: its page-load handler
// (`focus_time` focuses the page's clock after opening) and its events.
void timeline_page_load(App& app, const std::string& label, const std::string& document_id,
                        bool focus_time, const std::string& url, PageLoad event);
// The preferences window's handler: when it is gone, the windows disabled
// while it showed take input again and its owner has the focus back.
void preferences_window_event(App& app, const std::string& owner,
                              const std::vector<std::string>& disabled, const std::string& label,
                              const WindowEvent& event);
void timeline_window_event(App& app, const std::string& document_label,
                           const std::shared_ptr<std::atomic<bool>>& had_focus,
                           const std::string& label, const WindowEvent& event);

// The save and export command's view of a target document: its file, its
// format code and whether a plain save writes in place. "Editor closed",
// the route's text, "Parent editor closed", "Editor is closing".
struct SaveTarget {
    std::string path;
    std::uint32_t format = 0;
    bool in_place = false;
};
[[nodiscard]] Result<SaveTarget> session_of_label(App& app, const std::string& label,
                                                  const std::string& document,
                                                  const std::string& page,
                                                  const std::string& target);

// --- The editor page without a display -------------------------------------

struct EditorPagePolicy {
    bool finish_timeline = true; // answer finishTimelineEdit valid
    bool finish_canvas = true;
    bool silent = false;     // never answer finish requests
    bool acknowledge = true; // tell the native side the stage has loaded
    // finishCanvasEdit answers not valid, naming this stage connection.
    std::optional<std::string> canvas_unavailable;
    // The answer to kesmoFileQuestion by kind; none leaves it open.
    std::function<std::optional<std::string>(const json::Value& question)> file_answer;
};

struct EditorPageLog {
    std::mutex mutex;
    std::vector<std::string> opened;    // each openEditor call's route
    std::vector<json::Value> questions; // each kesmoFileQuestion
    std::vector<std::string> failures;  // command errors
    std::size_t refreshes = 0;
    std::size_t acknowledged = 0;
};

// Installs the editor page's stand-in on the headless platform.
void install_editor_page_stand_in(App& app, class HeadlessPlatform& platform,
                                  std::shared_ptr<EditorPagePolicy> policy,
                                  std::shared_ptr<EditorPageLog> log);

} // namespace kesmo::app

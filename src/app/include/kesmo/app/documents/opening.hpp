#pragma once

// Opening projects into `editor-<id>` windows, and what the windows show when
// a file cannot be opened.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/state/app.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

// Opens each path in turn under the transitions lock; stops at the first
// failure (an open error carries the path in the error's kind not_found or
// invalid_data and its message).
[[nodiscard]] Result<void> open_project_request(App& app, const std::vector<std::string>& paths);
// One `.kesmo` (or `.kesmobak`, meaning the project beside it).
[[nodiscard]] Result<void> open_project_path(App& app, const std::filesystem::path& path);
// The label of the open document whose project file is `canonical`.
[[nodiscard]] std::optional<std::string> open_label_of(App& app,
                                                       const std::filesystem::path& canonical);

struct OpenedDocument {
    project::Project project;
    std::filesystem::path path;
    std::string manifest_text;
    bool with_stage = true;
    std::optional<std::string> recovery_error;
    std::uint32_t format = 4; // the file's format generation
    std::shared_ptr<TemporaryFolder> temporary_folder = nullptr;
    std::filesystem::path temporary_project = {};
    // The lock and bytes of a loose project file, held by the session.
    std::shared_ptr<Shared<project::ProjectFileState>> file = nullptr;
    bool from_backup = false; // the project is its backup's content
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

// An open failure tied to the file: shown as a question, not a message box.
[[nodiscard]] Error open_error(std::string message);
[[nodiscard]] bool is_open_error(const Error& error);

} // namespace kesmo::app

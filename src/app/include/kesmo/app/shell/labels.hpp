#pragma once

// Window labels carry each window's role and document: "shell",
// "editor-<id>", "timeline-<id>", "workspace-<pane>-<id>",
// "toolbar-<name>-<id>". The checks, searches and small session lookups
// that commands share, and the refresh broadcasts to a document's windows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kesmo/app/state/app.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

struct PaneLabel {
    std::string pane;
    std::string id;
    friend bool operator==(const PaneLabel&, const PaneLabel&) = default;
};

// "workspace-<pane>-<id>" with one of the seven pane names.
[[nodiscard]] std::optional<PaneLabel> parse_pane_label(std::string_view label);
[[nodiscard]] bool is_pane_of_editor(std::string_view pane_label, std::string_view other);
// "Recent projects are available on the Welcome page."
[[nodiscard]] Result<void> require_shell_label(std::string_view label);
// "Invalid product window"
[[nodiscard]] Result<void> require_product_window(std::string_view label);

// The session key of a window label.
[[nodiscard]] std::string session_label(std::string_view label);
// The first "editor-" replaced by "timeline-".
[[nodiscard]] std::string replace_editor_label(std::string_view label);

[[nodiscard]] std::optional<std::string> first_app_window(App& app);
[[nodiscard]] std::optional<std::string> shell_or_editor_window(App& app);
[[nodiscard]] bool session_exists(App& app, const std::string& label);
// The route of a page: the session is not closing, `document` is its id and
// `page` the token it holds for the window's kind; else "The editor belongs
// to another document or page load".
[[nodiscard]] Result<void> check_page_route(const Session& session, std::string_view label,
                                            std::string_view document, std::string_view page);
[[nodiscard]] bool session_accepts_route(App& app, const std::string& label,
                                         std::string_view document, std::string_view page);
// Polls every 20 ms on the application's clock; false after `seconds`.
[[nodiscard]] bool wait_for_canvas_ready(App& app, const std::string& label, double seconds);
// The route of a document's editor page once the page has loaded: none
// when the document has no session or is closing; "Editor is loading" when
// no page came within 12 s. Polls every 20 ms.
struct EditorRoute {
    std::string document;
    std::string page;
};
[[nodiscard]] Result<std::optional<EditorRoute>> wait_for_editor_route(App& app,
                                                                       const std::string& label);
[[nodiscard]] RelationEntry relation_of_label(App& app, const std::string& label);
// The entry an open records: kind and id from the link's key, owner and
// parent level both the document it was opened from.
[[nodiscard]] RelationEntry related_entry_of(project::RelatedLink link, const std::string& owner);
// The editing level a related document was opened from.
[[nodiscard]] const std::string& parent_level_of(const RelationEntry& entry);

// Walks over owner labels keep the labels they visited, so a damaged map
// ends them instead of looping with Relations locked.
// The end of the label's owner chain: the label itself for a root.
[[nodiscard]] std::string root_document_label(const RelationMap& relations, std::string label);
// The label's family: the label, then the documents each listed one owns,
// in label order, breadth first, each once.
[[nodiscard]] std::vector<std::string> related_targets_of(const RelationMap& relations,
                                                          const std::string& label);
[[nodiscard]] std::string owner_document_label(App& app, const std::string& label);

// A working copy of the label's project with its related documents, and
// the file its resources are read from (a new project's manifest in its
// temporary folder). "Editor closed" without a session. Locks Relations,
// then the session map.
struct RelatedSnapshot {
    project::Project project;
    std::filesystem::path project_path;
    std::string project_name; // Session::project_name
};
[[nodiscard]] Result<RelatedSnapshot> related_documents_of_label(App& app,
                                                                 const std::string& label);

// A 64-bit value behind a reader-writer lock.
struct SharedRecord {
    mutable std::shared_mutex mutex;
    std::uint64_t value = 0;
};
[[nodiscard]] std::uint64_t read_shared_table(const SharedRecord& record);

using IdPair = std::pair<std::int64_t, std::int64_t>;
[[nodiscard]] bool id_pairs_differ(const std::optional<std::vector<IdPair>>& first,
                                   const std::vector<IdPair>& second);

// Evaluates window.kesmoWorkspace?.nativeEvent(<event>) in the window.
[[nodiscard]] Result<void> workspace_native_event(App& app, const std::string& label,
                                                  const json::Value& event);

// window.refreshEditor?.() in the other windows of the caller's document,
// or of every document; evaluation errors are ignored.
void refresh_document_windows(App& app, const std::string& label);
void refresh_all_editor_windows(App& app, const std::string& label);
// Returns once the main thread has handled what was queued before.
void sync_window_round_trip(App& app, const std::string& label);

} // namespace kesmo::app

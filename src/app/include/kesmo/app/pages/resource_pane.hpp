#pragma once

// The resources pane's actions of `resource_action`: one frame (session
// lookup, route check, a snapshot of the owner document's project, the
// commit of what changed as one undo step, the refresh of the document's
// windows) around each action, and the helpers the actions share.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/app/documents/file_dialogs.hpp>
#include <kesmo/app/documents/related_snapshot.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::app {

// One call as `resource_action` hands it in.
struct PaneCall {
    std::string label; // the calling window
    std::string document;
    std::string page;
    std::string action;
    json::Value args;
};

inline constexpr std::array<std::string_view, 21> pane_action_names = {
    "resource_pane_details",
    "symbol_conversion_options",
    "remove_pane_resources",
    "order_pane_resources",
    "add_media_file",
    "remove_media_file",
    "preview_resource_file",
    "export_resource_files",
    "export_resource_script",
    "export_output_template",
    "export_html_widget_code",
    "read_resource_script",
    "read_original_resource_script",
    "save_resource_scripts",
    "restore_resource_scripts",
    "insert_pane_resources",
    "insert_canvas_files",
    "replace_element_source_file",
    "import_pane_files",
    "rename_pane_resource",
    "paste_canvas_files",
};

// The answer of one pane action: a JSON value, or the message the page shows.
[[nodiscard]] Result<json::Value> run_pane_action(App& app, const PaneCall& call);

// The actions that bring files and resources onto the stage, and replace
// the media of elements: each takes a snapshot of the document as shown and
// commits only when it still holds. None for another action.
[[nodiscard]] std::optional<Result<json::Value>> run_stage_import(App& app, const PaneCall& call);

// The value under `key` as a list of unsigned integers; anything else (a
// missing key too) fails with the argument decoder's message.
[[nodiscard]] Result<std::vector<std::int64_t>> id_list_arg(const json::Value& args,
                                                            std::string_view key);

// What every action of a call works with: the owner document's snapshot,
// the symbols open in editors of their own, the common arguments.
struct PaneFrame {
    App& app;
    const PaneCall& call;
    std::string owner;
    RelatedSnapshot snapshot;
    std::set<std::int64_t> open_symbols;
    std::optional<std::int64_t> resource_id;
    std::optional<std::string> file_name;
};

// What an action that may change the project hands the commit.
using PaneEdit = project::EditOutcome<json::Value>;

// Commits a changed outcome as one undo step named for the action, then
// refreshes the document's windows; gives the action's reply.
[[nodiscard]] Result<json::Value> commit_pane_edit(PaneFrame& frame, Result<PaneEdit> edit);

// The snapshot's resource rows (describe_resources) and the one of an id
// among them (none when absent).
[[nodiscard]] Result<json::Value> described_rows(const PaneFrame& frame);
[[nodiscard]] const json::Value* row_by_resource_id(const json::Value& rows, std::int64_t id);

// The media-group actions: a format file added (or replacing the one of its
// format) through the import registry, and one removed.
[[nodiscard]] Result<json::Value> add_media_file(PaneFrame& frame);
[[nodiscard]] Result<json::Value> remove_media_file(PaneFrame& frame);
// Files chosen in the pane's import dialog become resources, one step for all.
[[nodiscard]] Result<json::Value> import_pane_files(PaneFrame& frame);

// The actions of the resource exports and the script editor.
[[nodiscard]] Result<json::Value> export_resource_files(PaneFrame& frame);
[[nodiscard]] Result<json::Value> export_script_text(PaneFrame& frame);
[[nodiscard]] Result<json::Value> read_resource_script(PaneFrame& frame);
[[nodiscard]] Result<json::Value> read_original_resource_script(PaneFrame& frame);
[[nodiscard]] Result<json::Value> save_resource_scripts(PaneFrame& frame);
[[nodiscard]] Result<json::Value> restore_resource_scripts(PaneFrame& frame);

} // namespace kesmo::app

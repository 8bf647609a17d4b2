/*
 * Runs the actions a resource pane asks for, one call at a time. A call is first checked against
 * its session under a shared lock, then offered to the stage import, and after that worked on
 * through a frame holding a snapshot of the owner document and the ids of its open symbols. The
 * action name picks the handler. Handlers that change resources hand their outcome to one commit
 * path, which applies it against that snapshot and refreshes the owner's windows, while a preview
 * or the pane's rows return JSON without passing through it.
 */
#include <algorithm>
#include <set>

#include <kesmo/app/documents/related_snapshot.hpp>
#include <kesmo/app/documents/snapshot_commit.hpp>
#include <kesmo/app/pages/arguments.hpp>
#include <kesmo/app/pages/resource_pane.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/http/mime_type.hpp>
#include <kesmo/project/model/resources/file_facts.hpp>
#include <kesmo/project/model/resources/pane_rows.hpp>
#include <kesmo/project/model/resources/resource_file_location.hpp>
#include <kesmo/project/model/resources/resource_files.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/organisation/symbol_conversion.hpp>
#include <kesmo/project/resources/resource_deletion.hpp>
#include <kesmo/project/resources/script_resources.hpp>
#include <kesmo/project/storage/base64.hpp>

namespace kesmo::app {

namespace {

using project::EditOutcome;
using Frame = PaneFrame;

// A missing key, a value that is not a number and a negative number all come back empty, so a
// resource_id of -1 is treated like no id and ends in the handlers' "Resource not found".
std::optional<std::int64_t> unsigned_member(const json::Value& args, std::string_view key) {
    const json::Value* value = args.is_object() ? args.find(key) : nullptr;
    if (!value || !value->is_number())
        return std::nullopt;
    const auto number = value->as_integer();
    if (!number || *number < 0)
        return std::nullopt;
    return number;
}

std::optional<std::string> text_member(const json::Value& args, std::string_view key) {
    const json::Value* value = args.is_object() ? args.find(key) : nullptr;
    if (!value || !value->is_string())
        return std::nullopt;
    return value->as_string();
}

// Picks the label the commit is given for its undo entry. Import, order, rename, remove and script
// actions have their own wording; whatever else reaches a commit takes the media group label at
// the end.
std::string undo_name_of(const PaneCall& call) {
    const std::string& action = call.action;
    if (action == "import_pane_files")
        return "Import Resources";
    if (action == "order_pane_resources")
        return "Change Resource Inclusion";
    if (action == "rename_pane_resource")
        return "Change Resource Name";
    if (action == "remove_pane_resources") {
        const json::Value* ids = call.args.is_object() ? call.args.find("ids") : nullptr;
        // Counts the ids as sent, before they are decoded or compared, so [7] gives the singular
        // label and [7, 7] the plural one.
        return ids && ids->is_array() && ids->as_array().size() == 1 ? "Remove Resource"
                                                                     : "Remove Resources";
    }
    if (action == "save_resource_scripts" || action == "restore_resource_scripts")
        return "Edit Script Resources";
    return "Modify Media Group";
}

// The commit of an action's outcome, then the refresh of the document's windows.
Result<json::Value> commit_in_frame(Frame& frame, Result<PaneEdit> edit) {
    if (!edit)
        return std::unexpected(edit.error());
    // An edit that changed nothing still has an answer for the page, but it is neither committed
    // nor announced to the windows.
    if (!edit->changed)
        return std::move(edit->result);
    KESMO_TRY(apply_related_resource_import(frame.app, frame.owner, frame.snapshot, *edit,
                                            undo_name_of(frame.call)));
    // The change stays committed when the page cannot be told.
    KESMO_TRY(refresh_owner_windows(frame.app, frame.owner));
    // The result is moved out last because the commit above still takes the whole edit.
    return std::move(edit->result);
}

// Lets an operation that has no answer of its own go through the same commit as the others: its
// changed flag, base and splices move across and the result stays a default JSON value.
Result<PaneEdit> as_pane_edit(Result<EditOutcome<project::NoResult>> outcome) {
    if (!outcome)
        return std::unexpected(outcome.error());
    return PaneEdit{std::move(outcome->changed), json::Value(), std::move(outcome->base),
                    std::move(outcome->splices)};
}

Result<json::Value> pane_details(Frame& frame) {
    // Looked up by the calling window's own label and not by the owner, since the symbol being
    // edited belongs to the window that asks. With any relation kind other than 1 the rows are
    // built without an edited symbol.
    const RelationEntry relation = relation_of_label(frame.app, session_label(frame.call.label));
    std::optional<std::int64_t> edited_symbol;
    if (relation.kind == 1)
        edited_symbol = static_cast<std::int64_t>(relation.value);
    // Thumbnails come with the stage page's file versions; without them rows have none.
    return project::resource_pane_rows(frame.snapshot.project, frame.snapshot.project_path,
                                       frame.open_symbols, edited_symbol);
}

Result<json::Value> remove_resources(Frame& frame) {
    const auto ids = KESMO_TRY(id_list_arg(frame.call.args, "ids"));
    return commit_in_frame(frame, project::remove_pane_resources(frame.snapshot.project,
                                                                 frame.snapshot.project_path, ids,
                                                                 frame.open_symbols));
}

Result<json::Value> order_resources(Frame& frame) {
    const auto javascript = KESMO_TRY(id_list_arg(frame.call.args, "javascript"));
    const auto css = KESMO_TRY(id_list_arg(frame.call.args, "css"));
    auto included = KESMO_TRY(id_list_arg(frame.call.args, "included"));
    // Inclusion is a matter of membership, so this list is sorted and its repeats dropped: [5, 2,
    // 5] becomes [2, 5]. The sort has to come first because unique removes adjacent repeats only.
    // The javascript and css lists stay in the order sent, as that order is what the action sets.
    std::sort(included.begin(), included.end());
    included.erase(std::unique(included.begin(), included.end()), included.end());
    return commit_in_frame(frame, as_pane_edit(project::order_pane_resources(
                                      frame.snapshot.project, javascript, css, included)));
}

Result<json::Value> rename_in_pane(Frame& frame) {
    // A missing or non-text name becomes an empty one and is left for rename_resource to judge.
    const std::string name = text_member(frame.call.args, "name").value_or("");
    if (!frame.resource_id)
        return fail("Resource not found");
    return commit_pane_edit(
        frame, project::rename_resource(frame.snapshot.project, frame.snapshot.project_path,
                                        *frame.resource_id, name, frame.open_symbols));
}

Result<json::Value> preview_file(Frame& frame) {
    if (!frame.resource_id)
        return fail("Resource not found");
    const project::Project& project = frame.snapshot.project;
    const auto location = KESMO_TRY(project::resource_file_path(
        project, frame.snapshot.project_path, *frame.resource_id, frame.file_name));
    // The kind follows from the extension of the resolved file, not from the file_name the page
    // sent, which may be absent.
    const project::ResourceKind kind = project::resource_kind_for_extension(location.file_name);
    if (kind != project::ResourceKind::image && kind != project::ResourceKind::audio &&
        kind != project::ResourceKind::video)
        return fail("Choose an image, audio or video resource");
    // An unsaved file may have its content held by the project under its new name. Those bytes are
    // then read here and handed on; in the other cases this stays empty and read_resource_file is
    // given the name and path alone.
    std::optional<std::string> bytes;
    if (location.unsaved)
        if (const auto it = project.renamed_files.find(location.file_name);
            it != project.renamed_files.end())
            bytes = KESMO_TRY(it->second.read());
    const std::string data = KESMO_TRY(
        project::read_resource_file(location.file_name, location.project_path, std::move(bytes)));
    // The check above let three kinds through, so the last branch can only mean video.
    const char* type = kind == project::ResourceKind::image   ? "image"
                       : kind == project::ResourceKind::audio ? "audio"
                                                              : "video";
    return json::Object{{"base64", project::base64_encode(data)},
                        {"file_name", location.file_name},
                        {"mime", std::string(http::mime_type_for_extension(location.file_name))},
                        {"type", type}};
}

Result<json::Value> not_available(const PaneCall& call) {
    return fail(call.action + " is not available yet");
}

} // namespace

// The entry to the commit path for handlers outside the unnamed namespace. The edit may be an
// error, which is passed back with nothing committed.
Result<json::Value> commit_pane_edit(PaneFrame& frame, Result<PaneEdit> edit) {
    return commit_in_frame(frame, std::move(edit));
}

// Writes the value back to JSON text and parses it again as a list of unsigned integers. A missing
// key is decoded as null, so it gets the same treatment as an explicit null. Order and repeats are
// kept.
Result<std::vector<std::int64_t>> id_list_arg(const json::Value& args, std::string_view key) {
    const json::Value* value = args.is_object() ? args.find(key) : nullptr;
    // The pages' argument decoder reads the list, so its messages are the ones pages know.
    const std::string text = value ? json::write_compact(*value) : std::string("null");
    json::Cursor cursor(text);
    const std::any list = KESMO_TRY(args::read_list<args::read_u64>(cursor));
    std::vector<std::int64_t> ids;
    for (const std::any& element : std::any_cast<const std::vector<std::any>&>(list)) {
        // The type must match what read_u64 puts in the list, since any_cast throws on any other.
        const std::uint64_t id = std::any_cast<std::uint64_t>(element);
        // Ids are read as unsigned 64-bit but kept signed. 9223372036854775807 passes and
        // 9223372036854775808 is refused, where a plain cast would have turned it into a negative
        // id.
        if (id > static_cast<std::uint64_t>(INT64_MAX))
            return fail("invalid value: integer `" + std::to_string(id) + "`, expected i64");
        ids.push_back(static_cast<std::int64_t>(id));
    }
    return ids;
}

// The order matters: the session and route checks come before anything that reads or changes
// resources, and the stage import comes before the frame is built.
Result<json::Value> run_pane_action(App& app, const PaneCall& call) {
    // 1-2. A floating pane's calls belong to its document; the resources to the owner.
    const std::string key = session_label(call.label);
    const std::string owner = owner_document_label(app, key);
    {
        // The lock lasts until the end of this block, and session refers into the locked map, so
        // it must not be used further down. The handlers work from the snapshot instead.
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, key));
        // The route check also refuses a closing editor; say which it is.
        if (session.closing)
            return fail("Editor is closing");
        KESMO_TRY(check_page_route(session, call.label, call.document, call.page));
        // Read from the calling document itself (a symbol being edited proposes its own names).
        if (call.action == "symbol_conversion_options")
            return project::describe_symbol_conversion(
                session.project(), call.args.is_object() ? call.args : json::Value(json::Object{}));
    }
    // An empty optional means the action is not a stage import and the dispatch goes on. A value,
    // error included, is the final answer.
    if (auto staged = run_stage_import(app, call))
        return std::move(*staged);

    // Snapshot and open symbols are taken for the owner and not for the calling window, so an edit
    // made in a floating pane lands in the document it belongs to. The last two members stay empty
    // until the arguments are read below.
    Frame frame{app,
                call,
                owner,
                KESMO_TRY(related_documents_of_label(app, owner)),
                open_symbol_ids(app, owner),
                {},
                {}};
    if (call.action == "resource_pane_details")
        return pane_details(frame);
    // Read once for all the handlers that follow. Both may be empty, and a handler that needs one
    // has to check it, as rename and preview do with the id.
    frame.resource_id = unsigned_member(call.args, "resource_id");
    frame.file_name = text_member(call.args, "file_name");

    if (call.action == "remove_pane_resources")
        return remove_resources(frame);
    if (call.action == "order_pane_resources")
        return order_resources(frame);
    if (call.action == "rename_pane_resource")
        return rename_in_pane(frame);
    if (call.action == "import_pane_files")
        return import_pane_files(frame);
    if (call.action == "add_media_file")
        return add_media_file(frame);
    if (call.action == "remove_media_file")
        return remove_media_file(frame);
    if (call.action == "preview_resource_file")
        return preview_file(frame);
    if (call.action == "export_resource_files")
        return export_resource_files(frame);
    // Three actions share one handler; the frame carries the call, so the action's name is still
    // at hand there.
    if (call.action == "export_resource_script" || call.action == "export_output_template" ||
        call.action == "export_html_widget_code")
        return export_script_text(frame);
    if (call.action == "read_resource_script")
        return read_resource_script(frame);
    if (call.action == "read_original_resource_script")
        return read_original_resource_script(frame);
    if (call.action == "save_resource_scripts")
        return save_resource_scripts(frame);
    if (call.action == "restore_resource_scripts")
        return restore_resource_scripts(frame);
    // Separates a known action that no branch above took from a name that is not in the list at
    // all, so the page gets a different message for each.
    if (std::find(pane_action_names.begin(), pane_action_names.end(), call.action) !=
        pane_action_names.end())
        return not_available(call);
    return fail("Unknown resource operation");
}

} // namespace kesmo::app

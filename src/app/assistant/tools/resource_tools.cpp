/*
 * Checks and runs the assistant's tools that list, add, update, remove and export a project's
 * resources, and those that create, open and close symbols. A call comes in by name through
 * run_resource_tool, which finds the tool's row in the shared table and calls the function stored
 * there. Add, update and remove share one path: change_resources checks the caller, copies the
 * owner document, lets apply_resource_tool work on that copy and then commits the outcome.
 * Converting elements to a symbol instead edits the calling window's session directly, inside one
 * hold of the session lock. Work that may take long, such as downloads, file access and waiting
 * for a symbol's stage, is done after that lock is released.
 */
#include <algorithm>
#include <cstdio>
#include <functional>

#include <kesmo/app/assistant/tools/resource_tools.hpp>
#include <kesmo/app/assistant/tools/symbol_export.hpp>
#include <kesmo/app/assistant/tools/tool_table.hpp>
#include <kesmo/app/documents/related_snapshot.hpp>
#include <kesmo/app/documents/related_windows.hpp>
#include <kesmo/app/documents/snapshot_commit.hpp>
#include <kesmo/app/downloads/media_download.hpp>
#include <kesmo/app/state/document_relations.hpp>
#include <kesmo/app/state/media_probe.hpp>
#include <kesmo/app/state/page_routes.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/session_lookups.hpp>
#include <kesmo/app/state/states.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/app/web_fonts/font_service.hpp>
#include <kesmo/mcp/protocol/semantic_check.hpp>
#include <kesmo/project/clipboard/symbol_import.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/resources/describe.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>
#include <kesmo/project/model/resources/resource_files.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/model/resources/script_text.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/symbol_conversion.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/resources/svg_originals.hpp>
#include <kesmo/project/storage/local_file.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace {

// Gives back a copy of the member, or JSON null when the key is missing, so a result object can be
// filled without a branch for each optional column.
json::Value member_or_null(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value ? *value : json::Value();
}

// Looks at the key alone, not at the value's type, so a url given as a number still counts as a
// source. Anything that is not an object has no members and answers false.
bool present(const json::Value& object, std::string_view key) {
    return object.is_object() && object.find(key) != nullptr;
}

} // namespace

// A check on the text only; the file system is not touched. "/home/a/logo.png" passes, while
// "logo.png", an empty string and "//share/logo.png" are refused. The label names the argument in
// the refusal, so a nested path can be reported as changes.path.
Result<std::string> absolute_path_argument(const json::Value& value, std::string_view label) {
    if (!value.is_string())
        return fail("An absolute file path is required");
    const std::string& path = value.as_string();
    if (!path.starts_with('/') || path.starts_with("//"))
        return fail(mcp::absolute_path_refusal(label));
    return path;
}

namespace {

// The checks that need no document, so a bad argument is reported even
// when the session is gone or the route is stale.
Result<void> check_symbol_to_edit(const json::Value& arguments) {
    // The two flags are equal when both ids are given and when neither is, so this one comparison
    // refuses both cases and exactly one id gets through.
    if (present(arguments, "resource_id") == present(arguments, "element_id"))
        return fail("Give resource_id or element_id");
    // symbol_resource_of_element looks for the element inside one scene, so an element id alone
    // does not say where to search.
    if (present(arguments, "element_id") && !present(arguments, "scene_id"))
        return fail("An element requires scene_id");
    return {};
}

Result<void> check_symbol_file(const json::Value& arguments) {
    // A missing path is turned into null, which fails the string test in absolute_path_argument;
    // missing and wrongly typed paths thus give the same error.
    const json::Value* value = arguments.find("path");
    const std::string path =
        KESMO_TRY(absolute_path_argument(value ? *value : json::Value(), "path"));
    // The path is known to start with a slash here, so rfind always finds one. A path ending in a
    // slash leaves an empty file name, which has no dot and is refused below.
    const std::string file = path.substr(path.rfind('/') + 1);
    const auto dot = file.rfind('.');
    // Only what follows the last dot counts, in any letter case: "/tmp/Button.v2.KESMOSYM" is
    // accepted, "/tmp/Button.kesmosym.zip" is not.
    if (dot == std::string::npos ||
        !text::equals_ignoring_ascii_case(std::string_view(file).substr(dot + 1), "kesmosym"))
        return fail("The symbol filename must end in .kesmosym");
    return {};
}

Result<void> check_resource_changes(const json::Value& arguments) {
    const json::Value* changes = arguments.find("changes");
    // An empty changes object is refused as well as a missing one, so an update that asks for
    // nothing never reaches the document.
    if (!changes || !changes->is_object() || changes->as_object().empty())
        return fail("Missing changes");
    // url and path would each replace the resource's content, so at most one may be given; neither
    // is fine, as when only the name changes.
    if (present(*changes, "url") && present(*changes, "path"))
        return fail("Give only one replacement source");
    // The checked path is dropped here; apply_resource_tool reads and checks the argument again
    // when it opens the file.
    if (const json::Value* path = changes->find("path"))
        (void)KESMO_TRY(absolute_path_argument(*path, "changes.path"));
    if (const json::Value* url = changes->find("url")) {
        if (!url->is_string())
            return fail("Invalid resource URL");
        KESMO_TRY(require_web_url(url->as_string(), false));
    }
    return {};
}

Result<void> check_resource_source(const json::Value& arguments) {
    // Counts how many of the four sources are given. No source gives 0 and a url together with a
    // path gives 2; both are refused, since apply_resource_tool would otherwise take the first
    // source it tests for and ignore the rest.
    int sources = 0;
    for (std::string_view source : {"url", "path", "google_font", "download_url"})
        sources += present(arguments, source) ? 1 : 0;
    if (sources != 1)
        return fail("Give exactly one resource source");
    // The type and the url must come together or not at all. A path, download or font source
    // therefore may not carry a resource_type.
    if (present(arguments, "resource_type") != present(arguments, "url"))
        return fail("Give resource_type only with url");
    if (const json::Value* url = arguments.find("url"); url && url->is_string()) {
        KESMO_TRY(require_web_url(url->as_string(), false));
        // An address is not fetched by these tools, so nothing but this argument tells a style
        // sheet from a script; the two spellings are matched exactly, letter case included.
        const json::Value* type = arguments.find("resource_type");
        if (!type || !type->is_string() ||
            (type->as_string() != "css" && type->as_string() != "javascript"))
            return fail("Unknown URL resource type");
    }
    if (const json::Value* url = arguments.find("download_url"); url && url->is_string())
        KESMO_TRY(require_web_url(url->as_string(), true));
    // The family doubles as the resource's name, so a separate name is refused. A family of
    // nothing but white space is empty once trimmed and is refused too.
    if (const json::Value* font = arguments.find("google_font"); font && font->is_string())
        if (present(arguments, "name") || text::trim_ascii_white_space(font->as_string()).empty())
            return fail("A Google font is named by its family");
    if (const json::Value* path = arguments.find("path"))
        (void)KESMO_TRY(absolute_path_argument(*path, "path"));
    return {};
}

// The symbol resource an instance shows, the instance named by scene_id,
// element_id and layer.
Result<std::int64_t> symbol_resource_of_element(const project::Project& project,
                                                const json::Value& arguments) {
    // The scene, the element and its resource id are all read from this one manifest, and the
    // pointers below point into it, so it must outlive them.
    const json::Value manifest = KESMO_TRY(project::read_manifest(project));
    const json::Value* document = manifest.find("document");
    const json::Value* scene_value = arguments.find("scene_id");
    if (!document || !scene_value || !scene_value->as_integer())
        return fail("Unknown scene");
    const std::int64_t scene_id = scene_value->as_integer().value_or(0);
    // Required for both layers: even when the element is sought in the across layer, scene_id must
    // name a scene that exists.
    const json::Value* scene = KESMO_TRY(project::require_scene(*document, scene_id));
    // Only the exact string "across" picks the other container; a missing layer or any other value
    // means the scene itself.
    const json::Value* layer = arguments.find("layer");
    const json::Value* container =
        layer && layer->is_string() && layer->as_string() == "across"
            ? project::find_layer_container(*document, scene_id, project::LayerKind::Across)
            : scene;
    const json::Value* element_id = arguments.find("element_id");
    // A missing container, a missing or non-integer element_id and an unknown id all end as a null
    // element, so the next test covers them together with elements that are not symbols.
    const json::Value* element =
        container && element_id && element_id->as_integer()
            ? project::find_element_by_id(*container, *element_id->as_integer())
            : nullptr;
    if (!element || project::element_type_of(*element) != project::ElementType::Symbol)
        return fail("The element is not a symbol instance");
    const json::Value* resource = element->find("resourceId");
    if (!resource || !resource->as_integer())
        return fail("The symbol instance has no resource");
    return *resource->as_integer();
}

// The symbol edit_symbol opens: the resource given, else the one the
// instance shows.
Result<std::int64_t> symbol_to_edit(const project::Project& project, const json::Value& arguments) {
    // The id is passed on as given, without looking it up in the project. A resource_id that is
    // not an integer falls through to the element lookup, which then reports its own error.
    if (const json::Value* id = arguments.find("resource_id"); id && id->as_integer())
        return *id->as_integer();
    return symbol_resource_of_element(project, arguments);
}

// The selection becomes a symbol in the calling window's own document (a
// symbol being edited too), committed with the instance selected.
Result<json::Value> create_symbol_from_elements(App& app, const TargetDocument& target,
                                                const std::string& key,
                                                const json::Value& arguments) {
    // Declared outside the locked block because it is returned after the lock is gone.
    json::Value result;
    {
        // Held from the route check through the commit, so the session that was checked is the
        // same one that is converted and changed. The block ends before the window calls below,
        // which must not run under the lock.
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        Session& session = *KESMO_TRY(require_session(*sessions, key));
        KESMO_TRY(check_page_route(session, target.label, target.document, target.page));
        if (session.closing)
            return fail("Editor is closing");
        if (!session.editable())
            return fail("This project is open for inspection");
        // The outcome holds the converted project and the tool's answer; the session takes it over
        // only at commit_session_edit.
        auto outcome = KESMO_TRY(project::convert_to_symbol_resource(
            session.project(), session.project_path, arguments));
        const json::Value* scene = arguments.find("scene_id");
        const auto scene_id = scene ? scene->as_integer() : std::nullopt;
        if (!scene_id)
            return fail("No active scene");
        // The new instance's id comes from the conversion's answer. It is needed to select the
        // instance, so without it the call stops before anything is committed.
        const json::Value* element = outcome.result.find("element_id");
        const auto element_id = element ? element->as_integer() : std::nullopt;
        if (!element_id)
            return fail("No symbol instance");
        const json::Value* layer = arguments.find("layer");
        const bool across = layer && layer->is_string() && layer->as_string() == "across";
        // Copied before the outcome is moved into the edit on the next line; reading it afterwards
        // would read a moved-from value.
        result = outcome.result;
        SessionEdit edit = session_edit(std::move(outcome), *scene_id, {*element_id});
        KESMO_TRY(
            commit_session_edit(session, std::move(edit), "Convert to Symbol", false, across));
    }
    // The conversion stays committed when a page cannot be told.
    if (auto refreshed = app.platform.evaluate(target.label, "window.refreshEditor?.()");
        !refreshed)
        std::fprintf(stderr, "Cannot refresh the editor: %s\n", refreshed.error().message.c_str());
    refresh_document_windows(app, target.label);
    return result;
}

// The caller's session and route, checked while the session map is locked;
// `read` reads the session then. A floating window's calls belong to its
// document window, `key`.
Result<void> check_caller(App& app, const TargetDocument& target, const std::string& key,
                          const std::function<Result<void>(const Session&)>& read = {}) {
    // The lock lasts only for this call. The document may change once it returns, so a caller that
    // needs the session's content in the same state must read it through `read`.
    auto sessions = lock_shared(app.states.get<SessionMap>().shared);
    Session& session = *KESMO_TRY(require_session(*sessions, key));
    KESMO_TRY(check_page_route(session, target.label, target.document, target.page));
    if (session.closing)
        return fail("Editor is closing");
    // An empty std::function tests false, so callers that only want the checks can leave the
    // argument out. A failure in `read` is returned as the failure of the whole check.
    if (read)
        KESMO_TRY(read(session));
    return {};
}

// Opening or closing a symbol changes the window's levels, not the
// document; the open waits for the symbol's stage, without the lock.
Result<json::Value> symbol_levels_after(App& app, const TargetDocument& target,
                                        const std::string& key,
                                        std::optional<std::int64_t> symbol) {
    // A symbol id opens that symbol; end_symbol_edit_tool passes no value to close. The list that
    // comes back is handed to the caller as "editing".
    json::Array editing = KESMO_TRY(open_symbol_editor(app, target.label, key, symbol));
    return json::Value(json::Object{{"editing", std::move(editing)}});
}

// The changing tools on a working copy of the owner's project, committed as
// one step when the document is still the one the copy was taken from.
Result<json::Value> change_resources(App& app, const TargetDocument& target, std::string_view name,
                                     ResourceChange change, const json::Value& arguments) {
    // key is the document window the call belongs to, owner the document whose project is changed.
    // They can differ when the window is editing a symbol, so the route is checked against key
    // while the copy, the commit and the refresh use owner.
    const std::string key = session_label(target.label);
    const std::string owner = owner_document_label(app, key);
    KESMO_TRY(check_caller(app, target, key));
    // The same copy is handed to the commit below, which compares against it; taking a fresh one
    // there would hide edits made while a file was being read or downloaded.
    const RelatedSnapshot copy = KESMO_TRY(related_documents_of_label(app, owner));
    const std::set<std::int64_t> open_symbols = open_symbol_ids(app, owner);
    auto outcome = KESMO_TRY(
        apply_resource_tool(copy, name, change, arguments, open_symbols, media_prober_of(app)));
    // An outcome without a change returns before the commit, so asking for a font the project
    // already has adds no undo step and refreshes no window.
    if (!outcome.changed)
        return std::move(outcome.result);
    const std::string label = resource_undo_label(change, arguments);
    KESMO_TRY(apply_related_resource_import(app, owner, copy, outcome, label));
    KESMO_TRY(refresh_owner_windows(app, owner));
    return std::move(outcome.result);
}

} // namespace

Result<json::Value> list_resources_tool(App& app, const TargetDocument& target, std::string_view,
                                        const json::Value& arguments) {
    const std::string key = session_label(target.label);
    // Read for the calling window, not the owner, since it tells which symbol this window has
    // open.
    const RelationEntry relation = relation_of_label(app, key);
    const std::string owner = owner_document_label(app, key);
    KESMO_TRY(check_caller(app, target, key));
    const RelatedSnapshot copy = KESMO_TRY(related_documents_of_label(app, owner));
    // The rows, the symbol this window edits marked current.
    const json::Value manifest = KESMO_TRY(project::read_manifest(copy.project));
    const json::Value* document = manifest.find("document");
    project::ResourceQuery query;
    // Without a type the query keeps its default kind; a type that is not a string is passed over
    // in the same way.
    if (const json::Value* type = arguments.find("type"); type && type->is_string())
        query.kind = type->as_string();
    // Only for a relation of kind 1 is the value used as a symbol's resource id; for other kinds
    // no row is marked current.
    if (relation.kind == 1)
        query.current_symbol = static_cast<std::int64_t>(relation.value);
    query.media_details = true;
    query.prober = media_prober_of(app);
    return project::describe_resources(copy.project, copy.project_path,
                                       document ? *document : json::Value(), query);
}

Result<json::Value> add_resource_tool(App& app, const TargetDocument& target, std::string_view name,
                                      const json::Value& arguments) {
    // Runs before any session is looked up, so a wrong argument costs neither a snapshot nor a
    // download.
    KESMO_TRY(check_resource_source(arguments));
    return change_resources(app, target, name, ResourceChange::add, arguments);
}

Result<json::Value> update_resource_tool(App& app, const TargetDocument& target,
                                         std::string_view name, const json::Value& arguments) {
    KESMO_TRY(check_resource_changes(arguments));
    return change_resources(app, target, name, ResourceChange::update, arguments);
}

Result<json::Value> remove_resource_tool(App& app, const TargetDocument& target,
                                         std::string_view name, const json::Value& arguments) {
    // No argument check comes first, unlike add and update; the arguments go as given to the
    // resource operation, which also receives the ids of the symbols now open.
    return change_resources(app, target, name, ResourceChange::remove, arguments);
}

// The export reads the owner's project as it stands, symbols open in their
// editors included, and holds no lock while it writes.
Result<json::Value> export_symbol_tool(App& app, const TargetDocument& target, std::string_view,
                                       const json::Value& arguments) {
    KESMO_TRY(check_symbol_file(arguments));
    const std::string key = session_label(target.label);
    const std::string owner = owner_document_label(app, key);
    KESMO_TRY(check_caller(app, target, key));
    const RelatedSnapshot current = KESMO_TRY(related_documents_of_label(app, owner));
    return export_symbol_file(current.project, current.project_path, arguments);
}

// The instance edit_symbol names is found in what the window shows while
// the session is locked.
Result<json::Value> edit_symbol_tool(App& app, const TargetDocument& target, std::string_view,
                                     const json::Value& arguments) {
    KESMO_TRY(check_symbol_to_edit(arguments));
    const std::string key = session_label(target.label);
    std::optional<std::int64_t> symbol;
    // The callback fills symbol while the lock is held, and the editor is opened only after
    // check_caller has returned and released it. Opening it inside the callback would keep the
    // session map locked while the stage loads.
    KESMO_TRY(check_caller(app, target, key, [&](const Session& session) -> Result<void> {
        symbol = KESMO_TRY(symbol_to_edit(session.project(), arguments));
        return {};
    }));
    return symbol_levels_after(app, target, key, symbol);
}

Result<json::Value> end_symbol_edit_tool(App& app, const TargetDocument& target, std::string_view,
                                         const json::Value&) {
    const std::string key = session_label(target.label);
    KESMO_TRY(check_caller(app, target, key));
    return symbol_levels_after(app, target, key, std::nullopt);
}

Result<json::Value> create_symbol_from_elements_tool(App& app, const TargetDocument& target,
                                                     std::string_view,
                                                     const json::Value& arguments) {
    return create_symbol_from_elements(app, target, session_label(target.label), arguments);
}

namespace {

// A name must be in the table, belong to the resource group and have a function to call.
// is_resource_tool and run_resource_tool both rely on this, so a name the first accepts cannot
// lead the second to a null pointer.
const ToolRow* resource_tool_row(std::string_view name) {
    const ToolRow* row = find_tool_row(name);
    if (row == nullptr || row->group != mcp::ToolGroup::resource || row->on_target == nullptr)
        return nullptr;
    return row;
}

} // namespace

bool is_resource_tool(std::string_view name) {
    return resource_tool_row(name) != nullptr;
}

Result<json::Value> run_resource_tool(App& app, const TargetDocument& target, std::string_view name,
                                      const json::Value& arguments) {
    const ToolRow* row = resource_tool_row(name);
    if (row == nullptr)
        return fail("Unknown resource operation");
    // Hands on the name stored in the row; change_resources passes it down to become the
    // operation's name.
    return row->on_target(app, target, row->name, arguments);
}

namespace {

// The resource operation reads what an added resource is to be under
// `changes`, as an update gives it; the tool gives it beside its source.
json::Value operation_arguments(ResourceChange change, const json::Value& arguments) {
    // Updates already carry `changes` and removals need none, so both go through untouched.
    if (change != ResourceChange::add || !arguments.is_object())
        return arguments;
    json::Object changes;
    // For example, {"path": "/a/logo.png", "name": "Logo"} keeps both members and gains changes =
    // {"name": "Logo"}. The file sources are left out because their content travels separately as
    // a ResourceFileInput.
    for (std::string_view key : {"name", "url", "resource_type", "included", "order"})
        if (const json::Value* value = arguments.find(key))
            changes.set(key, *value);
    json::Value given = arguments;
    given.as_object().set("changes", std::move(changes));
    return given;
}

} // namespace

std::string resource_undo_label(ResourceChange change, const json::Value& arguments) {
    // The label follows the source for an add: a font, then a url, with path and download_url both
    // falling to "Import Resource".
    switch (change) {
    case ResourceChange::add:
        return present(arguments, "google_font") ? "Add Google Font"
               : present(arguments, "url")       ? "Import Resource URL"
                                                 : "Import Resource";
    case ResourceChange::update: {
        const json::Value* changes = arguments.find("changes");
        // True only when name is the single change: {"name": "Logo"} gives "Change Resource Name",
        // {"name": "Logo", "order": 2} gives "Update Resource".
        const bool name_only = changes && changes->is_object() &&
                               changes->as_object().size() == 1 && present(*changes, "name");
        return name_only ? "Change Resource Name" : "Update Resource";
    }
    case ResourceChange::remove:
        return "Remove Resource";
    }
    // Reached only by a value outside the three enumerators; it gives the function a result on
    // every path.
    return "Update Resource";
}

Result<project::EditOutcome<json::Value>>
apply_resource_tool(const RelatedSnapshot& copy, std::string_view name, ResourceChange change,
                    const json::Value& arguments, const std::set<std::int64_t>& open_symbols,
                    const project::MediaProber* prober) {
    // Everything below works on the copy and returns an outcome; no session is touched, and
    // committing is left to the caller. The sources are tried in the order path, download_url,
    // google_font, then whatever needs no file.
    const std::string operation(name);
    const bool adds = change == ResourceChange::add;
    const json::Value* changes = arguments.find("changes");
    // An add has its path at the top level, an update has it inside changes. A removal gets null
    // even if a path was given, and so goes on to the plain operation at the end.
    const json::Value* path_value =
        adds ? arguments.find("path")
        : change == ResourceChange::update && changes && changes->is_object()
            ? changes->find("path")
            : nullptr;
    if (path_value) {
        // 1. A local file, read whole; a text file's digest records its original.
        const std::string path =
            KESMO_TRY(absolute_path_argument(*path_value, adds ? "path" : "changes.path"));
        const std::string file_name = path.substr(path.rfind('/') + 1);
        // "/a/b/" leaves an empty name and is refused here, before any read. The name is stored
        // with the resource, so it must also be valid UTF-8.
        if (file_name.empty() || !text::is_valid_utf8(file_name))
            return fail("Invalid resource filename");
        // Only an add imports a symbol file this way; an update with such a path goes through the
        // ordinary file replacement below.
        if (adds &&
            project::resource_kind_for_extension(file_name) == project::ResourceKind::symbol) {
            // A symbol file brings what its document uses.
            const json::Value* given = arguments.find("name");
            // The name is passed as null unless a string was given.
            auto imported = KESMO_TRY(
                project::import_symbol_file(copy.project, copy.project_path, path, file_name,
                                            given && given->is_string() ? *given : json::Value(),
                                            [](std::uint64_t) { return true; }));
            return std::move(*imported);
        }
        project::FileBytes bytes = KESMO_TRY(project::read_local_file(path));
        std::optional<std::string> digest;
        // The digest must be taken now, because the bytes are moved into the operation below.
        // Files that are not text leave it empty and get no record of an original.
        if (project::is_text_resource_extension(file_name))
            digest = project::script_file_digest(file_name, KESMO_TRY(bytes.read()));
        auto outcome = KESMO_TRY(project::apply_resource_operation(
            copy.project, copy.project_path, operation, operation_arguments(change, arguments),
            project::ResourceFileInput{file_name, std::move(bytes)}, open_symbols));
        // The original can be recorded only after the operation, since the resource's id comes
        // from its result. The record is added to the same outcome, so it is committed and undone
        // together with the resource.
        const json::Value* id = outcome.result.find("resource_id");
        if (digest && id && id->as_integer())
            KESMO_TRY(
                project::record_original_svg_resource(outcome, *id->as_integer(), path, *digest));
        return outcome;
    }
    if (const json::Value* url = arguments.find("download_url"); url && url->is_string()) {
        // 2. A download, held whole in memory, probed before it is added.
        const http::Client client = KESMO_TRY(build_download_client());
        const std::string_view address = text::trim_ascii_white_space(url->as_string());
        // The trimmed address is checked here, as it is the one fetched; the earlier check saw the
        // argument with any white space around it.
        KESMO_TRY(require_web_url(address, true));
        MediaDownload download =
            KESMO_TRY(download_media_file(client, address, download_size_limit));
        // The name is worked out from the final address and the content type of the answer, not
        // from the address that was asked for.
        const std::string file_name =
            KESMO_TRY(downloaded_media_name(download.final_url, download.content_type));
        // Done while the bytes are still held here, before they are moved into the operation.
        // Content that cannot be probed as media is refused and the project stays unchanged.
        if (!project::probe_resource_media(prober, download.bytes, file_name))
            return fail("Cannot decode downloaded media");
        return project::apply_resource_operation(
            copy.project, copy.project_path, operation, operation_arguments(change, arguments),
            project::ResourceFileInput{file_name, project::FileBytes(std::move(download.bytes))},
            open_symbols);
    }
    if (const json::Value* font = arguments.find("google_font"); font && font->is_string()) {
        // 3. A family the project has already, letter case aside, is kept.
        const std::string family(text::trim_ascii_white_space(font->as_string()));
        const json::Value manifest = KESMO_TRY(project::read_manifest(copy.project));
        const json::Value* document = manifest.find("document");
        // No prober or media details are set, as only the family, name and id of the rows are
        // used.
        project::ResourceQuery query;
        query.kind = "font";
        const json::Value fonts = KESMO_TRY(project::describe_resources(
            copy.project, copy.project_path, document ? *document : json::Value(), query));
        // The comparison ignores ASCII letter case, so "open sans" finds an existing "Open Sans".
        // The known row's name and id are returned with changed set to false, and nothing is
        // downloaded.
        for (const json::Value& row : fonts.as_array())
            if (const json::Value* known = row.find("family");
                known && known->is_string() &&
                text::equals_ignoring_ascii_case(known->as_string(), family))
                return project::EditOutcome<json::Value>{
                    std::nullopt,
                    json::Object{{"changed", false},
                                 {"name", member_or_null(row, "name")},
                                 {"resource_id", member_or_null(row, "resource_id")},
                                 {"type", "font"}},
                    {},
                    {}};
        FamilyDownload download =
            KESMO_TRY(download_google_font_family(shared_font_catalogue(), family));
        // The download supplies file name, bytes and a row of its own; file_name is read while
        // bytes and row are moved out, so download must not be used after this.
        return project::apply_resource_operation(
            copy.project, copy.project_path, operation, operation_arguments(change, arguments),
            project::ResourceFileInput{download.file_name,
                                       project::FileBytes(std::move(download.bytes)),
                                       std::move(download.row)},
            open_symbols);
    }
    // 4. Addresses, removals and updates without a new file.
    return project::apply_resource_operation(copy.project, copy.project_path, operation,
                                             operation_arguments(change, arguments), std::nullopt,
                                             open_symbols);
}

} // namespace kesmo::app

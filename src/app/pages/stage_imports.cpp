/*
 * Runs four page actions that change the stage: inserting files from a dialog, pasting or dropping
 * files, placing resources from the pane, and replacing the source of what is selected. Each
 * handler takes a snapshot with begin_resource_import, has a changed project built from it, and
 * gives both to finish_resource_import as one named step. The three that read files do so inside
 * run_blocking, while a registration from register_canvas_insert holds the progress object they
 * report to. Bad arguments are refused before any file is read, and a cancelled dialog answers
 * null with the document unchanged.
 */
#include <algorithm>

#include <kesmo/app/documents/file_dialogs.hpp>
#include <kesmo/app/documents/file_drops.hpp>
#include <kesmo/app/documents/resource_import.hpp>
#include <kesmo/app/downloads/media_download.hpp>
#include <kesmo/app/edits/file_imports.hpp>
#include <kesmo/app/edits/pane_resources.hpp>
#include <kesmo/app/edits/pasteboard_reading.hpp>
#include <kesmo/app/edits/stage_inserts.hpp>
#include <kesmo/app/pages/arguments.hpp>
#include <kesmo/app/pages/resource_pane.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/window_labels.hpp>
#include <kesmo/app/state/window_refreshes.hpp>
#include <kesmo/project/storage/temp_file.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

// A missing member, one of another type and arguments that are no object all give nullopt, so a
// caller's value_or covers the three cases alike. An empty string counts as present.
std::optional<std::string> text_of(const json::Value& args, std::string_view key) {
    const json::Value* value = args.is_object() ? args.find(key) : nullptr;
    return value && value->is_string() ? std::optional(value->as_string()) : std::nullopt;
}

// Callers compare the result directly with a plain number. An empty optional equals no number, so
// a missing argument fails such a check without a test of its own.
std::optional<std::int64_t> number_of(const json::Value& args, std::string_view key) {
    const json::Value* value = args.is_object() ? args.find(key) : nullptr;
    return value && value->is_number() ? value->as_integer() : std::nullopt;
}

// A present value read as the pages' decoder reads it, so its messages are theirs.
template <args::Decoder Reader, class T>
Result<T> decoded(const json::Value& value) {
    // The readers work on a cursor over JSON text, so the parsed value is written out again first.
    // T must be exactly the type the reader stores: std::any_cast converts nothing and throws on a
    // mismatch.
    const std::string text = json::write_compact(value);
    json::Cursor cursor(text);
    return std::any_cast<T>(KESMO_TRY(Reader(cursor)));
}

// A missing point is handed to the decoder as a default value, so the decoder decides on it and
// words the message. Callers for whom the point is optional must look for the member first.
Result<StagePoint> stage_point(const json::Value& args) {
    const json::Value* value = args.is_object() ? args.find("point") : nullptr;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // argument of KESMO_TRY.
    const auto pair = KESMO_TRY(
        (decoded<args::read_number_pair, std::array<double, 2>>(value ? *value : json::Value())));
    return StagePoint{pair[0], pair[1]};
}

bool any_ogg(const std::vector<fs::path>& paths) {
    return std::any_of(paths.begin(), paths.end(),
                       [](const fs::path& path) { return has_ogg_extension(path); });
}

std::vector<fs::path> as_paths(const std::vector<std::string>& names) {
    return {names.begin(), names.end()};
}

// Nothing is committed until the chosen files have been worked through. Files that fail do not
// stop the others from being inserted: their messages go into the reply beside the successful
// edit.
Result<json::Value> insert_canvas_files(App& app, const PaneCall& call) {
    const std::string& window = call.label;
    const std::string key = session_label(window);
    // 1-2. The dialog of the kind; its English title names the step.
    const std::string type = text_of(call.args, "type").value_or("");
    const std::string image_type = text_of(call.args, "image_type").value_or("background");
    InsertDialog insert = KESMO_TRY(insert_file_dialog(app, window, call.args, type, image_type));
    insert.dialog.choose_several = true;
    // 3-5. The document as shown, and the window's import slot.
    const auto scene_id = number_of(call.args, "scene_id");
    if (!scene_id)
        return fail("Missing scene ID");
    // Taken before the dialog opens and used again for the commit, so the edit is built on the
    // document as it was at this point, however long the dialog stays open.
    const ResourceImportSnapshot snapshot = KESMO_TRY(begin_resource_import(app, key, *scene_id));
    auto registration =
        KESMO_TRY(register_canvas_insert(app, window, project::insert_report_threshold));
    // 6-7. The files.
    const auto chosen = app.platform.file_dialog(insert.dialog);
    // Cancelling is no error. The test for an empty list also protects paths.front() below.
    if (!chosen || chosen->empty())
        return json::Value();
    const std::vector<fs::path> paths = as_paths(*chosen);
    // Only the first chosen file decides which folder is remembered for this kind of dialog.
    KESMO_TRY(remember_file_folder(app, window, import_dialog_kind(type), paths.front()));
    // 8. Resources and elements on a copy.
    StageInsertRegistration* running = registration.get();
    // The work captures locals by reference and uses a raw pointer into the registration. Both
    // hold because this function waits for the result here, with the registration still in scope.
    InsertedFiles inserted = KESMO_TRY(run_blocking<InsertedFiles>(app.runtime, [&] {
        const ImportBase base{snapshot.working, snapshot.project_path, snapshot.edited_symbol};
        return Result<InsertedFiles>(
            insert_files_into_scene(base, *scene_id, paths, type, image_type, running->progress));
    }));
    // 9. One step, the new elements selected.
    if (!inserted.element_ids.empty()) {
        // The last argument tells whether the present selection is kept. It is false here because
        // the new elements are to be selected instead.
        KESMO_TRY(finish_resource_import(app, key, snapshot, std::move(inserted.project),
                                         inserted.element_ids, insert.title, false));
        refresh_document_windows(app, window);
    }
    // 10. A symbol refused inside itself is told apart.
    json::Array failed;
    // A refused symbol is recognised by its message alone, so this wording must stay equal to the
    // one used where the refusal is made. Three failures with one refusal among them give two
    // entries in the failed list and the flag set; several refusals still give one flag.
    bool refused = false;
    for (std::string& failure : inserted.failures) {
        if (failure.find("A symbol cannot contain itself") != std::string::npos)
            refused = true;
        else
            failed.push_back(std::move(failure));
    }
    // Here "failed" is a list of messages, while paste_canvas_files answers a count under the same
    // name.
    json::Object reply{{"failed", std::move(failed)}, {"symbol_refused", refused}};
    // The member is left out, not set to false, when it does not apply.
    if (!inserted.element_ids.empty() && any_ogg(paths))
        reply.set("ogg_media", true);
    return json::Value(std::move(reply));
}

// Pasted addresses fetched into index folders of the operation's private
// folder, one after the other; a stop tries no further address.
struct Downloads {
    // Files fetched so far, in the order of their addresses. Addresses not reached because of a
    // stop appear neither here nor in the failure count.
    std::vector<fs::path> paths;
    std::size_t failed = 0;
};
// Failures are counted, not returned, so one bad address does not keep the others from being
// fetched.
Downloads download_addresses(App& app, const std::string& window,
                             const std::vector<std::string>& addresses, const fs::path& folder,
                             const project::InsertProgress& progress) {
    Downloads downloads;
    // Reads the flag anew at each call. It is also passed to download_media_file, so a stop can be
    // noticed during a transfer and not just between two.
    const auto stopped = [&] { return progress.stop->load(); };
    // The page is told the position from zero and the total: the second of three addresses sends 1
    // and 3. The report's own result is ignored, since a page that cannot show progress must not
    // end the download.
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        (void)app.platform.evaluate(window, "window.kesmoInsertProgress?.(" + std::to_string(i) +
                                                "," + std::to_string(addresses.size()) + ",true)");
        if (stopped())
            break;
        // The lambda is called on the spot so that KESMO_TRY leaves only the lambda. Used directly
        // in the loop, it would leave the whole function at the first failing address.
        const auto fetched = [&]() -> Result<fs::path> {
            const http::Client client = KESMO_TRY(build_download_client());
            KESMO_TRY(require_web_url(addresses[i], true));
            const MediaDownload download =
                KESMO_TRY(download_media_file(client, addresses[i], download_size_limit, stopped));
            // A folder for each position keeps files of the same name apart: two addresses that
            // both end in a.png land in 0 and 1.
            const fs::path index = folder / std::to_string(i);
            // One variable serves both steps. The permissions are set only if the folder was made
            // without error, so a failure of the first step is not overwritten before the check.
            std::error_code error;
            fs::create_directory(index, error);
            if (!error)
                fs::permissions(index, fs::perms::owner_all, error);
            if (error)
                return fail(error.message());
            const fs::path file =
                index / safe_pasted_file_name(PasteboardEntry{false, addresses[i]}, "download");
            KESMO_TRY(write_through_temporary_file(file, download.bytes, false));
            return file;
        }();
        // Success is tested first, so a file that was finished just as the stop came is kept. A
        // failure while stopped is taken for the stop itself and is not counted.
        if (fetched)
            downloads.paths.push_back(*fetched);
        else if (stopped())
            break;
        else
            ++downloads.failed;
    }
    return downloads;
}

Result<json::Value> paste_canvas_files(App& app, const PaneCall& call) {
    const std::string& window = call.label;
    const std::string key = session_label(window);
    // 1-2. Where, and which files: dropped, or on the pasteboard.
    const auto scene_id = number_of(call.args, "scene_id");
    if (!scene_id)
        return fail("Missing scene ID");
    const StagePoint point = KESMO_TRY(stage_point(call.args));
    std::vector<fs::path> paths;
    std::vector<std::string> addresses;
    std::optional<PastedContent::Bitmap> bitmap;
    // A drop fills only the paths. The addresses and the bitmap then stay empty, and the steps for
    // the temporary folder are skipped.
    if (const auto token = text_of(call.args, "drop_token")) {
        paths = as_paths(KESMO_TRY(take_dropped_files(app, window, *token)));
    } else {
        // Text is pasted by the stage itself.
        PastedContent content = KESMO_TRY(paste_clipboard_images(app.platform, true));
        if (content.kind != PastedContent::Kind::files)
            return json::Value();
        paths = as_paths(content.paths);
        addresses = std::move(content.addresses);
        bitmap = std::move(content.bitmap);
    }
    // 3. The document as shown, and the window's import slot.
    const ResourceImportSnapshot snapshot = KESMO_TRY(begin_resource_import(app, key, *scene_id));
    auto registration =
        KESMO_TRY(register_canvas_insert(app, window, project::paste_report_threshold));
    // 4-5. The bitmap and downloads, readable by the user alone, gone with
    // the operation.
    std::optional<TemporaryFolder> downloaded;
    // The folder declared above must stay in scope until the paste has run, because the paths
    // handed to it point inside.
    Downloads downloads;
    // The later uses of the folder depend on these same two conditions. A further source that
    // writes files there must be added here too.
    if (!addresses.empty() || bitmap) {
        std::error_code error;
        const fs::path system_temporary = fs::temp_directory_path(error);
        if (error)
            return fail(error.message());
        downloaded.emplace(KESMO_TRY(
            project::create_temp_directory(system_temporary, project::system_file_system(), 0700)));
    }
    if (bitmap) {
        const fs::path file = downloaded->path / bitmap->name;
        // The bytes are viewed as characters without a copy, and the length is passed along, so
        // zero bytes inside the image do not cut it short.
        KESMO_TRY(write_through_temporary_file(
            file,
            std::string_view(reinterpret_cast<const char*>(bitmap->bytes.data()),
                             bitmap->bytes.size()),
            false));
        paths.push_back(file);
    }
    if (!addresses.empty()) {
        downloads =
            download_addresses(app, window, addresses, downloaded->path, registration->progress);
        // The order is now pasteboard files, then the bitmap, then the downloads.
        paths.insert(paths.end(), downloads.paths.begin(), downloads.paths.end());
    }
    // 6. Nothing to import.
    if (paths.empty())
        return json::Value(json::Object{
            {"failed", json::Value::integer(static_cast<std::int64_t>(downloads.failed))},
            {"symbol_refused", false}});
    // 7. Resources and elements on a copy, in a cascade from the point.
    StageInsertRegistration* running = registration.get();
    PastedFiles pasted = KESMO_TRY(run_blocking<PastedFiles>(app.runtime, [&] {
        const ImportBase base{snapshot.working, snapshot.project_path, snapshot.edited_symbol};
        return Result<PastedFiles>(
            paste_files_into_scene(base, *scene_id, paths, point, running->progress));
    }));
    // 8. One "Paste" step; scripts alone keep the selection.
    if (pasted.changed) {
        // A paste can change the project without making an element. There is then nothing new to
        // select, so the old selection stays.
        const bool keep = pasted.element_ids.empty();
        KESMO_TRY(finish_resource_import(app, key, snapshot, std::move(pasted.project),
                                         pasted.element_ids, "Paste", keep));
        refresh_document_windows(app, window);
    }
    // 9.
    const auto failed = static_cast<std::int64_t>(pasted.failed + downloads.failed);
    json::Object reply{{"failed", json::Value::integer(failed)},
                       {"symbol_refused", pasted.symbol_refused}};
    if (pasted.changed && any_ogg(paths))
        reply.set("ogg_media", true);
    return json::Value(std::move(reply));
}

// Needs no dialog, import slot or background run, because it places resources the document already
// has.
Result<json::Value> insert_resources_on_stage(App& app, const PaneCall& call) {
    const std::string& window = call.label;
    const std::string key = session_label(window);
    // 1-2. The scene, the point when one is given, the resources.
    const auto scene_id = number_of(call.args, "scene_id");
    if (!scene_id)
        return fail("No active scene");
    // No point at all is allowed, but a point that cannot be decoded is an error.
    std::optional<StagePoint> point;
    if (call.args.is_object() && call.args.find("point"))
        point = KESMO_TRY(stage_point(call.args));
    const ResourceImportSnapshot snapshot = KESMO_TRY(begin_resource_import(app, key, *scene_id));
    const auto ids = KESMO_TRY(id_list_arg(call.args, "ids"));
    // 3-4. One element each, selected, as one step.
    PlacedResources placed = KESMO_TRY(insert_pane_resources(
        snapshot.working, *scene_id, ids, snapshot.edited_symbol, point, std::nullopt));
    KESMO_TRY(finish_resource_import(app, key, snapshot, std::move(placed.project),
                                     placed.element_ids, "Insert Element", false));
    // 5. A drop leaves the keyboard on the stage.
    if (point) {
        (void)app.platform.focus(window);
        (void)app.platform.evaluate(window, "document.getElementById('canvas-frame')?.focus()");
    }
    // The refresh after this serves the other windows, so this one is told by script. The step is
    // already committed here, and an error from the script does not undo it.
    KESMO_TRY(app.platform.evaluate(window, "window.refreshEditor?.()"));
    refresh_document_windows(app, window);
    return json::Value();
}

// What the page believes is compared with the snapshot before the dialog opens, so a stale page is
// refused before the user is asked for a file.
Result<json::Value> replace_source_file(App& app, const PaneCall& call) {
    const std::string& window = call.label;
    const std::string key = session_label(window);
    const json::Value& args = call.args;
    // 1-3. What is replaced.
    const auto scene_id = number_of(args, "scene_id");
    if (!scene_id)
        return fail("Missing scene ID");
    SourceReplacement request;
    request.background = text_of(args, "source") == "background";
    request.type = text_of(args, "type").value_or("");
    if (request.type != "image" && request.type != "audio" && request.type != "video")
        return fail("Unknown source type");
    if (request.background && request.type != "image")
        return fail("The background needs an image");
    // 4-6. The page's view of the selection and the time must still hold.
    const ResourceImportSnapshot snapshot = KESMO_TRY(begin_resource_import(app, key, *scene_id));
    const auto& selection = snapshot.selection;
    constexpr std::string_view changed_selection =
        "The selected elements changed before replacing the source";
    // Three states are accepted: one selected element, with or without the background flag;
    // several elements without it; and no selection with it, where the scenes come from the page.
    // Anything else, such as two elements with the background flag, is refused.
    if (selection.size() == 1) {
        if (number_of(args, "element_id") != selection.front().first ||
            number_of(args, "layer") != selection.front().second)
            return fail(std::string(changed_selection));
    } else if (selection.size() >= 2 && !request.background) {
        // The page's list must match in order as well: a selection of element 12 on layer 0 and 15
        // on layer 1 asks for [[12,0],[15,1]].
        json::Array pairs;
        for (const auto& [element, layer] : selection)
            pairs.push_back(
                json::Array{json::Value::integer(element), json::Value::integer(layer)});
        const json::Value* elements = args.find("elements");
        if (!elements || *elements != json::Value(std::move(pairs)))
            return fail(std::string(changed_selection));
    } else if (selection.empty() && request.background) {
        request.scene_ids = KESMO_TRY(id_list_arg(args, "scene_ids"));
    } else {
        return fail(std::string(changed_selection));
    }
    const auto time = number_of(args, "time_ms");
    // The stored playhead is cut to whole milliseconds before the comparison, so 1200.7 agrees
    // with a page that sends 1200.
    if (!time || *time != static_cast<std::int64_t>(snapshot.playhead_ms))
        return fail("The displayed element or time changed");
    // 7-9. One file of the kind.
    InsertDialog insert =
        KESMO_TRY(insert_file_dialog(app, window, args, request.type, "background"));
    auto registration =
        KESMO_TRY(register_canvas_insert(app, window, project::insert_report_threshold));
    const auto chosen = app.platform.file_dialog(insert.dialog);
    if (!chosen || chosen->empty())
        return json::Value();
    // This dialog is not set to choose several files, and only the first path is used.
    request.path = chosen->front();
    KESMO_TRY(remember_file_folder(app, window, import_dialog_kind(request.type), request.path));
    // Copied from the snapshot, not from the arguments, so the elements replaced are the ones just
    // checked.
    request.selection.assign(selection.begin(), selection.end());
    request.scene_id = *scene_id;
    request.timeline_id = snapshot.timeline_id;
    request.time_ms = snapshot.playhead_ms;
    // 10. The new resource and what shows it, on a copy.
    StageInsertRegistration* running = registration.get();
    // There are two ways to get no project: an error leaves through KESMO_TRY, while an empty
    // optional means no edit and is answered with an empty object.
    auto replaced = KESMO_TRY(run_blocking<std::optional<project::Project>>(app.runtime, [&] {
        const ImportBase base{snapshot.working, snapshot.project_path, snapshot.edited_symbol};
        return replace_element_source(base, request, running->progress);
    }));
    // 11-12. One step that keeps the selection.
    if (!replaced)
        return json::Value(json::Object{});
    // The type was limited to three values above, so this default stands for images, backgrounds
    // included.
    std::string label = "Change Image";
    if (request.type == "audio")
        label = "Change Audio";
    else if (request.type == "video")
        label = "Change Video";
    KESMO_TRY(finish_resource_import(app, key, snapshot, std::move(*replaced), {}, label, true));
    refresh_document_windows(app, window);
    json::Object reply;
    if (has_ogg_extension(request.path))
        reply.set("ogg_media", true);
    return json::Value(std::move(reply));
}

} // namespace

// An empty optional means the action is none of these, so the caller can tell it from an action
// that ran and failed.
std::optional<Result<json::Value>> run_stage_import(App& app, const PaneCall& call) {
    if (call.action == "insert_canvas_files")
        return insert_canvas_files(app, call);
    if (call.action == "paste_canvas_files")
        return paste_canvas_files(app, call);
    if (call.action == "insert_pane_resources")
        return insert_resources_on_stage(app, call);
    if (call.action == "replace_element_source_file")
        return replace_source_file(app, call);
    return std::nullopt;
}

} // namespace kesmo::app

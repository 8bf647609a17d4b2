/*
 * Brings files from disk into a project as resources, as new scene elements or as the source of
 * existing ones. The three batch functions share one scheme: run_batch calls an attempt for each
 * file, which works on the project as the earlier files left it, and a take step then accepts the
 * new project or notes the failure. A failed file is dropped without undoing the others, while a
 * refused progress report ends the batch and keeps what was taken before. Replacing a source
 * handles one file with the same import step, and there a failure or stop yields no project.
 */
#include <algorithm>

#include <kesmo/app/edits/file_imports.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/clipboard/symbol_import.hpp>
#include <kesmo/project/layouts/layout_operation.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/model/resources/script_text.hpp>
#include <kesmo/project/properties/element_update.hpp>
#include <kesmo/project/records/saturating.hpp>
#include <kesmo/project/resources/svg_originals.hpp>
#include <kesmo/project/storage/local_file.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/normalization.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

using project::ResourceKind;
using AddOutcome = project::EditOutcome<json::Value>;

// The running byte count of one batch and the reports it drives.
struct Batch {
    project::InsertProgress& progress;
    // In a batch run, `total` is complete before the first attempt, and `done` grows by the same
    // measured sizes, not by the bytes really read, so the two meet after the last file.
    std::uint64_t total = 0;
    std::uint64_t done = 0;

    [[nodiscard]] bool report(std::uint64_t at) {
        return project::report_insert_progress(progress, at, total);
    }
    // Where the reads of a file of `size` bytes report to.
    [[nodiscard]] auto reader(std::uint64_t size) {
        // `start` is the value of `done` when the reader is made, so each file needs its own
        // reader. Counts above `size` are capped: with 300 bytes done and a 100-byte file, a read
        // count of 250 reports 400. The lambda keeps `this` and must not outlive the batch.
        return [this, start = done, size](std::uint64_t read) {
            return report(project::saturating::add_sizes(start, std::min(size, read)));
        };
    }
};

std::uint64_t metadata_size(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // On an error file_size returns the largest value of its type, which would swamp the total, so
    // 0 is counted instead. The file still gets its attempt.
    return error ? 0 : size;
}

std::string extension_of(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // "a.tar.gz" gives "gz", while "notes", ".ogg" and "clip." give an empty text.
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// What became of one file: a stop, a failure, or the add's outcome.
struct FileResult {
    // One of the three applies at a time: readers test `stopped` first, then `failure`, and touch
    // `added` only after both.
    bool stopped = false;
    std::optional<std::string> failure;
    std::optional<AddOutcome> added;
};

using SizedFiles = std::vector<std::pair<fs::path, std::uint64_t>>;

// Each path with its size by metadata; the batch's total is their sum.
SizedFiles sized_files(Batch& batch, const std::vector<fs::path>& paths) {
    SizedFiles files;
    for (const fs::path& path : paths) {
        // Each size is taken once, so the total holds still even if a file changes on disk during
        // the batch.
        files.emplace_back(path, metadata_size(path));
        batch.total = project::saturating::add_sizes(batch.total, files.back().second);
    }
    return files;
}

// Tries each file in turn, reporting the bytes done before and after each
// attempt; a stopped read or a refused report ends the batch, so `take` sees
// only files whose attempt was counted.
template <class Attempt, class Take>
void run_batch(Batch& batch, const SizedFiles& files, Attempt&& attempt, Take&& take) {
    for (const auto& [path, size] : files) {
        // For two files of 100 and 200 bytes the reports made here are 0, 100, 100 and 300, with
        // those of the readers in between.
        if (!batch.report(batch.done))
            return;
        FileResult result = attempt(path, path.filename().string(), size);
        if (result.stopped)
            return;
        // A failed file counts with its full size as well, so failures do not keep the progress
        // from reaching the total.
        batch.done = project::saturating::add_sizes(batch.done, size);
        // A refusal at this point drops a finished result: `take` is not called, so neither the
        // file's project nor its failure message is kept.
        if (!batch.report(batch.done))
            return;
        take(path, std::move(result));
    }
}

FileResult failed(std::string message) {
    return FileResult{false, std::move(message), std::nullopt};
}

// Reads a file (a regular one, to the size it had when opened) and adds it
// as a resource; a text file imported for the pane remembers its original.
FileResult import_resource_file(const project::Project& working, const fs::path& project_path,
                                const fs::path& path, const std::string& file_name, Batch& batch,
                                std::uint64_t size, const std::set<std::int64_t>& open_symbols,
                                bool remember_original) {
    auto file = project::LocalFile::open(path);
    if (!file)
        return failed(file.error().message);
    auto report = batch.reader(size);
    auto bytes = project::read_local_file(
        *file, file_name, [&](std::uint64_t read, std::uint64_t) { return report(read); });
    if (!bytes)
        return failed(bytes.error().message);
    // An empty value without an error is treated as a stop, so the file gets no failure message
    // and the batch ends.
    if (!*bytes)
        return FileResult{true, std::nullopt, std::nullopt};
    std::optional<std::string> digest;
    // The digest has to be worked out here, because the bytes are moved into the resource
    // operation just below.
    if (remember_original && project::is_text_resource_extension(file_name)) {
        auto text = (*bytes)->read();
        if (!text)
            return failed(text.error().message);
        digest = project::script_file_digest(file_name, *text);
    }
    auto outcome = project::apply_resource_operation(
        working, project_path, "add_resource", json::Object{{"changes", json::Object{}}},
        project::ResourceFileInput{file_name, std::move(**bytes)}, open_symbols);
    if (!outcome)
        return failed(outcome.error().message);
    const auto id = json::integer_at(outcome->result, "resource_id");
    // Recording needs the digest, the resource's id and a changed project to record into. An add
    // that left the project unchanged skips this and still succeeds.
    if (digest && id && outcome->changed) {
        // The path is made absolute because a relative one would depend on the working directory
        // of whoever reads it later. If recording fails the whole file fails, so the resource is
        // not taken without its original.
        if (auto recorded = project::record_original_svg_resource(
                *outcome, *id, fs::absolute(path).string(), *digest);
            !recorded)
            return failed(recorded.error().message);
    }
    return FileResult{false, std::nullopt, std::move(*outcome)};
}

FileResult import_symbol(const project::Project& working, const fs::path& project_path,
                         const fs::path& path, const std::string& file_name, Batch& batch,
                         std::uint64_t size) {
    auto report = batch.reader(size);
    // The importer is given the path, not the bytes, and reports through the same kind of per-file
    // reader as the other route.
    auto outcome =
        project::import_symbol_file(working, project_path, path, file_name, json::Value(), report);
    if (!outcome)
        return failed(outcome.error().message);
    if (!*outcome)
        return FileResult{true, std::nullopt, std::nullopt};
    return FileResult{false, std::nullopt, std::move(**outcome)};
}

FileResult import_file(const project::Project& working, const fs::path& project_path,
                       const fs::path& path, const std::string& file_name, Batch& batch,
                       std::uint64_t size, const std::set<std::int64_t>& open_symbols,
                       bool remember_original) {
    // The file name alone decides the route. `open_symbols` and `remember_original` have no effect
    // on a symbol file.
    if (project::resource_kind_for_extension(file_name) == ResourceKind::symbol)
        return import_symbol(working, project_path, path, file_name, batch, size);
    return import_resource_file(working, project_path, path, file_name, batch, size, open_symbols,
                                remember_original);
}

// Sorted component by component, paths equal as paths kept once.
void sort_unique(std::vector<fs::path>& paths) {
    // std::unique removes only equal neighbours, so the sort has to come first. Paths are compared
    // as text, part by part: "a//b" equals "a/b", but "a/../b" and "b" stay two entries.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

// The name is empty for a path that ends in a separator, such as "media/".
bool valid_name(const std::string& file_name) {
    return !file_name.empty() && text::is_valid_utf8(file_name);
}

} // namespace

std::string file_failure(const fs::path& path, std::string_view message) {
    std::string text;
    // Names that valid_name turned down are reported through here too, so bytes that are not UTF-8
    // have to be converted lossily. A result reads like "photo.bmp: Unsupported file type".
    text::append_lossy_utf8(text, path.filename().string());
    text += ": ";
    text += message;
    return text;
}

bool has_ogg_extension(const fs::path& path) {
    // Lowercasing makes "CLIP.OGV" count, while a file called just ".ogg" does not, since
    // extension_of finds no extension in it.
    const std::string extension = text::ascii_lowercase(extension_of(path));
    return extension == "ogg" || extension == "oga" || extension == "ogv";
}

// Files are tried in the order given, with no sorting and no removal of duplicates, so a path
// listed twice is tried twice.
InsertedFiles insert_files_into_scene(const ImportBase& base, std::int64_t scene_id,
                                      const std::vector<fs::path>& paths, std::string_view type,
                                      std::string_view image_type,
                                      project::InsertProgress& progress) {
    // `base` stays untouched: the work starts on a clone, which each successful file replaces with
    // its own result.
    InsertedFiles inserted{project::clone_project(base.project), {}, {}};
    Batch batch{progress};
    const SizedFiles files = sized_files(batch, paths);
    const auto attempt = [&](const fs::path& path, const std::string& file_name,
                             std::uint64_t size) -> FileResult {
        if (!valid_name(file_name))
            return failed("Invalid resource filename");
        // A position in this table is cast to ResourceKind, so the order must match the values of
        // that enum. Swapping two names would let files of the wrong kind through.
        static constexpr std::string_view kinds[] = {"image", "audio", "video", "symbol"};
        const auto kind = std::find(std::begin(kinds), std::end(kinds), type);
        if (kind == std::end(kinds))
            return failed("Unknown insert file kind");
        const auto requested = static_cast<ResourceKind>(kind - std::begin(kinds));
        if (project::resource_kind_for_extension(file_name) != requested)
            return failed("Unsupported file type");
        // "img" gives 1, "inline_svg" with an svg file gives 2, and "background" or no type gives
        // 0. "inline_svg" with "photo.png" falls through to the last branch and fails.
        std::int64_t code = 0;
        if (image_type == "img")
            code = 1;
        else if (image_type == "inline_svg" &&
                 text::equals_ignoring_ascii_case(extension_of(path), "svg"))
            code = 2;
        else if (!image_type.empty() && image_type != "background")
            return failed("Invalid image type for the selected file");
        FileResult result = import_file(inserted.project, base.project_path, path, file_name, batch,
                                        size, {}, false);
        if (result.stopped || result.failure)
            return result;
        const auto id = json::integer_at(result.added->result, "resource_id");
        if (!id || *id < 0)
            return failed("Missing imported resource ID");
        // An add may succeed without a changed project; placement then goes on with the current
        // one.
        const project::Project& imported =
            result.added->changed ? *result.added->changed : inserted.project;
        const std::int64_t ids[] = {*id};
        // The placement carries the number of elements inserted so far, so failed files leave no
        // gap: after one success and one failure, the third file gets 1.
        auto placed = insert_pane_resources(
            imported, scene_id, ids, base.edited_symbol, std::nullopt,
            PanePlacement{static_cast<std::int64_t>(inserted.element_ids.size()), code});
        if (!placed)
            return failed(placed.error().message);
        // From here the outcome holds the project with the element placed, and the element's id in
        // place of the resource's. The take step reads both without checking, so a successful
        // attempt has to set them.
        result.added->changed = std::move(placed->project);
        result.added->result = json::Value::integer(placed->element_ids.front());
        return result;
    };
    run_batch(batch, files, attempt, [&](const fs::path& path, FileResult result) {
        if (result.failure) {
            inserted.failures.push_back(file_failure(path, *result.failure));
            return;
        }
        inserted.project = std::move(*result.added->changed);
        inserted.element_ids.push_back(*result.added->result.as_integer());
    });
    return inserted;
}

ImportedResources import_files_as_resources(const ImportBase& base,
                                            const std::set<std::int64_t>& open_symbols,
                                            std::vector<fs::path> paths,
                                            const std::optional<std::vector<std::string>>& allowed,
                                            project::InsertProgress& progress) {
    // Imports run in path order, whatever order the files were chosen in, and "resource_ids"
    // follows it.
    sort_unique(paths);
    ImportedResources imported;
    Batch batch{progress};
    const SizedFiles files = sized_files(batch, paths);
    // Points at the base until a file changes something, so no clone is made up front and an
    // import without changes leaves `imported.project` empty.
    const project::Project* working = &base.project;
    json::Array ids;
    bool ogg = false;
    const auto attempt = [&](const fs::path& path, const std::string& file_name,
                             std::uint64_t size) -> FileResult {
        // With no list there is no filter here. Entries must be written without a dot, as
        // extension_of strips it: "png" accepts "photo.PNG".
        if (allowed) {
            const std::string extension = extension_of(path);
            const bool listed =
                text::is_valid_utf8(extension) &&
                std::any_of(allowed->begin(), allowed->end(), [&](const std::string& e) {
                    return text::equals_ignoring_ascii_case(e, extension);
                });
            if (!listed)
                return failed("Choose a supported resource file");
        }
        if (!valid_name(file_name))
            return failed("Invalid resource filename");
        return import_file(*working, base.project_path, path, file_name, batch, size, open_symbols,
                           true);
    };
    run_batch(batch, files, attempt, [&](const fs::path& path, FileResult result) {
        if (result.failure) {
            imported.failures.push_back(file_failure(path, *result.failure));
            return;
        }
        // An add that changed nothing is not a failure, but its id is missing from "resource_ids"
        // too.
        if (!result.added->changed)
            return;
        imported.project = std::move(*result.added->changed);
        // The next attempt must build on this project; with the pointer left at the base, each
        // import would lose the ones before it.
        working = &*imported.project;
        if (const json::Value* id = result.added->result.find("resource_id"))
            ids.push_back(*id);
        ogg = ogg || has_ogg_extension(path);
        // Each changed file overwrites the result, so its members describe the last one, and the
        // ids of the whole batch are added at the end.
        imported.result = std::move(result.added->result);
    });
    if (imported.project) {
        imported.result.as_object().set("resource_ids", std::move(ids));
        if (ogg)
            imported.result.as_object().set("ogg_media", true);
    }
    return imported;
}

PastedFiles paste_files_into_scene(const ImportBase& base, std::int64_t scene_id,
                                   std::vector<fs::path> paths, StagePoint point,
                                   project::InsertProgress& progress) {
    sort_unique(paths);
    PastedFiles pasted{project::clone_project(base.project), {}, 0, false, false};
    // Admission: regular files of a kind the stage takes, by their metadata.
    SizedFiles kept;
    Batch batch{progress};
    for (const fs::path& path : paths) {
        std::error_code error;
        // status follows links, so a link to a regular file is admitted while a folder is not.
        const auto status = fs::status(path, error);
        const std::string file_name = path.filename().string();
        // An empty or invalid name is filed as misc, which the next test turns down together with
        // fonts and packages.
        const ResourceKind kind = valid_name(file_name)
                                      ? project::resource_kind_for_extension(file_name)
                                      : ResourceKind::misc;
        const bool taken = kind != ResourceKind::font && kind != ResourceKind::html_package &&
                           kind != ResourceKind::misc;
        const std::uint64_t size = error ? 0 : metadata_size(path);
        // Refused paths are counted as failed at once and stay out of the byte total, so progress
        // covers just the files that will be tried.
        if (error || !fs::is_regular_file(status) || !taken) {
            ++pasted.failed;
            continue;
        }
        kept.emplace_back(path, size);
        batch.total = project::saturating::add_sizes(batch.total, size);
    }
    // The number of files taken so far, scripts and stylesheets included, which sets how far the
    // next element is shifted.
    std::int64_t k = 0;
    // The elements the last attempt placed.
    std::vector<std::int64_t> elements;
    const auto attempt = [&](const fs::path& path, const std::string& file_name,
                             std::uint64_t size) -> FileResult {
        // The take step appends this list after each success. Without the clearing, a script,
        // which places nothing, would add the previous file's elements a second time.
        elements.clear();
        if (!valid_name(file_name))
            return failed("Invalid resource filename");
        FileResult result =
            import_file(pasted.project, base.project_path, path, file_name, batch, size, {}, false);
        if (result.stopped || result.failure)
            return result;
        const auto id = json::integer_at(result.added->result, "resource_id");
        if (!id)
            return failed("Missing imported resource ID");
        const ResourceKind kind = project::resource_kind_for_extension(file_name);
        // Scripts and stylesheets become resources of the project but get no element on the stage.
        if (kind == ResourceKind::javascript || kind == ResourceKind::css)
            return result;
        const project::Project& imported =
            result.added->changed ? *result.added->changed : pasted.project;
        const std::int64_t ids[] = {*id};
        const std::int64_t code = kind == ResourceKind::image && text::equals_ignoring_ascii_case(
                                                                     extension_of(path), "svg")
                                      ? 2
                                      : 0;
        // With a point of (200, 100) and two files already taken, the element goes to (300, 200).
        const StagePoint at{point.first + 50.0 * static_cast<double>(k),
                            point.second + 50.0 * static_cast<double>(k)};
        auto placed = insert_pane_resources(imported, scene_id, ids, base.edited_symbol, at,
                                            PanePlacement{0, code});
        if (!placed)
            return failed(placed.error().message);
        project::Project next = std::move(placed->project);
        if (kind == ResourceKind::image || kind == ResourceKind::audio ||
            kind == ResourceKind::video) {
            // NFC gives an accented name one form even where the file system stores letter and
            // accent apart. The name is cut at its last dot, so "Intro.v2.mp4" yields "Intro.v2".
            // Elements placed from symbol files are not renamed.
            const std::string name = text::to_nfc(file_name);
            const auto dot = name.rfind('.');
            auto named =
                name_elements_after_file(next, scene_id, placed->element_ids,
                                         dot == std::string::npos ? name : name.substr(0, dot));
            if (!named)
                return failed(named.error().message);
            if (named->changed)
                next = std::move(*named->changed);
        }
        elements = std::move(placed->element_ids);
        result.added->changed = std::move(next);
        return result;
    };
    run_batch(batch, kept, attempt, [&](const fs::path&, FileResult result) {
        if (result.failure) {
            // The refusal is recognised by its wording, so this text has to stay in step with the
            // message the import or placement returns. Such a file sets the flag and is not added
            // to `failed`.
            if (result.failure->find("A symbol cannot contain itself") != std::string::npos)
                pasted.symbol_refused = true;
            else
                ++pasted.failed;
            return;
        }
        if (result.added->changed)
            pasted.project = std::move(*result.added->changed);
        pasted.element_ids.insert(pasted.element_ids.end(), elements.begin(), elements.end());
        pasted.changed = true;
        ++k;
    });
    return pasted;
}

// Gives an error, an empty optional when a progress report was refused, or the new project.
// Changes gather in the local `working` and `base` is not modified, so a failure halfway through
// the selection discards the earlier updates with it.
Result<std::optional<project::Project>> replace_element_source(const ImportBase& base,
                                                               const SourceReplacement& request,
                                                               project::InsertProgress& progress) {
    // 1-2. The file's size is the whole batch.
    std::error_code error;
    // Unlike in a batch, where an unknown size counts as 0, a size that cannot be read ends the
    // call with an error.
    const auto size = fs::file_size(request.path, error);
    if (error)
        return fail(error.message());
    // `done` stays 0 for this single file, so its reader counts from 0 and the closing report
    // passes the size itself.
    Batch batch{progress, size, 0};
    if (!batch.report(0))
        return std::nullopt;
    // 3-5. The file must be of the element's kind.
    static constexpr std::string_view kinds[] = {"image", "audio", "video"};
    const auto kind = std::find(std::begin(kinds), std::end(kinds), request.type);
    if (kind == std::end(kinds))
        return fail("Unknown source type");
    const std::string file_name = request.path.filename().string();
    if (!valid_name(file_name))
        return fail("Invalid resource filename");
    // The cast relies on the three names standing in the order of the enum's values, as in the
    // scene insert.
    if (project::resource_kind_for_extension(file_name) !=
        static_cast<ResourceKind>(kind - std::begin(kinds)))
        return fail("The chosen resource has the wrong file type");
    // 6-7. The new resource.
    FileResult result = import_resource_file(base.project, base.project_path, request.path,
                                             file_name, batch, size, {}, true);
    if (result.stopped)
        return std::nullopt;
    if (result.failure)
        return fail(*result.failure);
    const auto id = json::integer_at(result.added->result, "resource_id");
    if (!id)
        return fail("Missing imported resource");
    // An add that changed nothing has no project to hand over, and the const base cannot be moved
    // from, so a clone takes its place.
    project::Project working = result.added->changed ? std::move(*result.added->changed)
                                                     : project::clone_project(base.project);
    const bool none_selected = request.selection.empty();
    // A background with nothing selected goes to the listed scenes, provided the request's own
    // scene is among them. With a selection, the other branch sets the background of the selected
    // elements instead.
    if (request.background && none_selected) {
        // 8. The scenes' own background.
        if (std::find(request.scene_ids.begin(), request.scene_ids.end(), request.scene_id) ==
            request.scene_ids.end())
            return fail(
                "Select one or more elements or the current scene before replacing the source");
        json::Array scenes;
        for (const std::int64_t scene : request.scene_ids)
            scenes.push_back(json::Value::integer(scene));
        const json::Value arguments = json::Object{
            {"scene_ids", std::move(scenes)},
            {"changes", json::Object{{"background", json::Object{{"image_resource_id",
                                                                  json::Value::integer(*id)}}}}}};
        // The edit runs on `working`, which already has the new resource, because the arguments
        // refer to it by id.
        auto outcome = KESMO_TRY(
            project::apply_manifest_edit(working, [&](json::Value& document) -> Result<void> {
                KESMO_TRY(project::apply_layout_operation("update_scene_properties", arguments,
                                                          working, document));
                return {};
            }));
        if (outcome.changed)
            working = std::move(*outcome.changed);
    } else {
        // 9. Each selected element, or the one element's background image.
        if (none_selected)
            return fail(
                "Select one or more elements or the current scene before replacing the source");
        // Each update starts from the project the previous one left, so the changes add up over
        // the selection.
        for (const auto& [element, layer] : request.selection) {
            project::ElementUpdate update;
            update.scene_id = request.scene_id;
            update.across = layer == 1;
            update.element_id = element;
            update.timeline_id = request.timeline_id;
            update.time_ms = request.time_ms;
            // For a background the id is nested as "image_resource_id"; otherwise it replaces the
            // element's own "resource_id".
            update.changes =
                request.background
                    ? json::Value(json::Object{
                          {"background",
                           json::Object{{"image_resource_id", json::Value::integer(*id)}}}})
                    : json::Value(json::Object{{"resource_id", json::Value::integer(*id)}});
            auto outcome = KESMO_TRY(project::update_element_properties(working, update));
            if (outcome.changed)
                working = std::move(*outcome.changed);
        }
    }
    // 10. The closing report may still stop it.
    if (!batch.report(size))
        return std::nullopt;
    return std::optional<project::Project>(std::move(working));
}

} // namespace kesmo::app

#include <algorithm>
#include <array>
#include <span>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/uuid.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/resources/media_groups.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace {

constexpr std::array<std::string_view, 6> audio_formats{"mp3", "m4a", "aac", "wav", "ogg", "oga"};
constexpr std::array<std::string_view, 4> video_formats{"mp4", "m4v", "webm", "ogv"};

std::string format_of(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    return dot == std::string_view::npos ? std::string()
                                         : text::ascii_lowercase(file_name.substr(dot + 1));
}

// Where a format stands in the kind's order; past the end for others.
std::size_t format_rank(std::span<const std::string_view> formats, std::string_view file_name) {
    const std::string format = format_of(file_name);
    return static_cast<std::size_t>(std::find(formats.begin(), formats.end(), format) -
                                    formats.begin());
}

Result<std::uint64_t> stored_size(const ProjectState& project, ResourceSource& source,
                                  const std::string& file_name) {
    if (auto held = project.file_set.find(file_name); held != project.file_set.end())
        return held->second.contents.size();
    if (auto pending = project.renamed_files.find(file_name);
        pending != project.renamed_files.end())
        return pending->second.size();
    return project_entry_size(source, file_name);
}

} // namespace

Result<EditOutcome<json::Value>> modify_media_group(const Project& project,
                                                    const std::filesystem::path& project_path,
                                                    std::int64_t resource_id,
                                                    const MediaGroupChange& change) {
    // 1. The live entry, audio or video.
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    const json::Array& entries = *KESMO_TRY(resource_table(document));
    json::Value entry = entries[KESMO_TRY(find_pane_resource(entries, resource_id))];
    const ResourceKind kind = KESMO_TRY(resource_kind(entry));
    if (kind != ResourceKind::audio && kind != ResourceKind::video)
        return fail("Select an audio or video resource");
    const std::span<const std::string_view> formats =
        kind == ResourceKind::audio ? std::span<const std::string_view>(audio_formats)
                                    : std::span<const std::string_view>(video_formats);
    // 2. The group's files.
    std::vector<std::string> files = media_file_names(entry);
    // 3. The file to take out.
    if (change.removed) {
        auto found = std::find(files.begin(), files.end(), *change.removed);
        if (found == files.end())
            return fail("Unknown media format");
        if (change.added && format_of(change.added->file_name) != format_of(*change.removed))
            return fail("Choose the same media format to replace");
        if (!change.added && files.size() <= 1)
            return fail("Keep at least one media format");
        files.erase(found);
    }
    // 4. The file to put in, in the place of its format.
    std::optional<StoredResourceFile> stored;
    if (change.added) {
        const std::string format = format_of(change.added->file_name);
        const bool known = std::find(formats.begin(), formats.end(), format) != formats.end();
        const bool held = std::any_of(files.begin(), files.end(), [&](const std::string& file) {
            return format_of(file) == format;
        });
        if (!known || held)
            return fail("Select a missing media format");
        KESMO_TRY(check_resource_file_content(kind, change.added->file_name, change.added->bytes));
        std::string name = KESMO_TRY(
            choose_stored_file_name(project, project_path, entries, change.added->file_name));
        stored = StoredResourceFile{name, change.added->bytes};
        files.push_back(std::move(name));
        std::stable_sort(files.begin(), files.end(),
                         [&](const std::string& a, const std::string& b) {
                             return format_rank(formats, a) < format_rank(formats, b);
                         });
    }
    // 5. Nothing asked.
    if (!change.removed && !change.added)
        return fail("Select a media format");
    // 6. The size of the new group.
    ResourceSource source = project_path.empty() ? ResourceSource(FolderSource{})
                                                 : KESMO_TRY(open_resource_source(project_path));
    std::uint64_t total = 0;
    for (const std::string& file : files)
        total += stored && file == stored->file_name
                     ? stored->bytes.size()
                     : KESMO_TRY(stored_size(project, source, file));
    // 7. The changed entry.
    json::Array names;
    for (std::string& file : files)
        names.push_back(std::move(file));
    json::Object& members = entry.as_object();
    members.set("fileNames", std::move(names));
    members.set("dataSize", json::Value::integer(static_cast<std::int64_t>(total)));
    members.set("uuid", new_uuid_text(UuidForm::Braced));
    members.erase("speech");
    auto outcome = KESMO_TRY(replace_resource_entry(project, resource_id, std::move(entry)));
    // 8. The new file waits with the changed project.
    if (outcome.changed && stored)
        KESMO_TRY(keep_stored_file(*outcome.changed, kind, std::move(*stored)));
    return outcome;
}

Result<std::vector<std::string>> resource_files_of(const Project& project,
                                                   std::int64_t resource_id) {
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    const json::Array& entries = *KESMO_TRY(resource_table(document));
    return media_file_names(entries[KESMO_TRY(find_pane_resource(entries, resource_id))]);
}

Result<EditOutcome<json::Value>>
replace_resource_entry(const Project& project, std::int64_t resource_id, json::Value entry) {
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<json::Value> {
        json::Array& entries = *KESMO_TRY(resource_table(document));
        for (json::Value& stored : entries)
            if (json::integer_at(stored, "id") == resource_id) {
                stored = std::move(entry);
                break;
            }
        return json::Value(json::Object{{"resource_id", json::Value::integer(resource_id)}});
    });
}

Result<std::optional<EditOutcome<json::Value>>>
import_media_format_file(const Project& project, const std::filesystem::path& project_path,
                         const MediaFormatImport& request, const LocalReadProgress& report,
                         LocalFileAccess& access) {
    using Outcome = std::optional<EditOutcome<json::Value>>;
    // 1-2. The file and its size, reported as nothing read yet.
    LocalFile file = KESMO_TRY(LocalFile::open(request.path, access));
    const std::uint64_t size = file.size();
    if (!report(0, size))
        return Outcome();
    // 3. Its name.
    const std::string name = request.path.filename().string();
    if (!text::is_valid_utf8(name))
        return fail("Invalid resource filename");
    // 4-5. Its bytes, step by step, and the end once more.
    std::optional<FileBytes> bytes =
        KESMO_TRY(read_local_file(file, name, [&](std::uint64_t done, std::uint64_t total) {
            return report(std::min(done, total), total);
        }));
    if (!bytes || !report(size, size))
        return Outcome();
    // 6. Into the group.
    MediaGroupChange change{request.replaced, ResourceFileInput{name, std::move(*bytes)}};
    return Outcome(
        KESMO_TRY(modify_media_group(project, project_path, request.resource_id, change)));
}

} // namespace kesmo::project

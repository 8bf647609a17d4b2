/*
 * Opens a project: reads and parses its manifest, then passes the project by value through the
 * steps that complete it. Legacy files are loaded before the border migration so that it can
 * update them where they wait; media durations follow, and the original SVG files are digested
 * last. A step that fails ends the opening with its error, but an original file that cannot be
 * read affects only its digest.
 */
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/migrations/open_migrations.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/model/resources/script_text.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/local_file.hpp>
#include <kesmo/project/timelines/playback_durations.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace {

// `document.resources` of the manifest: any JSON value, null when missing.
Result<json::Value> read_resource_list(std::string_view text) {
    json::Cursor cursor(text);
    json::Value resources;
    json::ViewFields manifest_fields{"document"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, json::Cursor& c) -> Result<void> {
        // A result other than 0 means some member besides `document`; it is skipped, so that only
        // the resource list is built as a value.
        if (KESMO_TRY(manifest_fields.see(c, key)) != 0) {
            KESMO_TRY(c.skip_value());
            return {};
        }
        json::ViewFields document_fields{"resources"};
        return c.read_object([&](std::string_view member, json::Cursor& d) -> Result<void> {
            if (KESMO_TRY(document_fields.see(d, member)) == 0)
                resources = KESMO_TRY(d.read_value());
            else
                KESMO_TRY(d.skip_value());
            return {};
        });
    }));
    KESMO_TRY(manifest_fields.require(cursor, {"document"}));
    KESMO_TRY(cursor.finish());
    return resources;
}

bool has_svg_extension(std::string_view name) {
    // `Logo.SVG` matches. `logo.svg.bak` does not, nor does a bare `.svg`, which the path library
    // takes as a name without an extension.
    return text::equals_ignoring_ascii_case(std::filesystem::path(name).extension().native(),
                                            ".svg");
}

// The digest of an original file's normalised text: a regular file only,
// read in steps to at most the manifest cap; what can't be read digests as
// what was read of it.
std::string original_file_digest(const std::string& path) {
    ScriptTextDigest digest;
    // A relative path is not opened. Like a file that does not open or is larger than the cap, it
    // gives the digest of no text; a file of exactly the cap is still read.
    if (!path.starts_with('/'))
        return digest.finish();
    Result<LocalFile> file = LocalFile::open(path);
    if (!file || file->size() > package_manifest_cap)
        return digest.finish();
    (void)file->read_steps(64 * 1024, [&](std::string_view piece) -> Result<bool> {
        digest.feed(piece);
        return true;
    });
    return digest.finish();
}

} // namespace

Result<Project> read_resource_manifest(Project project) {
    // The list is read back from the manifest as written now, so it reflects what the earlier
    // steps did to the document.
    std::string text = KESMO_TRY(write_manifest_text(project));
    json::Value resources = KESMO_TRY(read_resource_list(text));
    if (!resources.is_array())
        return project;
    for (const json::Value& entry : resources.as_array()) {
        const json::Value* type = entry.find("type");
        const json::Value* id = entry.find("id");
        const json::Value* original = entry.find("originalResource");
        // Kept are live entries of type 0 whose own name and original both have the SVG extension.
        // The `id` test asks whether there is an integer at all, so an `id` of 0 passes.
        if (!type || type->as_integer() != 0 || is_deleted_resource(entry) ||
            !has_svg_extension(resource_file_name(entry)) || !id || !id->as_integer() ||
            !original || !original->is_string() || !has_svg_extension(original->as_string()))
            continue;
        const std::string& path = original->as_string();
        // When two entries share an `id`, the later one replaces the earlier.
        project.svg_originals[*id->as_integer()] = SvgOriginal{path, original_file_digest(path)};
    }
    return project;
}

Result<Project> open_project_file(const std::filesystem::path& path, const MediaProber* prober) {
    return open_project_text(KESMO_TRY(read_manifest_by_kind(path)), path, prober);
}

Result<Project> open_project_text(std::string text, const std::filesystem::path& path,
                                  const MediaProber* prober) {
    Project project = KESMO_TRY(parse_manifest(std::move(text)));
    project.file_path = path;
    project = KESMO_TRY(load_project_resources(std::move(project), path));
    project = KESMO_TRY(apply_border_cap_migration(std::move(project), path));
    project = KESMO_TRY(fill_media_durations(std::move(project), path, prober));
    return read_resource_manifest(std::move(project));
}

} // namespace kesmo::project

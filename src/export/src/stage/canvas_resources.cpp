/*
 * Builds the resource list for the editor's stage and copies the project's files into a folder as
 * it goes. build_editor_document reads the manifest, opens the source and hands the `document`
 * member to an EditorDocumentBuilder. The builder checks names first, then turns live entries into
 * records, and only then converts symbols, because conversion reads tables that the records fill.
 * Image sizes, digests, conversion entries and the widget map gather in one EditorResources, part
 * of which write_canvas_resource_file fills through a CanvasFileContext. Errors come back as
 * Results and end the build, except where a missing file is tolerated.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <set>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/files/output_files.hpp>
#include <kesmo/export/fonts/web_font_families.hpp>
#include <kesmo/export/html_package/html_packages.hpp>
#include <kesmo/export/names/file_names.hpp>
#include <kesmo/export/names/url_names.hpp>
#include <kesmo/export/player/player_document.hpp>
#include <kesmo/export/resources/resource_kinds.hpp>
#include <kesmo/export/resources/resource_reader.hpp>
#include <kesmo/export/stage/canvas_resources.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/resources/image_header.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/project/storage/temp_file.hpp>

#include "stage/canvas_media.hpp"
#include "stage/stage_defaults.hpp"

namespace kesmo::html_export {

namespace fs = std::filesystem;

namespace {

Error failure(std::string message) {
    return export_error(std::move(message));
}

// Every "/"-part of a stored name must be a plain name, so the name stays
// inside the folder it is joined to.
Result<void> check_stored_name(std::string_view name) {
    for (;;) {
        // For "a/b.png" the first pass checks "a" and the second "b.png". Without a slash, substr
        // takes all that is left and the loop ends. An empty part, as in "a//b", is checked like
        // the others.
        const std::size_t slash = name.find('/');
        KESMO_TRY(check_resource_name(name.substr(0, slash)));
        if (slash == std::string_view::npos)
            return {};
        name.remove_prefix(slash + 1);
    }
}

bool is_missing(const Error& error) {
    return error.kind == ErrorKind::not_found;
}

// A folder name no other call of this process makes.
std::string random_folder_name() {
    // The seed is drawn once per process and the counter rises with each call, so two names differ
    // in their last 16 digits. The atomic counter keeps that true when several threads call at
    // once.
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (std::uint64_t(device()) << 32) ^ device();
    }();
    // Two 64-bit numbers at 16 hex digits each, and the closing zero.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(seed),
                  static_cast<unsigned long long>(counter.fetch_add(1)));
    return text;
}

json::Value member_copy(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member != nullptr ? *member : json::Value();
}

// The stage's web-font text: the family with "+" for spaces, and ":" and
// the variants unless they are only the regular one.
Result<std::string> web_font_text(const json::Value& font) {
    const json::Value* family = font.find("family");
    if (family == nullptr || !family->is_string())
        return fail(failure("Missing Google font family"));
    // A font without `variants` is accepted, but a member of another type is an error and is not
    // taken for an empty list.
    const json::Value* variants = font.find("variants");
    if (variants != nullptr && !variants->is_array())
        return fail(failure("Expected an array"));
    std::string text = family->as_string();
    std::replace(text.begin(), text.end(), ' ', '+');
    std::string list;
    for (const json::Value& variant : json::array_at_key(&font, "variants"))
        if (std::optional<std::string> token = preview_font_variant(variant)) {
            if (!list.empty())
                list += ',';
            list += *token;
        }
    // Family "Open Sans" with the tokens 400 and 700 gives "Open+Sans:400,700". With 400 alone, or
    // with no usable token, it stays "Open+Sans".
    if (!list.empty() && list != "400")
        text += ":" + list;
    return text;
}

// Serves a single build. The steps share m_names and m_result, and build moves the result out at
// its end, so a second call would start from leftover state.
class EditorDocumentBuilder {
public:
    EditorDocumentBuilder(const project::ProjectState& project, project::ResourceSource& source,
                          const fs::path& folder, project::FileSystem& files)
        : m_project(project), m_source(source), m_folder(folder), m_files(files) {}

    Result<EditorResources> build(const json::Value& document) {
        const json::Value* resources = document.find("resources");
        if (resources != nullptr && !resources->is_array())
            return fail(failure("Expected an array"));
        const json::Array& entries = json::array_at_key(&document, "resources");
        // 2. The names packages must not take.
        for (const json::Value& entry : entries)
            if (const json::Value* name = entry.find("name"); name && name->is_string())
                m_names.insert(name->as_string());
        // Runs before the first folder is made, so a name refused here ends the build with nothing
        // written.
        KESMO_TRY(check_written_names(entries));
        // 3. and 4.
        KESMO_TRY(make_folders(m_files, m_folder));
        for (const json::Value& entry : entries)
            if (!project::is_deleted_resource(entry))
                KESMO_TRY(add_record(entry));
        // 5. Symbols, converted once every table is complete.
        for (json::Value& record : m_result.resources) {
            // Records begin with id, kind and name. A symbol's fourth field is the null that
            // add_record put there to be replaced below.
            json::Array& fields = record.as_array();
            if (fields[1].as_integer() != resource_kind::symbol)
                continue;
            const json::Value* data = nullptr;
            // Audio and video have entries in this list too, so an entry counts only if it has
            // `symbolData` as well as the right id.
            for (const json::Value& converted : m_result.conversion_resources)
                if (const json::Value* id = converted.find("id"); id && *id == fields[0])
                    if (const json::Value* found = converted.find("symbolData")) {
                        data = found;
                        break;
                    }
            if (data == nullptr)
                return fail(failure("Missing symbol"));
            // Works on a copy, because the list must keep its stored form: the whole of it goes to
            // the defaults and to the conversion again for the next symbol.
            json::Value symbol = *data;
            remap_widget_resources(symbol, m_result.widget_map);
            strip_listeners(symbol);
            // Has to come before export_symbol_data, which refuses scenes that lack what this
            // fills in.
            fill_symbol_stage_defaults(symbol, m_result.conversion_resources);
            json::Value converted = KESMO_TRY(
                export_symbol_data(symbol, m_result.image_facts,
                                   json::Value(m_result.conversion_resources), IncludeActions::No));
            // Follows the conversion because it looks for `elems`, the converted form's name for
            // what stored scenes keep in `children`.
            mark_symbol_media(converted);
            fields[3] = std::move(converted);
        }
        return std::move(m_result);
    }

private:
    Result<void> check_written_names(const json::Array& entries) {
        // Covers the names that become paths below the output folder. A name that isn't a string
        // passes here; for images, pages, audio, video and misc files write_canvas_resource_file
        // refuses it later. A font may have an empty name, since add_record then copies nothing
        // for it.
        for (const json::Value& entry : entries) {
            if (project::is_deleted_resource(entry))
                continue;
            const std::optional<std::int64_t> kind = json::integer_at(entry, "type");
            if (kind == resource_kind::image || kind == resource_kind::html ||
                kind == resource_kind::misc || kind == resource_kind::font) {
                if (const json::Value* file = entry.find("fileName");
                    file && file->is_string() &&
                    (kind != resource_kind::font || !file->as_string().empty()))
                    KESMO_TRY(check_stored_name(file->as_string()));
            } else if (kind == resource_kind::audio || kind == resource_kind::video) {
                for (const json::Value& file : json::array_at_key(&entry, "fileNames"))
                    if (file.is_string())
                        KESMO_TRY(check_stored_name(file.as_string()));
            }
        }
        return {};
    }

    CanvasFileContext context_for(CanvasFileMode mode, std::int64_t id) {
        // The context points into m_result, so the file writer stores image sizes and digests
        // there directly. It must not outlive the builder.
        return {&m_project, &m_source, mode, id, &m_result.image_facts, m_result.digests.get(),
                m_folder,   &m_files};
    }

    Result<void> add_record(const json::Value& entry) {
        // Kinds that give one record break out of the switch and reach the push at the end. Cases
        // that return early list nothing or, like packages, push records of their own.
        const std::int64_t id = KESMO_TRY(require_integer(entry, "id"));
        const std::int64_t kind = KESMO_TRY(require_integer(entry, "type"));
        if (kind < 0 || kind > resource_kind::misc)
            return fail(failure("Unsupported Canvas resource type " + std::to_string(kind)));
        json::Array record{json::Value::integer(id), json::Value::integer(kind),
                           member_copy(entry, "name")};
        // Takes the place of an absent `fileName`. It is not a string, so
        // write_canvas_resource_file fails with its missing-name error.
        static const json::Value none;
        const json::Value* file = entry.find("fileName");
        switch (kind) {
        case resource_kind::image:
        case resource_kind::html:
        case resource_kind::misc: {
            const CanvasFileMode mode =
                kind == resource_kind::image ? CanvasFileMode::image : CanvasFileMode::plain;
            record.emplace_back(
                KESMO_TRY(write_canvas_resource_file(context_for(mode, id), file ? *file : none)));
            // `file` can't be null here, because the write above fails without a string name. SVG
            // images get a fifth field made from the copy in the output folder. The suffix test is
            // case-sensitive, so a name ending in ".SVG" gets none.
            if (kind == resource_kind::image && file->as_string().size() >= 4 &&
                file->as_string().ends_with(".svg"))
                record.emplace_back(read_text_file(m_folder / file->as_string()));
            break;
        }
        case resource_kind::audio:
        case resource_kind::video: {
            const json::Value* names = entry.find("fileNames");
            if (names != nullptr && !names->is_array())
                return fail(failure("Expected an array"));
            const CanvasFileMode mode =
                kind == resource_kind::video ? CanvasFileMode::video : CanvasFileMode::plain;
            json::Array paths;
            for (const json::Value& name : json::array_at_key(&entry, "fileNames"))
                paths.emplace_back(
                    KESMO_TRY(write_canvas_resource_file(context_for(mode, id), name)));
            record.emplace_back(std::move(paths));
            // Symbol conversion needs the duration: fill_symbol_stage_defaults drops the playback
            // of media that have none, either here or on the element.
            m_result.conversion_resources.push_back(json::Object{
                {"id", json::Value::integer(id)}, {"duration", member_copy(entry, "duration")}});
            break;
        }
        case resource_kind::symbol: {
            if (file == nullptr || !file->is_string())
                return fail(failure("Missing symbol sidecar"));
            Result<std::string> text =
                project::read_symbol_file(m_project, m_source, file->as_string());
            // A symbol whose file is gone is left out without an error. Text that doesn't parse,
            // or a sidecar without a `scenes` array, fails the whole build.
            if (!text && is_missing(text.error()))
                return {};
            json::Value sidecar = KESMO_TRY(json::parse(KESMO_TRY(std::move(text))));
            const json::Value* own = sidecar.find("resources");
            if (own != nullptr && !own->is_null() && !own->is_array())
                return fail(failure("Expected an array"));
            const json::Value* scenes = sidecar.find("scenes");
            if (scenes == nullptr || !scenes->is_array())
                return fail(failure("Invalid symbol sidecar " + file->as_string()));
            // Older sidecars list resources of their own; the editor never
            // reads that list, so the stage shows the symbol without it.
            if (own != nullptr)
                sidecar.as_object().erase("resources");
            // Only the parsed data is kept for now. Conversion waits until all entries have been
            // through add_record, since a symbol may use a resource that is listed after it.
            m_result.conversion_resources.push_back(
                json::Object{{"id", json::Value::integer(id)}, {"symbolData", std::move(sidecar)}});
            record.emplace_back(nullptr);
            break;
        }
        case resource_kind::font: {
            // Without a `googlefont` object the record gets an empty font text, and the entry's
            // file is not copied even if it names one.
            const json::Value* font = entry.find("googlefont");
            if (font == nullptr || !font->is_object()) {
                record.emplace_back("");
                record.push_back(json::Value::integer(1));
                break;
            }
            record.emplace_back(KESMO_TRY(web_font_text(*font)));
            record.push_back(json::Value::integer(1));
            // A font file that can't be copied only leaves the font unlisted.
            if (file != nullptr && file->is_string() && !file->as_string().empty())
                if (Result<std::string> url =
                        write_canvas_resource_file(context_for(CanvasFileMode::plain, id), *file))
                    m_result.local_fonts.push_back(
                        json::Object{{"id", json::Value::integer(id)},
                                     {"url", json::Value(*url)},
                                     {"family", member_copy(*font, "family")}});
            break;
        }
        case resource_kind::package:
            // One archive can yield several records, so add_package pushes them itself and the
            // push below is bypassed.
            return add_package(entry, id);
        default: // scripts and style sheets: the page loads them itself
            return {};
        }
        m_result.resources.push_back(std::move(record));
        return {};
    }

    Result<void> add_package(const json::Value& entry, std::int64_t id) {
        const json::Value* file = entry.find("fileName");
        if (file == nullptr || !file->is_string())
            return fail(failure("Missing HTML package filename"));
        Result<std::string> bytes =
            project::read_project_file(m_project, m_source, file->as_string());
        // Treated like a missing symbol file: the package is left out and the build goes on.
        if (!bytes && is_missing(bytes.error()))
            return {};
        std::string archive = KESMO_TRY(std::move(bytes));
        // Starts afresh from the entries' names for each package and is not carried over, so two
        // packages may be given the same folder name. Their separate holders keep the files apart.
        UsedFolderNames used(m_names.begin(), m_names.end());
        const std::string folder = KESMO_TRY(html_package_folder_name(entry, true, used));
        // Each package in a folder of its own, so no two can clash.
        const std::string holder = random_folder_name();
        KESMO_TRY(make_folder(m_files, m_folder / holder));
        json::Array records =
            KESMO_TRY(unpack_html_package(std::move(archive), m_folder / holder, folder, id,
                                          "resources/" + holder + "/", m_files));
        for (json::Value& record : records) {
            const json::Array& fields = record.as_array();
            // Leads from the package's id and the record's third field to the id in its first
            // field. remap_widget_resources reads this map when the symbols are converted, which
            // is why packages must be unpacked before that.
            m_result.widget_map[{id, fields[2].as_string()}] = *fields[0].as_integer();
            m_result.resources.push_back(std::move(record));
        }
        return {};
    }

    // The project, source and file system are held by reference and must outlive the builder. The
    // folder path is a copy.
    const project::ProjectState& m_project;
    project::ResourceSource& m_source;
    fs::path m_folder;
    project::FileSystem& m_files;
    std::set<std::string> m_names;
    EditorResources m_result;
};

// Copies a stored file through a temporary file beside its target, feeding
// the digest when one is asked for.
Result<void> copy_streamed(ResourceReader& reader, std::string_view name, const fs::path& target,
                           project::FileSystem& files, project::Sha256* digest) {
    // Data goes under a temporary name until persist, so a read or write that fails midway leaves
    // no half-written file under the real one.
    project::TempFile file = KESMO_TRY(project::new_temp_file(target.parent_path(), files));
    // Each piece feeds the digest and the file in turn, so the digest needs no second read. A
    // failed write is returned to the reader as this callback's result.
    KESMO_TRY(reader.stream(name, [&](std::string_view piece) -> Result<void> {
        if (digest != nullptr)
            digest->update(piece);
        return file.write(piece);
    }));
    KESMO_TRY(file.sync());
    return file.persist(target, project::Replace::Allow);
}

} // namespace

Result<std::string> write_canvas_resource_file(const CanvasFileContext& context,
                                               const json::Value& file_name) {
    if (!file_name.is_string())
        return fail(failure("Missing resource name"));
    const std::string& name = file_name.as_string();
    KESMO_TRY(check_stored_name(name));
    // The address is escaped for use in a URL, while the path on disk keeps the name as stored.
    const std::string address = "resources/" + escape_url_path(name);
    const fs::path target = context.folder / fs::path(name);
    KESMO_TRY(make_folders(*context.files, target.parent_path()));
    ProjectResourceReader reader(*context.project, *context.source);

    if (context.mode == CanvasFileMode::image) {
        // Images are read whole, since both the header reader and the digest call take the
        // complete content.
        Result<std::string> bytes = reader.read(name);
        // A missing image still gets its address, so its record stays in the list. No size, digest
        // or file is written for it.
        if (!bytes && is_missing(bytes.error()))
            return address;
        const std::string content = KESMO_TRY(std::move(bytes));
        // A header that can't be read is no error: the image is still copied and hashed, but
        // image_facts gets no entry for it.
        if (Result<project::ImageHeader> header = project::read_image_header(content))
            (*context.image_facts)[context.resource_id] = {header->width, header->height};
        (*context.digests)[name] = project::sha256_hex(content);
        KESMO_TRY(replace_file(*context.files, target, content));
        return address;
    }
    // Only video is hashed while it streams. Plain files pass a null digest, and their address
    // carries no version.
    project::Sha256 digest;
    Result<void> copied = copy_streamed(reader, name, target, *context.files,
                                        context.mode == CanvasFileMode::video ? &digest : nullptr);
    if (!copied && is_missing(copied.error()))
        return address;
    KESMO_TRY(std::move(copied));
    if (context.mode != CanvasFileMode::video)
        return address;
    const std::string hex = digest.hex_digest();
    (*context.digests)[name] = hex;
    // The first 16 digits of the digest make the address change along with the content, so a
    // browser doesn't show an older cached video.
    return address + "?v=" + hex.substr(0, 16);
}

Result<EditorResources> build_editor_document(const project::ProjectState& project,
                                              const fs::path& project_path, const fs::path& folder,
                                              project::FileSystem& files) {
    const json::Value manifest = KESMO_TRY(project::read_manifest(project));
    project::ResourceSource source = project::FolderSource{};
    if (!project_path.empty())
        source = KESMO_TRY(project::open_resource_source(project_path));
    // A manifest without `document` is built from this empty value and is not refused at this
    // point.
    static const json::Value no_document;
    const json::Value* document = manifest.find("document");
    EditorDocumentBuilder builder(project, source, folder, files);
    return builder.build(document != nullptr ? *document : no_document);
}

} // namespace kesmo::html_export

/*
 * Copies the files that a document's resource entries name into the export folder and rewrites
 * those entries to the names the files received there. Both public functions build a
 * ResourceCopier for a single run, which copies entries, publishes WebP files, unpacks packages,
 * remaps widget references and then inlines SVG text. The stages must keep this order, because
 * each reads members or entry fields that an earlier one filled. The first failure ends the run,
 * and edits already made to the document are not rolled back.
 */
#include <random>
#include <set>

#include <sys/stat.h>

#include <kesmo/export/document/document_resources.hpp>
#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/files/output_files.hpp>
#include <kesmo/export/html_package/html_packages.hpp>
#include <kesmo/export/images/image_reduction.hpp>
#include <kesmo/export/names/file_names.hpp>
#include <kesmo/export/resources/resource_folder.hpp>
#include <kesmo/export/resources/resource_kinds.hpp>
#include <kesmo/export/resources/resource_scan.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/text/normalization.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::html_export {

namespace fs = std::filesystem;

namespace {

// Highest accepted resource type; copy_entry refuses a value below zero or above this one.
constexpr std::int64_t last_kind = resource_kind::misc;

Error failure(std::string message) {
    return export_error(std::move(message));
}

// The extension of a stored name's last part, when it has a non-empty one in
// UTF-8.
std::optional<std::string_view> extension_of(std::string_view name) {
    // Only the part after the last slash counts, so a dot in a folder name is ignored: "a.b/c" has
    // no extension, and "a.b/c.tar.gz" gives "gz". A leading dot or a trailing dot gives none
    // either.
    const std::size_t slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size())
        return std::nullopt;
    const std::string_view extension = last.substr(dot + 1);
    if (!text::is_valid_utf8(extension))
        return std::nullopt;
    return extension;
}

// Replaces the last extension: "photo.png" becomes "photo.webp". When nothing would remain before
// the dot, or the stem is not valid UTF-8, the suffix is added to the whole name, so ".png"
// becomes ".png.webp".
std::string webp_name(std::string_view image) {
    const std::size_t dot = image.rfind('.');
    std::string_view stem =
        dot == std::string_view::npos || dot == 0 ? image : image.substr(0, dot);
    if (stem.empty() || !text::is_valid_utf8(stem))
        stem = image;
    return std::string(stem) + ".webp";
}

std::string random_letters(std::size_t count) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded on first use, so concurrent exports share no generator
    // state and need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    // Both bounds are inclusive, hence the minus one: the 62 characters have indexes 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string letters;
    for (std::size_t i = 0; i < count; ++i)
        letters += alphabet[pick(generator)];
    return letters;
}

// A WebP file already written under a temporary name, with what publish_webp_files needs to name
// it, link it to its entry and report it.
struct WebpEntry {
    std::string image_name;
    fs::path waiting;
    // Position in the resources array, which is not resized between the copy and the publishing.
    std::size_t entry_index = 0;
    std::uint64_t image_bytes = 0;
    std::uint64_t webp_bytes = 0;
};

// Good for one run only: the size table is moved out at the end and the record lists are never
// cleared. It keeps references to the document and the copy settings, so both must outlive it.
class ResourceCopier {
public:
    ResourceCopier(json::Value& document, const ResourceCopy& copy)
        : m_document(document), m_copy(copy), m_files(*copy.files),
          m_taken(folder_names(copy.folder)) {}

    // Returns the image sizes keyed by resource id. A missing or null resource list counts as
    // having no entries, while any other value that is not an array is an error.
    Result<ImageSizeTable> run(std::optional<std::int64_t> preview_symbol) {
        json::Value* resources = m_document.find("resources");
        if (resources != nullptr && !resources->is_null() && !resources->is_array())
            return fail(failure("Expected an array"));
        json::Array* entries =
            resources != nullptr && resources->is_array() ? &resources->as_array() : nullptr;
        // Names of live entries are gathered in lowercase before anything is unpacked, so that
        // package folders can avoid them even where only the letter case differs.
        if (entries != nullptr) {
            for (const json::Value& entry : *entries)
                if (const json::Value* name = entry.find("name");
                    !project::is_deleted_resource(entry) && name != nullptr && name->is_string())
                    m_live_names.insert(text::unicode_lowercase(name->as_string()));
            for (std::size_t index = 0; index < entries->size(); ++index)
                if (!project::is_deleted_resource((*entries)[index]))
                    KESMO_TRY(copy_entry((*entries)[index], index));
        }
        // WebP names are chosen only after every entry is copied, so a derived file cannot take a
        // name first. With kept names, "a.webp" listed after "a.png" still claims its own name
        // before the WebP made from "a.png" asks for one.
        KESMO_TRY(publish_webp_files(entries));
        KESMO_TRY(unpack_used_packages(entries));
        if (entries != nullptr) {
            // Needs the widget map that unpacking has just filled. Symbols carry their own data
            // inside the resource entries, so each of those is remapped as well.
            remap_widget_resources(m_document, m_widgets);
            for (json::Value& entry : *entries)
                if (json::Value* data = entry.find("symbolData"))
                    remap_widget_resources(*data, m_widgets);
        }
        KESMO_TRY(fill_inline_svg(entries, preview_symbol));
        // A member is not moved implicitly on return; without the explicit move the table would be
        // copied.
        return std::move(m_sizes);
    }

private:
    // Validates one live entry, copies its file or files, and stores the final names only after
    // all of them succeeded, so a failed entry keeps its stored names.
    Result<void> copy_entry(json::Value& entry, std::size_t index) {
        const std::int64_t id = KESMO_TRY(require_integer(entry, "id"));
        if (id < 0)
            return fail(failure("Missing integer id"));
        const std::int64_t kind = KESMO_TRY(require_integer(entry, "type"));
        if (kind < 0 || kind > last_kind)
            return fail(failure("Unsupported resource type " + std::to_string(kind)));
        const std::optional<std::int64_t> how = json::integer_at(entry, "resourceType");
        // These entries are left unchanged and no file is copied for them, though their id and
        // type have already been validated. A script with resourceType 1 or 3 stops here; one with
        // another value, or with none, is copied.
        if (kind == resource_kind::symbol || kind == resource_kind::font ||
            ((kind == resource_kind::script || kind == resource_kind::style) &&
             (how == 1 || how == 3)))
            return {};
        const json::Value* name = entry.find("name");
        if (name == nullptr || !name->is_string())
            return fail(failure("Missing resource name"));
        // Audio and video entries list several files under "fileNames"; other kinds have a single
        // "fileName".
        const bool media = kind == resource_kind::audio || kind == resource_kind::video;

        std::vector<std::string> stored;
        if (media) {
            const json::Value* names = entry.find("fileNames");
            if (names != nullptr && !names->is_null() && !names->is_array())
                return fail(failure("Expected an array"));
            for (const json::Value& file : json::array_at_key(&entry, "fileNames")) {
                if (!file.is_string())
                    return fail(failure("Missing resource filename"));
                stored.push_back(file.as_string());
            }
        } else {
            const json::Value* file = entry.find("fileName");
            if (file == nullptr || !file->is_string())
                return fail(failure("Missing resource filename"));
            stored.push_back(file->as_string());
        }

        std::vector<std::string> finals;
        for (const std::string& file : stored) {
            // The extension is required even when names are kept and it is not used to build the
            // published name.
            const std::optional<std::string_view> extension = extension_of(file);
            if (!extension)
                return fail(failure("Missing resource extension"));
            const std::string published =
                m_copy.keep_names == KeepNames::Yes
                    ? file
                    : published_file_name(name->as_string(), *extension,
                                          media ? ExtensionCase::ignore : ExtensionCase::exact);
            // The name comes from the document and is about to be joined to the export folder, so
            // it is checked before any path is made from it.
            KESMO_TRY(check_resource_name(published));
            std::string final_name = unique_file_name(m_copy.folder, published, m_taken);
            const fs::path target = m_copy.folder / final_name;
            if (kind == resource_kind::image)
                KESMO_TRY(copy_image(id, file, target, final_name, index));
            else
                KESMO_TRY(copy_file(file, target));
            // Remembers the archive for unpack_used_packages, which can decide only after the
            // whole document is scanned for used ids.
            if (kind == resource_kind::package)
                m_packages.push_back({id, file, target});
            finals.push_back(std::move(final_name));
        }

        if (media) {
            json::Array names;
            for (std::string& final_name : finals)
                names.emplace_back(std::move(final_name));
            entry.as_object().set("fileNames", std::move(names));
        } else {
            // A non-media entry has exactly one stored name, and the loop either adds its final
            // name or returns, so front() exists here.
            entry.as_object().set("fileName", std::move(finals.front()));
        }
        return {};
    }

    // Streams the file piece by piece instead of holding it in memory. The result of closing is
    // returned so that a failure at that point is reported too.
    Result<void> copy_file(const std::string& stored, const fs::path& target) {
        NewFile file = KESMO_TRY(NewFile::create(m_files, target));
        KESMO_TRY(m_copy.reader->stream(stored,
                                        [&](std::string_view piece) { return file.write(piece); }));
        return file.close();
    }

    // Unlike copy_file, this loads the whole image, because shrinking works on the complete bytes.
    // The resulting bytes go to the target, and a WebP version, if one was made, is parked until
    // publish_webp_files runs.
    Result<void> copy_image(std::int64_t id, const std::string& stored, const fs::path& target,
                            const std::string& final_name, std::size_t index) {
        const std::string read = KESMO_TRY(m_copy.reader->read(stored));
        ImageBytes bytes(read.begin(), read.end());
        // Kept in its result rather than moved out: g++ 12 misreads the moved optional.
        Result<ShrunkImage> result =
            shrink_export_image(*m_copy.context, *m_copy.usage, id, target, std::move(bytes));
        if (!result)
            return std::unexpected(std::move(result.error()));
        const ShrunkImage& shrunk = *result;
        KESMO_TRY(
            write_new_file(m_files, target,
                           std::string_view(reinterpret_cast<const char*>(shrunk.bytes.data()),
                                            shrunk.bytes.size())));
        // Keyed by id, so a later image with the same id replaces the earlier size.
        if (shrunk.size)
            m_sizes[id] = *shrunk.size;
        if (!shrunk.webp)
            return {};
        // The waiting folder is made for the first WebP only; an export that yields none never has
        // one.
        if (m_webp_folder.empty())
            KESMO_TRY(make_webp_folder());
        // The count of earlier records serves as the file name: 0, then 1, and so on. It stays
        // unique because each successful write is followed by a new record.
        const fs::path waiting = m_webp_folder / std::to_string(m_webp.size());
        KESMO_TRY(
            write_new_file(m_files, waiting,
                           std::string_view(reinterpret_cast<const char*>(shrunk.webp->data()),
                                            shrunk.webp->size())));
        m_webp.push_back({final_name, waiting, index, shrunk.bytes.size(), shrunk.webp->size()});
        return {};
    }

    // Retries with a fresh random suffix only when the name already exists; other errors return at
    // once. Attempts run from 0 to 100, so the last error is returned after 101 tries.
    Result<void> make_webp_folder() {
        for (int attempt = 0;; ++attempt) {
            const fs::path folder = m_copy.folder / (".kesmo-webp-" + random_letters(6));
            Result<void> made = make_folder(m_files, folder);
            if (made) {
                m_webp_folder = folder;
                return {};
            }
            if (made.error().kind != ErrorKind::already_exists || attempt == 100)
                return made;
        }
    }

    // Records exist only if entries were copied, so the array pointer is not null whenever the
    // loop body runs.
    Result<void> publish_webp_files(json::Array* entries) {
        for (const WebpEntry& webp : m_webp) {
            const std::string final_name =
                unique_file_name(m_copy.folder, webp_name(webp.image_name), m_taken);
            const fs::path target = m_copy.folder / final_name;
            // The waiting folder lies inside the export folder, so this is a move within it.
            // Replacement is refused: a file already at the target makes the export fail instead
            // of being overwritten.
            if (Result<void> moved = m_files.rename(webp.waiting, target, project::Replace::Refuse);
                !moved)
                return fail(project::at_path(std::move(moved).error(), target));
            add_report_file(*m_copy.context, target, webp.image_bytes, webp.webp_bytes);
            (*entries)[webp.entry_index].as_object().set("webpFileName", json::Value(final_name));
        }
        // Runs after the loop, when each recorded file has been moved out of the folder.
        if (!m_webp_folder.empty())
            if (Result<void> removed = m_files.remove_directory(m_webp_folder); !removed)
                return fail(project::at_path(std::move(removed).error(), m_webp_folder));
        return {};
    }

    // Unpacks the copied packages whose ids the document uses, stores the resulting records in
    // their entries and fills the widget map. An unused package stays in the folder as the copied
    // archive.
    Result<void> unpack_used_packages(json::Array* entries) {
        // Besides saving the scan, this guards the later dereference: a recorded package means
        // that the entries array exists.
        if (m_packages.empty())
            return {};
        const std::set<std::int64_t> used = collect_resource_ids(m_document);
        // Package folders must clash neither with a live name nor with what
        // the folder holds.
        UsedFolderNames folders = m_live_names;
        folders.insert(m_taken.begin(), m_taken.end());
        for (const Package& package : m_packages) {
            if (!used.contains(package.id))
                continue;
            std::string bytes = KESMO_TRY(m_copy.reader->read(package.stored));
            json::Value* entry = nullptr;
            for (json::Value& candidate : *entries)
                if (!project::is_deleted_resource(candidate) &&
                    json::integer_at(candidate, "id") == package.id) {
                    entry = &candidate;
                    break;
                }
            if (entry == nullptr)
                return fail(failure("Missing HTML package"));
            const std::string folder = KESMO_TRY(
                html_package_folder_name(*entry, m_copy.keep_names == KeepNames::Yes, folders));
            m_taken.insert(text::unicode_lowercase(folder));
            json::Array records = KESMO_TRY(unpack_html_package(std::move(bytes), m_copy.folder,
                                                                folder, package.id, "", m_files));
            // The map must be filled before the records are moved into the entry below. Each
            // record is read by position: the string in field 2, paired with the package id, forms
            // the key, and the integer in field 0 is the value.
            for (const json::Value& record : records) {
                const json::Array& fields = record.as_array();
                m_widgets[{package.id, fields[2].as_string()}] = *fields[0].as_integer();
            }
            entry->as_object().set("packageEntries", std::move(records));
            // Nothing names the archive once it is unpacked.
            if (Result<void> removed = m_files.remove_file(package.copy); !removed)
                return fail(project::at_path(std::move(removed).error(), package.copy));
        }
        return {};
    }

    // Finds the images that must be present as SVG text and stores the content of their copied
    // files in the entries. With a preview symbol, the search starts from that symbol's data
    // instead of the document.
    Result<void> fill_inline_svg(json::Array* entries, std::optional<std::int64_t> preview_symbol) {
        // Stands in for a missing list so that the lookups below can treat the resources as an
        // array without further checks.
        static const json::Value no_resources = json::Array{};
        const json::Value* resources = m_document.find("resources");
        if (resources == nullptr || !resources->is_array())
            resources = &no_resources;
        // Declared outside the branch because source may point to it for the rest of the method.
        json::Value symbol_data;
        const json::Value* source = &m_document;
        if (preview_symbol) {
            symbol_data = KESMO_TRY(
                find_symbol_data(*resources, static_cast<std::uint64_t>(*preview_symbol)));
            source = &symbol_data;
        }
        InlineSvgImages inline_svg;
        for (std::string_view layer : {"scenes", "acrossScenes"})
            for (const json::Value& scene : json::array_at_key(source, layer))
                collect_inline_svg_images(scene, *resources, inline_svg);
        // An action can swap another image into an inlined element, and that image then needs its
        // text as well. If element "e1" was collected and an action changes it to resource 7, then
        // 7 joins the image ids.
        std::vector<ChangeImagePair> swaps;
        collect_change_image_actions(*source, swaps);
        // Only symbols reached while collecting from the scenes contribute their actions.
        for (const json::Value& entry : resources->as_array())
            if (std::optional<std::int64_t> id = json::integer_at(entry, "id");
                id && inline_svg.visited_symbols.contains(*id))
                if (const json::Value* data = entry.find("symbolData"))
                    collect_change_image_actions(*data, swaps);
        // One pass is enough, since a swap adds image ids but no element ids.
        for (const ChangeImagePair& swap : swaps)
            if (inline_svg.element_ids.contains(swap.element_id))
                inline_svg.image_ids.insert(swap.resource_id);

        if (entries == nullptr)
            return {};
        // By now "fileName" holds the final name, so the text is read from the exported copy. The
        // suffix test is case-sensitive: "logo.svg" qualifies and "logo.SVG" does not.
        for (json::Value& entry : *entries) {
            const std::optional<std::int64_t> id = json::integer_at(entry, "id");
            const json::Value* file = entry.find("fileName");
            // Deleted entries were not copied: their names were never checked.
            if (!id || !inline_svg.image_ids.contains(*id) || project::is_deleted_resource(entry) ||
                json::integer_at(entry, "type") != resource_kind::image || file == nullptr ||
                !file->is_string() || file->as_string().size() <= 3 ||
                !file->as_string().ends_with(".svg") || !check_resource_name(file->as_string()))
                continue;
            entry.as_object().set("inlineSvg",
                                  json::Value(read_text_file(m_copy.folder / file->as_string())));
        }
        return {};
    }

    // A package archive already copied to the folder: its stored name is used to read it again,
    // and the copy's path to delete it after unpacking.
    struct Package {
        std::int64_t id;
        std::string stored;
        fs::path copy;
    };

    json::Value& m_document;
    const ResourceCopy& m_copy;
    project::FileSystem& m_files;
    // Starts with the names found in the export folder and is passed to each choice of a unique
    // file name.
    TakenNames m_taken;
    // Lowercase names of entries that are not deleted; used only when choosing package folders.
    UsedFolderNames m_live_names;
    ImageSizeTable m_sizes;
    std::vector<WebpEntry> m_webp;
    // Empty until the first WebP is written, which is how copy_image and publish_webp_files tell
    // whether the folder exists.
    fs::path m_webp_folder;
    std::vector<Package> m_packages;
    WidgetMap m_widgets;
};

} // namespace

// The preview symbol affects only the search for inline SVG images; copying covers all live
// entries either way.
Result<ImageSizeTable> copy_export_resources(json::Value& document, const ResourceCopy& copy,
                                             std::optional<std::int64_t> preview_symbol) {
    return ResourceCopier(document, copy).run(preview_symbol);
}

// Passes no preview symbol, so inline SVG images are sought from the document's own scenes.
Result<ImageSizeTable> copy_preloader_resources(json::Value& document, const ResourceCopy& copy) {
    return ResourceCopier(document, copy).run(std::nullopt);
}

} // namespace kesmo::html_export

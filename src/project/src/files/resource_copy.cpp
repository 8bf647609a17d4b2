/*
 * Copies the resource files that a manifest names from a project source into a package or a
 * folder, adds up their sizes, and checks that a source holds what its manifest calls for. A
 * single walk decides where the bytes of each file come from, and its handler either sums sizes or
 * passes chunks to a sink, so measuring and copying follow the same plan. A package source is
 * compared with its own manifests before the walk hands out its first file. Errors travel back as
 * Result values, and a progress callback that returns false ends the copy as a canceled save.
 */
#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include <kesmo/json/json.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/migrations/open_migrations.hpp>
#include <kesmo/project/files/resource_copy.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/records/saturating.hpp>
#include <kesmo/project/storage/header_probe.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

// Largest piece of in-memory bytes handed to a sink at once, which gives the progress callback a
// chance to cancel inside a big file. For example, 150000 bytes go out as 65536, 65536 and 18928.
constexpr std::size_t chunk_size = 64 * 1024;
constexpr std::string_view cannot_read_preloader = "Cannot read preloader resources.";

// Walks the copy plan, handing each file to the handler:
//   held(name, bytes)       a file whose bytes are in memory,
//   pending(name, bytes)    a file not in the container yet (FileBytes),
//   project_file(name)      a resource file of the source,
//   preloader_document(text) the preloader's manifest text,
//   preloader_file(name)    a file of the preloader in the source.
template <class Handler>
Result<void> run_copy_plan(ResourceSource& source, std::string_view manifest_text,
                           const ProjectState& project, Handler& handler) {
    StoredDocument stored = KESMO_TRY(parse_stored_envelope(manifest_text));
    // The set yields each name once and in sorted order, so a file listed by two resources is
    // measured and copied a single time.
    std::set<std::string> names = KESMO_TRY(stored_resource_files(stored));
    // Runs ahead of the loop so that a package with unknown or missing entries is refused before
    // the handler has written anything.
    if (auto* package = std::get_if<PackageSource>(&source))
        KESMO_TRY(check_source_package(package->archive));
    for (const std::string& name : names) {
        // With a custom loader the preloader's files need a directory, and a resource of that name
        // in any ASCII case would collide with it. Without a custom loader the name is allowed.
        if (stored.custom_loader() && text::equals_ignoring_ascii_case(name, "preloader"))
            return fail("Resource conflicts with preloader directory");
        // The order sets precedence: a file in file_set wins over an entry in renamed_files, and
        // the source is asked only when neither has the name.
        if (auto held = project.file_set.find(name); held != project.file_set.end())
            KESMO_TRY(handler.held(name, held->second.contents));
        else if (auto renamed = project.renamed_files.find(name);
                 renamed != project.renamed_files.end())
            KESMO_TRY(handler.pending(name, renamed->second));
        else
            KESMO_TRY(handler.project_file(name));
    }
    if (!stored.custom_loader())
        return {};

    Result<Project> preloader = read_preloader_manifest(project.file_set, source);
    // The cause is dropped here; callers get the same fixed message whatever went wrong with the
    // preloader manifest.
    if (!preloader)
        return fail(std::string(cannot_read_preloader));
    StoredDocument preloader_stored = KESMO_TRY(parse_stored_envelope(preloader->text));
    // Only one level is supported, which is why the walk can handle the preloader with a second
    // loop and no recursion.
    if (preloader_stored.custom_loader())
        return fail("Nested custom preloaders are unsupported");
    std::set<std::string> preloader_names = KESMO_TRY(stored_resource_files(preloader_stored));
    KESMO_TRY(handler.preloader_document(preloader->text));
    for (const std::string& name : preloader_names) {
        // file_set keys preloader files by their full path, while the source is asked for them by
        // the bare name, so both forms are needed below.
        std::string path = preloader_file_path(name);
        if (auto held = project.file_set.find(path); held != project.file_set.end())
            KESMO_TRY(handler.held(path, held->second.contents));
        else
            KESMO_TRY(handler.preloader_file(name));
    }
    return {};
}

// Handler that only sums sizes. It must count the same files as PackageEntries does, or the total
// and the running count drift apart.
class Measure {
public:
    explicit Measure(ResourceSource& source) : m_source(source) {}

    [[nodiscard]] std::uint64_t total() const { return m_total; }

    Result<void> held(std::string_view, std::string_view bytes) {
        // Uses the same addition as the running count in PackageEntries, so both sums treat very
        // large sizes alike.
        m_total = saturating::add_sizes(m_total, bytes.size());
        return {};
    }
    Result<void> pending(std::string_view, const FileBytes& bytes) {
        m_total = saturating::add_sizes(m_total, bytes.size());
        return {};
    }
    Result<void> project_file(std::string_view name) {
        m_total = saturating::add_sizes(m_total, KESMO_TRY(project_entry_size(m_source, name)));
        return {};
    }
    // Adds nothing because PackageEntries leaves the preloader manifest out of its count too;
    // counting it on one side only would make the sums differ by its length.
    Result<void> preloader_document(std::string_view) { return {}; }
    Result<void> preloader_file(std::string_view name) {
        std::uint64_t size =
            KESMO_TRY(map_preloader_read_error(preloader_entry_size(m_source, name)));
        m_total = saturating::add_sizes(m_total, size);
        return {};
    }

private:
    ResourceSource& m_source;
    std::uint64_t m_total = 0;
};

// Copies each file of the plan into a sink with begin(path), write(chunk)
// and end().
template <class Sink>
class Copy {
public:
    // Keeps references only, so the source and the sink must outlive the copy.
    Copy(ResourceSource& source, Sink& sink) : m_source(source), m_sink(sink) {}

    // The sink's end() is reached only when begin() and each write succeeded. A sink therefore has
    // to cope with a file left open after an error, as FolderFiles does in its destructor. The
    // other methods follow the same order.
    Result<void> held(std::string_view path, std::string_view bytes) {
        KESMO_TRY(m_sink.begin(path));
        // Empty bytes skip the loop, yet begin() and end() still run, so an empty file is created
        // all the same.
        for (std::size_t at = 0; at < bytes.size(); at += chunk_size)
            KESMO_TRY(m_sink.write(bytes.substr(at, chunk_size)));
        return m_sink.end();
    }
    // A large pending file is read from its private file in pieces.
    Result<void> pending(std::string_view path, const FileBytes& bytes) {
        KESMO_TRY(m_sink.begin(path));
        KESMO_TRY(bytes.stream([&](std::string_view chunk) { return m_sink.write(chunk); }));
        return m_sink.end();
    }
    Result<void> project_file(std::string_view name) {
        KESMO_TRY(m_sink.begin(name));
        KESMO_TRY(stream_project_entry(
            m_source, name, [&](std::string_view chunk) { return m_sink.write(chunk); }));
        return m_sink.end();
    }
    Result<void> preloader_document(std::string_view text) {
        // Goes out under the path that PackageEntries compares against to leave these bytes
        // uncounted.
        return held(preloader_manifest_path, text);
    }
    Result<void> preloader_file(std::string_view name) {
        KESMO_TRY(m_sink.begin(preloader_file_path(name)));
        KESMO_TRY(map_preloader_read_error(stream_preloader_entry(
            m_source, name, [&](std::string_view chunk) { return m_sink.write(chunk); })));
        return m_sink.end();
    }

private:
    ResourceSource& m_source;
    Sink& m_sink;
};

class PackageEntries {
public:
    explicit PackageEntries(PackageSink& sink) : m_sink(sink) {}

    Result<void> begin(std::string_view path) {
        // Decided anew for each entry, so the files after the preloader manifest count again.
        m_counted = path != preloader_manifest_path;
        return m_sink.writer.begin_entry(package_resource_entry(path));
    }
    Result<void> write(std::string_view chunk) {
        KESMO_TRY(m_sink.writer.write(chunk));
        // Without a callback the running count is not advanced either.
        if (!m_sink.progress)
            return {};
        if (m_counted)
            m_sink.done = saturating::add_sizes(m_sink.done, chunk.size());
        // Called for uncounted chunks as well, with an unchanged count, so a save can be canceled
        // during the preloader manifest. The callback gets running totals here, whereas the one in
        // FolderFiles gets the size of each chunk.
        if (!(*m_sink.progress)(m_sink.done, m_sink.total))
            return fail(save_canceled());
        return {};
    }
    Result<void> end() { return m_sink.writer.end_entry(); }

private:
    PackageSink& m_sink;
    bool m_counted = true;
};

// Sink that creates each file in the resource folder and holds at most one descriptor open at a
// time. Whatever it creates goes into the journal, since nothing here removes files after a
// failure.
class FolderFiles {
public:
    explicit FolderFiles(FolderSink& sink) : m_sink(sink) {}
    // A copy would own the same descriptor and close it a second time.
    FolderFiles(const FolderFiles&) = delete;
    FolderFiles& operator=(const FolderFiles&) = delete;
    ~FolderFiles() {
        // A file left open by a failure; the journal has it for the undo.
        if (m_descriptor >= 0)
            (void)m_sink.files.close(m_descriptor);
    }

    Result<void> begin(std::string_view relative_path) {
        fs::path relative(relative_path);
        // "a.png" lands directly in the resource folder, while "fonts/a.ttf" first needs "fonts"
        // below it.
        if (relative.has_parent_path())
            KESMO_TRY(ensure_folder(m_sink.resource_folder / relative.parent_path()));
        m_path = m_sink.resource_folder / relative;
        Result<int> created = m_sink.files.create_file(m_path, 0666);
        if (!created)
            return fail(at_path(std::move(created).error(), m_path));
        m_descriptor = *created;
        // Writes are positional, so the offset restarts with each file: chunks of 65536 and 100
        // bytes land at 0 and 65536.
        m_written = 0;
        // Noted only after the creation succeeded, so the journal names no file that this save did
        // not make, and before the first write, so a half-written file is listed too.
        m_sink.journal.created_files.push_back(m_path);
        return {};
    }
    Result<void> write(std::string_view chunk) {
        if (auto wrote = m_sink.files.write_at(m_descriptor, m_written, chunk); !wrote)
            return fail(at_path(std::move(wrote).error(), m_path));
        m_written += chunk.size();
        if (m_sink.progress && !(*m_sink.progress)(chunk.size()))
            return fail(save_canceled());
        return {};
    }
    Result<void> end() {
        // Must come before the close, because syncing needs the open descriptor.
        if (auto synced = m_sink.files.sync(m_descriptor); !synced)
            return fail(at_path(std::move(synced).error(), m_path));
        // The member becomes -1 before the result of the close is known, so the destructor does
        // not close the same number again when this fails.
        if (auto closed = m_sink.files.close(std::exchange(m_descriptor, -1)); !closed)
            return fail(at_path(std::move(closed).error(), m_path));
        return {};
    }

private:
    Result<void> ensure_folder(const fs::path& folder) {
        const auto& created = m_sink.journal.created_folders;
        // A second file in the same folder finds it in the journal and skips making it again.
        if (std::find(created.begin(), created.end(), folder) != created.end())
            return {};
        if (auto made = m_sink.files.make_directory(folder, 0777); !made)
            return fail(at_path(std::move(made).error(), folder));
        m_sink.journal.created_folders.push_back(folder);
        return {};
    }

    FolderSink& m_sink;
    fs::path m_path;
    // Negative while no file is open.
    int m_descriptor = -1;
    std::uint64_t m_written = 0;
};

} // namespace

Error save_canceled() {
    return Error("Canceled", ErrorKind::interrupted);
}

Result<void> write_package_resources(ResourceSource& source, std::string_view manifest_text,
                                     const ProjectState& project, PackageSink& sink) {
    PackageEntries entries(sink);
    Copy copy(source, entries);
    return run_copy_plan(source, manifest_text, project, copy);
}

// After an error the files and folders made so far stay in place, and the sink's journal lists
// them for the caller.
Result<void> write_folder_resources(ResourceSource& source, std::string_view manifest_text,
                                    const ProjectState& project, FolderSink& sink) {
    FolderFiles files(sink);
    Copy copy(source, files);
    return run_copy_plan(source, manifest_text, project, copy);
}

// Runs the whole plan, including the package check, so a bad source package already fails here.
Result<std::uint64_t> measure_package_resources(ResourceSource& source,
                                                std::string_view manifest_text,
                                                const ProjectState& project) {
    Measure measure(source);
    KESMO_TRY(run_copy_plan(source, manifest_text, project, measure));
    return measure.total();
}

namespace {

// The entries a package must hold, and the stored names of old containers
// that stand for some of them.
struct ExpectedEntries {
    std::set<std::string> names;
    std::map<std::string, std::string> stored_names; // stored entry name to expected name

    // Adds the resource entries of a manifest text's copy list under a
    // folder ("" for the project, the preloader's folder for its files),
    // with the stored names of its document when it is that old.
    Result<void> add_document(std::string_view text, std::string_view folder) {
        json::Value value = KESMO_TRY(json::parse(text));
        const json::Value* document = value.find("document");
        auto path = [&](std::string_view name) {
            return folder.empty() ? std::string(name)
                                  : std::string(folder) + "/" + std::string(name);
        };
        if (uses_legacy_resource_names(document)) {
            StoredNameTable table = KESMO_TRY(legacy_resource_file_names(*document));
            // If an old document stores "a.png" as "r1", the entry name of "r1" is mapped to that
            // of "a.png", and finding the first counts as having the second.
            for (const auto& [file_name, stored_name] : table)
                stored_names[package_resource_entry(path(stored_name))] =
                    package_resource_entry(path(file_name));
        }
        StoredDocument stored = KESMO_TRY(parse_stored_envelope(text));
        for (const std::string& name : KESMO_TRY(stored_resource_files(stored)))
            names.insert(package_resource_entry(path(name)));
        return {};
    }
};

Result<std::string> read_package_manifest(ZipArchive& archive, std::string_view name) {
    std::optional<std::size_t> entry = archive.find(name);
    if (!entry)
        return fail("Missing package entry " + std::string(name), ErrorKind::not_found);
    return read_manifest_entry(archive, *entry);
}

} // namespace

// Ticks each archive entry off against the expected names. An entry too many and a name left over
// both fail.
Result<void> check_source_package(ZipArchive& archive) {
    ExpectedEntries expected;
    std::string text = KESMO_TRY(read_package_manifest(archive, package_manifest_entry));
    expected.names.insert(std::string(package_manifest_entry));
    KESMO_TRY(expected.add_document(text, ""));

    if (KESMO_TRY(parse_stored_envelope(text)).custom_loader()) {
        std::string preloader_entry = package_resource_entry(preloader_manifest_path);
        std::string preloader_text = KESMO_TRY(read_package_manifest(archive, preloader_entry));
        expected.names.insert(preloader_entry);
        KESMO_TRY(expected.add_document(preloader_text, preloader_resource_folder));
    }

    for (const ZipEntry& entry : archive.entries()) {
        if (entry.is_directory())
            continue;
        // A name that is not valid UTF-8 matches nothing and leads to the refusal below.
        auto known = text::is_valid_utf8(entry.raw_name) ? expected.names.find(entry.raw_name)
                                                         : expected.names.end();
        if (known == expected.names.end()) {
            // Old stored names are tried only after the direct lookup failed, so a current name
            // takes precedence.
            auto stands_for = expected.stored_names.find(entry.raw_name);
            if (stands_for != expected.stored_names.end() && text::is_valid_utf8(entry.raw_name))
                known = expected.names.find(stands_for->second);
        }
        if (known == expected.names.end())
            return fail("The package contains unrecognized files. Saving would discard their "
                        "contents.");
        // Erasing makes each name usable once: a duplicate entry, or an old and a current entry
        // for the same file, is refused as unrecognized.
        expected.names.erase(known);
    }
    if (!expected.names.empty())
        return fail("Missing package members");
    return {};
}

// Problems with single resources are reported as flags; only an unreadable manifest or a source
// that cannot be opened makes the call fail.
Result<ResourceFileCheck> check_resource_files(const ProjectState& project, const fs::path& path) {
    json::Value manifest = KESMO_TRY(read_manifest(project));
    ResourceSource source = KESMO_TRY(open_resource_source(path));
    ResourceFileCheck check;
    const json::Value* resources = manifest.at_pointer("/document/resources");
    // Without a resource array there is nothing to check, and the result keeps its defaults.
    if (!resources || !resources->is_array())
        return check;
    for (const json::Value& entry : resources->as_array()) {
        if (is_deleted_resource(entry))
            continue;
        // A missing type becomes -1 and takes the branch for a single file name.
        std::int64_t kind = integer_at(entry, "type").value_or(-1);
        std::vector<std::string> names;
        if (kind == 1 || kind == 2) {
            if (const json::Value* list = entry.find("fileNames"); list && list->is_array())
                for (const json::Value& item : list->as_array())
                    if (item.is_string())
                        names.push_back(item.as_string());
        } else {
            std::int64_t script_kind = integer_at(entry, "resourceType").value_or(-1);
            // For example, type 5 with resourceType 3 adds no name, so it cannot raise
            // file_missing even if fileName is set.
            bool no_file = (kind == 5 || kind == 6) && (script_kind == 1 || script_kind == 3);
            const json::Value* name = entry.find("fileName");
            if (!no_file && name && name->is_string() && !name->as_string().empty())
                names.push_back(name->as_string());
        }
        for (const std::string& name : names) {
            bool present = project.file_set.contains(name) || project.renamed_files.contains(name);
            if (!present) {
                // A lookup that fails counts as a missing file and does not end the check.
                Result<bool> exists = project_entry_exists(source, name);
                present = exists && *exists;
            }
            if (!present) {
                check.file_missing = true;
                continue;
            }
            if (kind != 3)
                continue;
            Result<std::string> bytes = read_symbol_file(project, source, name);
            // A read error, malformed JSON and a missing or non-array "scenes" all end in the same
            // flag; an empty array passes.
            Result<json::Value> symbol =
                bytes ? json::parse(*bytes) : Result<json::Value>(fail(bytes.error()));
            const json::Value* scenes = symbol ? symbol->find("scenes") : nullptr;
            if (!scenes || !scenes->is_array())
                check.symbol_invalid = true;
        }
    }
    return check;
}

} // namespace kesmo::project

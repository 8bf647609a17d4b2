/*
 * Updates older projects as they are opened: resource files stored under hashed names are loaded
 * under their own names, and the borders of freeform elements get a `capType`.
 * `load_project_resources` acts on versions below 2 and leaves the files in `renamed_files`;
 * `apply_border_cap_migration` then changes the document, its symbol files and a custom preloader,
 * whose new texts land in `renamed_files` or `file_set`. The loading has to come first, because
 * the symbol files are looked up through the project.
 */
#include <memory>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/migrations/open_migrations.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/digest.hpp>
#include <kesmo/project/storage/header_probe.hpp>

#include "storage/element_walk.hpp"
#include "storage/json_text.hpp"

namespace kesmo::project {

namespace {

enum ResourceKind : std::int64_t {
    audio_kind = 1,
    video_kind = 2,
    symbol_kind = 3,
    javascript_kind = 5,
    css_kind = 6,
};

// The extension of a name: after its last dot, when that dot is not its
// first character.
std::string_view extension_of(std::string_view name) {
    // `a.tar.gz` gives `gz`; `.gz`, `gz` and `gz.` give an empty extension.
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

void store_migrated_sidecar(Project& project, const std::string& key, std::string text,
                            std::string read_bytes) {
    // A file already waiting in `renamed_files` is replaced there, so that this call does not put
    // the name in both maps. Otherwise the migrated text enters `file_set` together with the bytes
    // it was made from.
    if (auto renamed = project.renamed_files.find(key); renamed != project.renamed_files.end()) {
        renamed->second = FileBytes(std::move(text));
        return;
    }
    project.file_set[key] = FileSetEntry{std::move(text), std::move(read_bytes), true};
}

// The preloader's symbol files and manifest, migrated into the file set.
void migrate_preloader(Project& project, ResourceSource& source) {
    // Problems with the preloader do not fail the opening of the project: an unreadable manifest
    // ends this step, and an unreadable symbol file is passed over.
    Result<std::string> manifest_bytes = read_preloader_manifest_bytes(source);
    if (!manifest_bytes)
        return;
    Result<json::Value> manifest = json::parse(*manifest_bytes);
    if (!manifest)
        return;
    const json::Value* document = manifest->find("document");
    if (!needs_border_cap_migration(document))
        return;
    StoredNameTable stored;
    // When the table cannot be built an empty one stands in, and the symbol files are then tried
    // under their own names only.
    if (uses_legacy_resource_names(document))
        stored = legacy_resource_file_names(*document).value_or(StoredNameTable());
    for (const std::string& name : symbol_sidecar_names(*document)) {
        // The plain name is tried first and the hashed one only as a fallback. Whichever was read,
        // the result is filed under the plain name.
        Result<std::string> bytes = read_preloader_entry(source, name);
        if (!bytes) {
            auto found = stored.find(name);
            if (found == stored.end())
                continue;
            bytes = read_preloader_entry(source, StoredName{found->second});
            if (!bytes)
                continue;
        }
        Result<std::optional<std::string>> migrated = migrate_symbol_text(*bytes);
        if (!migrated || !*migrated)
            continue;
        project.file_set[preloader_file_path(name)] =
            FileSetEntry{std::move(**migrated), std::move(*bytes), true};
    }
    Result<std::optional<std::string>> migrated = migrate_manifest_text(*manifest_bytes);
    if (migrated && *migrated)
        project.file_set[std::string(preloader_manifest_path)] =
            FileSetEntry{std::move(**migrated), std::move(*manifest_bytes), true};
}

} // namespace

// The hash covers the whole file name, extension included. `clip.mp4` gives the 32 hex digits of
// its MD5 followed by `.mp4`, and a symbol gets one more `_` at the end. A name without an
// extension still gets the dot.
std::string legacy_stored_name(std::string_view file_name, bool symbol) {
    std::string name = md5_hex(file_name);
    name += '.';
    name += extension_of(file_name);
    if (symbol)
        name += '_';
    return name;
}

Result<StoredNameTable> legacy_resource_file_names(const json::Value& document) {
    StoredNameTable table;
    const json::Value* resources = document.find("resources");
    if (!resources || !resources->is_array())
        return table;
    // One missing or non-string name fails the whole table, while a repeated name overwrites its
    // earlier row.
    auto insert = [&](const json::Value* name, bool symbol) -> Result<void> {
        if (!name || !name->is_string())
            return fail("Invalid legacy resource filename");
        table[name->as_string()] = legacy_stored_name(name->as_string(), symbol);
        return {};
    };
    for (const json::Value& entry : resources->as_array()) {
        std::optional<std::int64_t> kind = integer_at(entry, "type");
        // Scripts and style sheets with `resourceType` 1 or 3 get no row; the others go on to the
        // `fileName` case below.
        if (kind == javascript_kind || kind == css_kind) {
            std::optional<std::int64_t> resource_type = integer_at(entry, "resourceType");
            if (resource_type == 1 || resource_type == 3)
                continue;
        }
        // Audio and video entries carry a list of names, each with its own row. A missing list is
        // passed over, but an item in it that is not a string is an error.
        if (kind == audio_kind || kind == video_kind) {
            const json::Value* names = entry.find("fileNames");
            if (!names || !names->is_array())
                continue;
            for (const json::Value& name : names->as_array())
                KESMO_TRY(insert(&name, false));
            continue;
        }
        // Entries of the remaining kinds, and those whose `type` gave no value, must have a string
        // `fileName`.
        KESMO_TRY(insert(entry.find("fileName"), kind == symbol_kind));
    }
    return table;
}

Result<Project> load_project_resources(Project project, const std::filesystem::path& path) {
    if (project.doc_version >= 2)
        return project;
    json::Value manifest = KESMO_TRY(read_manifest(project));
    ResourceSource source = KESMO_TRY(open_resource_source(path));
    const json::Value* document = manifest.find("document");
    StoredNameTable table =
        KESMO_TRY(legacy_resource_file_names(document ? *document : json::Value()));
    for (const auto& [file_name, stored_name] : table) {
        // A pending file wins, then an entry stored under its own name. Only when both are missing
        // is the hashed name read, and a failure of that read fails the opening.
        if (project.renamed_files.contains(file_name))
            continue;
        if (KESMO_TRY(project_entry_exists(source, file_name)))
            continue;
        std::string bytes = KESMO_TRY(read_project_entry(source, StoredName{stored_name}));
        project.renamed_files[file_name] = FileBytes(std::move(bytes));
    }
    return project;
}

// Works in place on each layout of a freeform element that has an object at `/values/border`;
// other elements and layouts stay as they are. Since the value set is fixed, a second run changes
// nothing further.
void migrate_border_caps(json::Value& document) {
    auto visit = [](json::Value& item) {
        const json::Value* type = item.find("type");
        if (!type || type->as_integer() != static_cast<std::int64_t>(ElementType::Freeform))
            return;
        json::Value* layouts = item.find("respProps");
        if (!layouts || !layouts->is_array())
            return;
        for (json::Value& layout : layouts->as_array()) {
            json::Value* border = layout.at_pointer("/values/border");
            if (border && border->is_object())
                border->as_object().set("capType", json::Value::integer(1));
        }
    };
    walk_document_elements(document, visit);
}

std::vector<std::string> symbol_sidecar_names(const json::Value& document) {
    std::vector<std::string> names;
    const json::Value* resources = document.find("resources");
    if (!resources || !resources->is_array())
        return names;
    for (const json::Value& entry : resources->as_array()) {
        if (integer_at(entry, "type") != symbol_kind)
            continue;
        // The file of a deleted resource is left out and so is not migrated.
        if (is_deleted_resource(entry))
            continue;
        if (const json::Value* name = entry.find("fileName"); name && name->is_string())
            names.push_back(name->as_string());
    }
    return names;
}

Result<std::optional<std::string>> migrate_symbol_text(std::string_view bytes) {
    SpannedValue read = KESMO_TRY(read_spanned_text(bytes));
    // The edit goes to a copy, because the value as it was read is needed beside it to tell what
    // changed. Callers take an empty result as nothing to store.
    json::Value migrated = read.value;
    migrate_border_caps(migrated);
    return splice_changed_value(bytes, read, migrated);
}

Result<std::optional<std::string>> migrate_manifest_text(std::string_view bytes) {
    std::optional<SpannedValue> document = KESMO_TRY(read_spanned_document(bytes));
    // A manifest without a document is a success with no new text, not an error.
    if (!document)
        return std::optional<std::string>();
    json::Value migrated = document->value;
    migrate_border_caps(migrated);
    return splice_changed_value(bytes, *document, migrated);
}

Result<Project> apply_border_cap_migration(Project project, const std::filesystem::path& path) {
    // 1. The document itself, through the edit driver and without history.
    if (project.doc_version < 4) {
        auto outcome = KESMO_TRY(apply_manifest_edit(project, [](json::Value& document) {
            migrate_border_caps(document);
            return Result<void>();
        }));
        commit_without_history(project, outcome);
    }
    // 2. Whether anything beside it needs a look.
    json::Value manifest = KESMO_TRY(read_manifest(project));
    const json::Value* found = manifest.find("document");
    json::Value document = found ? *found : json::Value();
    const json::Value* loader = document.find("hasCustomLoader");
    bool custom_preloader = loader && loader->is_true();
    // A version 4 document can still come with an older preloader, so the version alone does not
    // allow skipping the container.
    if (!custom_preloader && project.doc_version >= 4)
        return project;
    ResourceSource source = KESMO_TRY(open_resource_source(path));
    // 3. The symbol files, as the project now sees them.
    if (project.doc_version < 4) {
        for (const std::string& name : symbol_sidecar_names(document)) {
            Result<std::string> bytes = read_symbol_file(project, source, name);
            // A symbol file that cannot be read or migrated stays as it is and does not hold up
            // the others, whereas an error in the document's own edit above fails the opening.
            if (!bytes)
                continue;
            Result<std::optional<std::string>> migrated = migrate_symbol_text(*bytes);
            if (!migrated || !*migrated)
                continue;
            store_migrated_sidecar(project, name, std::move(**migrated), std::move(*bytes));
        }
    }
    // 4. The custom preloader, whatever the document's own version.
    if (custom_preloader)
        migrate_preloader(project, source);
    return project;
}

} // namespace kesmo::project

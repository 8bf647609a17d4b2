#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/related/related_documents.hpp>
#include <kesmo/project/storage/containers.hpp>

#include "related/document_tables.hpp"

namespace kesmo::project {

namespace {

constexpr std::int64_t symbol_kind = 3;

Result<void> skip(json::Cursor& cursor) {
    KESMO_TRY(cursor.skip_value());
    return {};
}

} // namespace

namespace {

// The tables of a text that a reader checked whole before: found by their
// spans, only they are read.
Result<DocumentTables> read_checked_document_tables(std::string_view text) {
    DocumentTables tables;
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos || text[first] != '{')
        return read_document_tables(text, json::TextCheck::Needed);
    const json::RawObject top =
        KESMO_TRY(json::read_raw_object_of_checked_text(text, json::Span{0, text.size()}));
    const json::Span* document = top.find("document");
    if (!document)
        return tables;
    tables.has_document = true;
    if (text[document->start] != '{')
        return tables;
    const json::RawObject members =
        KESMO_TRY(json::read_raw_object_of_checked_text(text, *document));
    for (auto [name, slot] :
         {std::pair{"resources", &tables.resources}, std::pair{"scripts", &tables.scripts},
          std::pair{"hasCustomLoader", &tables.custom_flag}})
        if (const json::Span* value = members.find(name))
            *slot = KESMO_TRY(json::parse(value->of(text)));
    return tables;
}

} // namespace

Result<DocumentTables> read_document_tables(std::string_view manifest_text, json::TextCheck check) {
    if (check == json::TextCheck::Done)
        return read_checked_document_tables(manifest_text);
    DocumentTables tables;
    json::Cursor cursor(manifest_text);
    if (KESMO_TRY(cursor.peek()) != json::Kind::object) {
        KESMO_TRY(cursor.skip_value());
        KESMO_TRY(cursor.finish());
        return tables;
    }
    KESMO_TRY(cursor.read_object([&](std::string_view key, json::Cursor& c) -> Result<void> {
        if (key != "document")
            return skip(c);
        tables = DocumentTables{};
        tables.has_document = true;
        if (KESMO_TRY(c.peek()) != json::Kind::object)
            return skip(c);
        return c.read_object([&](std::string_view member, json::Cursor& d) -> Result<void> {
            std::optional<json::Value>* slot = member == "resources"         ? &tables.resources
                                               : member == "scripts"         ? &tables.scripts
                                               : member == "hasCustomLoader" ? &tables.custom_flag
                                                                             : nullptr;
            if (!slot)
                return skip(d);
            *slot = KESMO_TRY(d.read_value());
            return {};
        });
    }));
    KESMO_TRY(cursor.finish());
    return tables;
}

bool stored_custom_loader(const DocumentTables& tables) {
    if (!tables.has_document || !tables.resources)
        return false;
    std::string stored = R"({"document":{"resources":)" + json::write_compact(*tables.resources);
    if (tables.custom_flag)
        stored += ",\"hasCustomLoader\":" + json::write_compact(*tables.custom_flag);
    stored += "}}";
    auto envelope = parse_stored_envelope(stored);
    return envelope && envelope->custom_loader();
}

Result<std::vector<RelatedEntry>> related_entries(const DocumentTables& tables) {
    std::vector<RelatedEntry> entries;
    if (!tables.has_document)
        return entries;
    if (tables.custom_flag && tables.custom_flag->is_true())
        entries.push_back(RelatedEntry{RelatedKind::Preloader, 0,
                                       std::string(custom_preloader_name),
                                       std::string(preloader_manifest_path)});
    if (!tables.resources || !tables.resources->is_array())
        return entries;
    for (const json::Value& resource : tables.resources->as_array()) {
        if (!is_live_symbol_resource(resource))
            continue;
        const json::Value* file_name = resource.find("fileName");
        if (!file_name || !file_name->is_string())
            return fail("Missing symbol filename");
        KESMO_TRY(check_project_resource_filename(file_name->as_string()));
        const std::optional<std::int64_t> id = json::integer_at(resource, "id");
        if (!id)
            return fail("Missing symbol ID");
        const json::Value* name = resource.find("name");
        entries.push_back(
            RelatedEntry{RelatedKind::Symbol, *id,
                         name && name->is_string() ? name->as_string() : file_name->as_string(),
                         file_name->as_string()});
    }
    return entries;
}

Result<std::set<std::string>> text_resource_names(const json::Value* resources) {
    if (!resources || !resources->is_array())
        return fail("Missing resource table");
    std::set<std::string> names;
    for (const json::Value& resource : resources->as_array()) {
        if (is_url_script_resource(resource))
            continue;
        std::string name = resource_file_name(resource);
        const std::optional<std::int64_t> kind = json::integer_at(resource, "type");
        if (!is_text_resource_extension(name) ||
            !(kind == 0 || kind == 5 || kind == 6 || kind == 7))
            continue;
        // The resource folder's own rule: a project may hold names that the
        // stricter rule for new resources refuses, and must stay readable.
        KESMO_TRY(check_project_resource_filename(name));
        names.insert(std::move(name));
    }
    return names;
}

bool is_live_symbol_resource(const json::Value& entry) {
    return json::integer_at(entry, "type") == symbol_kind && !is_deleted_resource(entry);
}

Result<std::vector<RelatedEntry>> list_related_documents(const ProjectState& project) {
    const SharedText text = KESMO_TRY(current_manifest_text(project));
    return related_entries(KESMO_TRY(read_document_tables(text, json::TextCheck::Done)));
}

bool same_related_key(const RelatedEntry& a, const RelatedEntry& b) {
    return a.kind == b.kind && (a.kind != RelatedKind::Symbol || a.id == b.id) && a.path == b.path;
}

bool preloader_package_paths(std::string_view path) {
    return path == preloader_manifest_path ||
           (path.starts_with(preloader_resource_folder) &&
            path.substr(preloader_resource_folder.size()).starts_with('/'));
}

Result<std::set<std::string>> text_resource_file_names(const ProjectState& project) {
    const SharedText text = KESMO_TRY(current_manifest_text(project));
    const DocumentTables tables = KESMO_TRY(read_document_tables(text, json::TextCheck::Done));
    return text_resource_names(tables.resources ? &*tables.resources : nullptr);
}

Result<std::optional<Project>>
restore_symbol_file_names(const Project& project, const std::map<std::string, std::string>& names) {
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
            json::Value* resources = document.find("resources");
            if (!resources || !resources->is_array())
                return {};
            for (json::Value& resource : resources->as_array()) {
                const json::Value* file_name = resource.find("fileName");
                if (json::integer_at(resource, "type") != symbol_kind || !file_name ||
                    !file_name->is_string())
                    continue;
                if (auto renamed = names.find(file_name->as_string()); renamed != names.end())
                    resource.as_object().set("fileName", renamed->second);
            }
            return {};
        }));
    if (!outcome.changed)
        return std::optional<Project>();
    Project restored = std::move(*outcome.changed);
    restored.undo_list = project.undo_list;
    restored.redo_list = project.redo_list;
    return std::optional<Project>(std::move(restored));
}

} // namespace kesmo::project

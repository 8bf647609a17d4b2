#include <algorithm>
#include <map>
#include <set>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/uuid.hpp>
#include <kesmo/project/model/resources/package_entries.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/records/resource_folder.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {
namespace {

constexpr std::int64_t html_package_kind = 8;
constexpr std::int64_t largest_resource_id = 2147483647;

// How many ids an HTML package holds: one per page, at least one.
std::int64_t package_pages(const ProjectState& project, ResourceSource& source,
                           const json::Value& entry) {
    Result<std::string> bytes = read_project_file(project, source, resource_file_name(entry));
    if (!bytes)
        return 1;
    Result<std::vector<std::string>> pages = list_package_html_entries(std::move(*bytes));
    return pages && !pages->empty() ? static_cast<std::int64_t>(pages->size()) : 1;
}

bool is_live_name(const json::Value& entry, std::string_view name) {
    const json::Value* stored = entry.find("name");
    return !is_deleted_resource(entry) && stored && stored->is_string() &&
           text::equals_ignoring_ascii_case(stored->as_string(), name);
}

// The file names the table holds, deleted entries' included, and those
// waiting to be saved, in ASCII lower case.
std::set<std::string> used_file_names(const json::Array& entries,
                                      const std::map<std::string, FileSetEntry>& unsaved) {
    std::set<std::string> used;
    for (const json::Value& entry : entries) {
        if (const json::Value* name = entry.find("fileName"); name && name->is_string())
            used.insert(text::ascii_lowercase(name->as_string()));
        for (const json::Value& name : json::array_at_key(&entry, "fileNames"))
            if (name.is_string())
                used.insert(text::ascii_lowercase(name.as_string()));
    }
    for (const auto& [name, file] : unsaved)
        used.insert(text::ascii_lowercase(name));
    return used;
}

// The name, or its stem followed by "_1", "_2", ... and its extension, the
// first that no other file takes: a removed resource keeps its file.
std::string unique_file_name(const std::string& name, const std::set<std::string>& used) {
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string suffix = has_extension ? name.substr(dot) : std::string();
    std::string candidate = name;
    for (std::int64_t n = 1; used.contains(text::ascii_lowercase(candidate)); ++n)
        candidate = stem + "_" + std::to_string(n) + suffix;
    return candidate;
}

} // namespace

Result<std::int64_t> allocate_resource_id(const ProjectState& project,
                                          const std::filesystem::path& project_path,
                                          const json::Value& entries) {
    // Only the unsaved files can be read of a project made in memory.
    ResourceSource source = FolderSource{};
    if (!project_path.empty())
        source = KESMO_TRY(open_resource_source(project_path));
    std::int64_t last = 0;
    if (entries.is_array())
        for (const json::Value& entry : entries.as_array()) {
            std::optional<std::int64_t> id = json::integer_at(&entry, "id");
            if (!id)
                return fail("Invalid resource ID");
            std::int64_t entry_last = *id;
            if (json::integer_at(&entry, "type") == html_package_kind &&
                __builtin_add_overflow(*id, package_pages(project, source, entry) - 1, &entry_last))
                return fail("Invalid resource ID");
            last = std::max(last, entry_last);
        }
    if (last >= largest_resource_id)
        return fail("No free resource ID");
    return last + 1;
}

Result<json::Value> append_symbol_resource(json::Value& document, std::int64_t id,
                                           std::string_view name, ResourceFile& file,
                                           const std::map<std::string, FileSetEntry>& unsaved) {
    json::Value* table = document.find("resources");
    if (table == nullptr || !table->is_array())
        return fail("Missing resource table");
    json::Array& entries = table->as_array();
    file.file_name = unique_file_name(file.file_name, used_file_names(entries, unsaved));
    auto used = [&](std::string_view candidate) {
        return std::any_of(entries.begin(), entries.end(), [&](const json::Value& entry) {
            return is_live_name(entry, candidate);
        });
    };
    std::string unique(name);
    for (std::int64_t n = 1; used(unique); ++n)
        unique = std::string(name) + "_" + std::to_string(n);
    entries.push_back(json::Object{
        {"dataSize", json::Value::integer(static_cast<std::int64_t>(file.contents.size()))},
        {"deleted", false},
        {"fileName", file.file_name},
        {"id", json::Value::integer(id)},
        {"name", unique},
        {"type", json::Value::integer(symbol_resource_kind)},
        {"uuid", new_uuid_text()},
    });
    return json::Value(json::Object{{"changed", true},
                                    {"name", unique},
                                    {"resource_id", json::Value::integer(id)},
                                    {"type", "symbol"}});
}

Result<EditOutcome<json::Value>> add_symbol_resource(const Project& project,
                                                     const std::filesystem::path& project_path,
                                                     std::string_view name, ResourceFile file) {
    KESMO_TRY(check_project_resource_filename(file.file_name));
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<json::Value> {
            static const json::Value none;
            const json::Value* entries = document.find("resources");
            std::int64_t id =
                KESMO_TRY(allocate_resource_id(project, project_path, entries ? *entries : none));
            return append_symbol_resource(document, id, name, file, project.file_set);
        }));
    if (outcome.changed)
        store_unsaved_file(*outcome.changed, std::move(file));
    return outcome;
}

void store_unsaved_file(ProjectState& project, ResourceFile file) {
    project.file_set.insert_or_assign(std::move(file.file_name),
                                      FileSetEntry{std::move(file.contents), std::nullopt, false});
}

} // namespace kesmo::project

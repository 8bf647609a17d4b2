/*
 * Reads the resource table of a document and finds which resource ids a value refers to.
 * resource_table gives the array, and the other readers work on its entries, mostly treating
 * mistyped members as absent. Deleted entries stay in the table under a flag, so lookups of live
 * resources test is_deleted_resource first. Both reference searches share walk_references and
 * differ only in the callback.
 */
#include <array>
#include <filesystem>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {

namespace {

// A name's position is the numeric type in an entry: 0 is image, 5 is javascript, 6 is css.
// ResourceKind has to keep the same order, since resource_kind casts the number directly.
constexpr std::array<std::string_view, 10> kind_names{
    "image",      "audio", "video", "symbol",       "font",
    "javascript", "css",   "html",  "html_package", "misc"};

json::Value stored_or_null(const json::Value& entry, std::string_view name) {
    const json::Value* member = entry.find(name);
    return member != nullptr ? *member : json::Value();
}

// An integer under any other name is not taken for a reference, so a new reference member has to
// be added here.
bool is_reference_name(std::string_view name) {
    return name == "resourceId" || name == "imageResourceId" || name == "fontResourceId";
}

// Calls `found` with each referenced id until it answers true.
template <class Found>
bool walk_references(const json::Value& value, Found& found) {
    // Goes depth first, and other kinds of value end the descent. A true answer is passed up
    // through each level, so nothing further is visited.
    if (value.is_array()) {
        for (const json::Value& item : value.as_array())
            if (walk_references(item, found))
                return true;
    } else if (value.is_object()) {
        for (const auto& [name, member] : value.as_object()) {
            if (is_reference_name(name))
                if (std::optional<std::int64_t> id = member.as_integer())
                    if (found(*id))
                        return true;
            if (walk_references(member, found))
                return true;
        }
    }
    return false;
}

} // namespace

std::string_view resource_kind_name(ResourceKind kind) {
    return kind_names[static_cast<std::size_t>(kind)];
}

Result<const json::Array*> resource_table(const json::Value& document) {
    const json::Array* table = json::array_at(&document, "resources");
    if (table == nullptr)
        return fail("Missing resource table");
    return table;
}

Result<json::Array*> resource_table(json::Value& document) {
    json::Array* table = json::array_at(&document, "resources");
    if (table == nullptr)
        return fail("Missing resource table");
    return table;
}

Result<ResourceKind> resource_kind(const json::Value& entry) {
    const json::Value* type = entry.find("type");
    if (type == nullptr || !type->is_number())
        return fail("Invalid resource type");
    const auto code = json::unsigned_value(type->number_text());
    // Codes 0 to 9 pass and 10 fails, which also keeps resource_kind_name inside its table.
    if (!code || *code >= kind_names.size())
        return fail("Invalid resource type");
    return static_cast<ResourceKind>(*code);
}

// Prefers fileName, then the first of fileNames. If that first item is not a string the result is
// empty; later ones are not tried.
std::string resource_file_name(const json::Value& entry) {
    if (const json::Value* name = entry.find("fileName"); name && name->is_string())
        return name->as_string();
    if (const json::Value* names = entry.find("fileNames"); names && names->is_array() &&
                                                            !names->as_array().empty() &&
                                                            names->as_array().front().is_string())
        return names->as_array().front().as_string();
    return {};
}

// Items that are not strings are skipped, so positions in the result can differ from those in
// fileNames.
std::vector<std::string> media_file_names(const json::Value& entry) {
    std::vector<std::string> names;
    for (const json::Value& name : json::array_at_key(&entry, "fileNames"))
        if (name.is_string())
            names.push_back(name.as_string());
    return names;
}

bool is_deleted_resource(const json::Value& entry) {
    const json::Value* deleted = entry.find("deleted");
    return deleted && deleted->is_true();
}

bool is_url_script_resource(const json::Value& entry) {
    const std::optional<std::int64_t> type = json::integer_at(entry, "type");
    const std::optional<std::int64_t> linked = json::integer_at(entry, "resourceType");
    // Types 5 and 6 are javascript and css in kind_names. An absent member is an empty optional
    // that equals no number, so it gives false.
    return (type == 5 || type == 6) && (linked == 1 || linked == 3);
}

bool is_svg_file_name(std::string_view name) {
    constexpr std::string_view suffix = ".svg";
    // The length is tested first because the subtraction is unsigned and would wrap for a shorter
    // name.
    return name.size() >= suffix.size() &&
           text::equals_ignoring_ascii_case(name.substr(name.size() - suffix.size()), suffix);
}

Result<json::Value> resource_summary(const json::Value& entry) {
    // Only a bad type fails the summary; a missing name or id is written as null.
    const ResourceKind kind = KESMO_TRY(resource_kind(entry));
    return json::Value(json::Object{{"name", stored_or_null(entry, "name")},
                                    {"resource_id", stored_or_null(entry, "id")},
                                    {"type", resource_kind_name(kind)}});
}

Result<std::size_t> find_pane_resource(const json::Array& entries, std::int64_t id) {
    // Gives the position in the table, not the id, and passes over a deleted entry with the same
    // id.
    for (std::size_t at = 0; at < entries.size(); ++at)
        if (!is_deleted_resource(entries[at]) && json::integer_at(entries[at], "id") == id)
            return at;
    return fail("Resource not found");
}

bool is_live_resource_of_kind(ResourceKind kind, const json::Value& entry) {
    return !is_deleted_resource(entry) &&
           json::integer_at(entry, "type") == static_cast<std::int64_t>(kind);
}

std::optional<std::int64_t> resource_id_at(const json::Array& entries, std::size_t position) {
    // The position is not checked here and must be below entries.size().
    return json::integer_at(entries[position], "id");
}

void collect_referenced_resource_ids(const json::Value& value, std::set<std::int64_t>& ids) {
    auto found = [&](std::int64_t id) {
        ids.insert(id);
        // Answering false keeps the walk going through the whole value; the set drops repeated
        // ids.
        return false;
    };
    walk_references(value, found);
}

bool is_resource_referenced(const json::Value& value, std::int64_t id) {
    auto found = [&](std::int64_t seen) { return seen == id; };
    return walk_references(value, found);
}

bool is_text_resource_extension(std::string_view file_name) {
    // Only the last extension counts, in lower case: Page.HTML passes and a.css.png does not.
    const std::string extension =
        text::ascii_lowercase(std::filesystem::path(file_name).extension().native());
    return extension == ".html" || extension == ".css" || extension == ".svg" || extension == ".js";
}

} // namespace kesmo::project

#include <array>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/document_tree.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/records/resource_folder.hpp>

namespace kesmo::project {

namespace {

using json::Cursor;
using json::ViewFields;

// Opens an object that stands for a record; a value of another kind fails
// with the reader's type error naming the record.
Result<void> begin_record(Cursor& cursor, std::string_view record) {
    Result<void> begun = cursor.begin_object();
    if (begun)
        return {};
    Error error = std::move(begun).error();
    constexpr std::string_view map = "expected a map";
    if (std::size_t at = error.message.find(map); at != std::string::npos)
        error.message.replace(at, map.size(), "expected " + std::string(record));
    return fail(std::move(error));
}

// Reads a record's members by its view's table.
template <class T>
Result<void> read_record(Cursor& cursor, std::string_view record,
                         std::span<const json::ViewMember<T>> members, T& target) {
    KESMO_TRY(begin_record(cursor, record));
    ViewFields fields(members);
    for (;;) {
        auto name = KESMO_TRY(cursor.next_member());
        if (!name)
            return fields.require(cursor);
        KESMO_TRY(json::read_view_member(fields, members, *name, cursor, target));
    }
}

Result<std::uint64_t> read_unsigned(Cursor& cursor) {
    KESMO_TRY(cursor.peek());
    std::size_t start = cursor.position();
    std::string_view text = KESMO_TRY(cursor.read_number_text());
    if (!json::is_integer_text(text))
        return fail(cursor.error_at(
            "invalid type: floating point `" + std::string(text) + "`, expected u64", start));
    std::optional<std::uint64_t> value = json::unsigned_value(text);
    if (!value)
        return fail(cursor.error_at(
            "invalid value: integer `" + std::string(text) + "`, expected u64", start));
    return *value;
}

// Null stands for an absent optional member.
template <class Read>
auto read_optional(Cursor& cursor, Read&& read)
    -> Result<std::optional<typename decltype(read(cursor))::value_type>> {
    using Value = typename decltype(read(cursor))::value_type;
    if (KESMO_TRY(cursor.take_null()))
        return std::optional<Value>();
    return std::optional<Value>(KESMO_TRY(read(cursor)));
}

Result<std::vector<std::string>> read_strings(Cursor& cursor) {
    std::vector<std::string> names;
    KESMO_TRY(cursor.read_array([&](Cursor& c) -> Result<void> {
        names.push_back(KESMO_TRY(c.read_string()));
        return {};
    }));
    return names;
}

constexpr json::ViewMember<StoredResource> resource_members[] = {
    {"type", KESMO_VIEW_FIELD(StoredResource, type, read_unsigned(c)), json::Presence::Required},
    {"fileName", KESMO_VIEW_FIELD(StoredResource, file_name,
                                  read_optional(c, [](Cursor& v) { return v.read_string(); }))},
    {"fileNames", KESMO_VIEW_FIELD(StoredResource, file_names, read_optional(c, read_strings))},
    {"resourceType",
     KESMO_VIEW_FIELD(StoredResource, resource_type, read_optional(c, read_unsigned))},
};

Result<StoredResource> read_stored_resource(Cursor& cursor) {
    StoredResource resource;
    KESMO_TRY(
        read_record<StoredResource>(cursor, "struct StoredResource", resource_members, resource));
    return resource;
}

constexpr json::ViewMember<StoredDocument> table_members[] = {
    {"resources",
     [](Cursor& c, StoredDocument& document) -> Result<void> {
         return c.read_array([&](Cursor& e) -> Result<void> {
             document.resources.push_back(KESMO_TRY(read_stored_resource(e)));
             return {};
         });
     },
     json::Presence::Required},
    {"hasCustomLoader",
     KESMO_VIEW_FIELD(StoredDocument, has_custom_loader,
                      read_optional(c, [](Cursor& v) { return v.read_flag(); }))},
};

Result<StoredDocument> read_resource_table(Cursor& cursor) {
    StoredDocument document;
    KESMO_TRY(read_record<StoredDocument>(cursor, "struct ResourceTable", table_members, document));
    return document;
}

constexpr json::ViewMember<std::optional<StoredDocument>> envelope_members[] = {
    {"document", KESMO_VIEW_FIELD(std::optional<StoredDocument>, emplace(), read_resource_table(c)),
     json::Presence::Required},
};

// What a symbol shares with its parent or only a whole project has.
constexpr std::array<std::string_view, 19> project_members = {
    "docVersion",
    "resources",
    "scripts",
    "hasCustomLoader",
    "loaderType",
    "resFolderHtml5Output",
    "preResFolderHtml5Output",
    "containerID",
    "cssDoc",
    "htmlOutput",
    "autoplay",
    "autoKeyframeMode",
    "autoKeyframeRange",
    "defaultLoadingIndicatorProps",
    "initResponsive",
    "embedSytemFont",
    "viewportHMeta",
    "viewportWMeta",
    "videoConfig",
};

Result<void> add_name(std::set<std::string>& names, const std::string& name) {
    KESMO_TRY(check_project_resource_filename(name));
    names.insert(name);
    return {};
}

} // namespace

Result<StoredDocument> parse_stored_envelope(std::string_view text) {
    Cursor cursor(text);
    std::optional<StoredDocument> document;
    KESMO_TRY(read_record<std::optional<StoredDocument>>(cursor, "struct Envelope",
                                                         envelope_members, document));
    KESMO_TRY(cursor.finish());
    return std::move(*document);
}

Result<std::set<std::string>> stored_resource_files(const StoredDocument& document) {
    std::set<std::string> names;
    for (const StoredResource& resource : document.resources) {
        switch (resource.type) {
        case 1:
        case 2:
            if (!resource.file_names)
                return fail("Missing media filenames");
            for (const std::string& name : *resource.file_names)
                KESMO_TRY(add_name(names, name));
            break;
        case 5:
        case 6:
            if (resource.resource_type == 1u || resource.resource_type == 3u)
                break;
            [[fallthrough]];
        case 0:
        case 3:
        case 4:
        case 7:
        case 8:
        case 9:
            if (!resource.file_name)
                return fail("Missing resource filename");
            KESMO_TRY(add_name(names, *resource.file_name));
            break;
        default:
            return fail("Unsupported resource type for saving");
        }
    }
    return names;
}

Result<json::Value> stored_symbol_document(const json::Value& document) {
    if (!document.is_object())
        return fail("Invalid symbol document");
    json::Value stored = document;
    for (std::string_view member : project_members)
        stored.as_object().erase(member);
    for_each_timeline(stored);
    return stored;
}

} // namespace kesmo::project

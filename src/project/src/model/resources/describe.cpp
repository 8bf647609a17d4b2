#include <algorithm>
#include <array>

#include <kesmo/project/model/resources/describe.hpp>
#include <kesmo/project/records/resource_table.hpp>

namespace kesmo::project {

namespace {

constexpr std::array<std::string_view, 10> kind_names{
    "image",      "audio", "video", "symbol",       "font",
    "javascript", "css",   "html",  "html_package", "misc"};
enum Kind { image, audio, video, symbol, font, javascript, css, html, html_package, misc };

std::optional<Kind> kind_of(const json::Value& entry) {
    const json::Value* type = entry.find("type");
    if (type == nullptr || !type->is_number())
        return std::nullopt;
    const auto code = json::unsigned_value(type->number_text());
    if (!code || *code >= kind_names.size())
        return std::nullopt;
    return static_cast<Kind>(*code);
}

const json::Value& member_or_null(const json::Value& entry, std::string_view name) {
    static const json::Value none;
    const json::Value* member = entry.find(name);
    return member != nullptr ? *member : none;
}

// A script or style sheet linked by address (`resourceType` 1 or 3), which
// has a `url` instead of a file.
bool is_url_script(const json::Value& entry, Kind kind) {
    if (kind != javascript && kind != css)
        return false;
    const auto linked = member_or_null(entry, "resourceType").as_integer();
    return linked == 1 || linked == 3;
}

bool fits(const json::Value& entry, Kind kind, const std::optional<std::string>& filter) {
    if (!filter)
        return true;
    if (*filter == "html_widget")
        return kind == html || kind == html_package ||
               (kind == image && is_svg_file_name(resource_file_name(entry)));
    return kind_names[kind] == *filter;
}

} // namespace

Result<json::Value> describe_resources(const Project&, const std::filesystem::path&,
                                       const json::Value& document, const ResourceQuery& query) {
    const json::Value* table = document.find("resources");
    if (table == nullptr || !table->is_array())
        return fail("Missing resource table");
    const json::Array& entries = table->as_array();

    json::Array records;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const json::Value& entry = entries[index];
        if (is_deleted_resource(entry))
            continue;
        if (query.only_id && member_or_null(entry, "id").as_integer() != query.only_id)
            continue;
        const auto kind = kind_of(entry);
        if (!kind)
            return fail("Invalid resource type");
        if (!fits(entry, *kind, query.kind))
            continue;

        json::Object record;
        record.set("resource_id", member_or_null(entry, "id"));
        record.set("name", member_or_null(entry, "name"));
        record.set("type", kind_names[*kind]);
        record.set(is_url_script(entry, *kind) ? "url" : "file_name", resource_file_name(entry));
        const json::Value& size = member_or_null(entry, "dataSize");
        const bool size_known = size.is_number() && json::unsigned_value(size.number_text());
        record.set("data_size", size_known ? size : json::Value::integer(0));

        switch (*kind) {
        case audio:
        case video: {
            record.set("duration_ms", json::Value::integer(0));
            const json::Value& width = member_or_null(entry, "mediaW");
            const json::Value& height = member_or_null(entry, "mediaH");
            if (width.as_integer() && height.as_integer()) {
                record.set("width", width);
                record.set("height", height);
            }
            break;
        }
        case symbol: {
            const auto id = member_or_null(entry, "id").as_integer();
            record.set("is_current",
                       query.current_symbol.has_value() && id == query.current_symbol);
            break;
        }
        case font:
            if (const json::Value* family = entry.at_pointer("/googlefont/family");
                family != nullptr && family->is_string())
                record.set("family", *family);
            break;
        case javascript:
        case css: {
            record.set("included", member_or_null(entry, "includeHeader").is_true());
            std::int64_t order = 0;
            for (std::size_t before = 0; before < index; ++before)
                if (!is_deleted_resource(entries[before]) && kind_of(entries[before]) == *kind)
                    ++order;
            record.set("order", json::Value::integer(order));
            break;
        }
        case html_package:
            record.set("entry_points", json::Array{});
            break;
        default:
            break;
        }
        records.push_back(std::move(record));
    }

    // Records without an integer id first, then by id; equal keys keep their order.
    std::stable_sort(records.begin(), records.end(),
                     [](const json::Value& a, const json::Value& b) {
                         const auto left = member_or_null(a, "resource_id").as_integer();
                         const auto right = member_or_null(b, "resource_id").as_integer();
                         if (!right)
                             return false;
                         return !left || *left < *right;
                     });
    return json::Value(std::move(records));
}

} // namespace kesmo::project

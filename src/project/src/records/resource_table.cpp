#include <filesystem>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::project {

std::string resource_file_name(const json::Value& entry) {
    if (const json::Value* name = entry.find("fileName"); name && name->is_string())
        return name->as_string();
    if (const json::Value* names = entry.find("fileNames"); names && names->is_array() &&
                                                            !names->as_array().empty() &&
                                                            names->as_array().front().is_string())
        return names->as_array().front().as_string();
    return {};
}

bool is_deleted_resource(const json::Value& entry) {
    const json::Value* deleted = entry.find("deleted");
    return deleted && deleted->is_true();
}

bool is_svg_file_name(std::string_view name) {
    constexpr std::string_view suffix = ".svg";
    return name.size() >= suffix.size() &&
           text::equals_ignoring_ascii_case(name.substr(name.size() - suffix.size()), suffix);
}

bool is_local_script_resource(const json::Value& entry) {
    const std::optional<std::int64_t> kind = json::integer_at(entry, "type");
    const std::optional<std::int64_t> kept = json::integer_at(entry, "resourceType");
    return (kind == 5 || kind == 6) && (kept == 1 || kept == 3);
}

bool is_text_resource_extension(std::string_view file_name) {
    const std::string extension =
        text::ascii_lowercase(std::filesystem::path(file_name).extension().native());
    return extension == ".html" || extension == ".css" || extension == ".svg" || extension == ".js";
}

} // namespace kesmo::project

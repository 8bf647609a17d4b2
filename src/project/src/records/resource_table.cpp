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

} // namespace kesmo::project

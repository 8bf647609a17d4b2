#include <kesmo/project/resources/resource_table.hpp>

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

} // namespace kesmo::project

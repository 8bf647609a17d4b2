#include <algorithm>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/scenes/background_image.hpp>
#include <kesmo/project/records/resource_table.hpp>

namespace kesmo::project {

Result<void> background_image_resource(const json::Value& document, const json::Value& change) {
    const json::Value* wanted = change.at_pointer("/background/image_resource_id");
    auto id = wanted ? wanted->as_integer() : std::nullopt;
    if (!id || *id <= 0)
        return {};
    const json::Value* resources = document.find("resources");
    if (resources && resources->is_array()) {
        const json::Array& list = resources->as_array();
        bool usable = std::any_of(list.begin(), list.end(), [&](const json::Value& resource) {
            return integer_at(resource, "id") == id && integer_at(resource, "type") == 0 &&
                   !is_deleted_resource(resource);
        });
        if (usable)
            return {};
    }
    return fail("Unknown background image resource");
}

} // namespace kesmo::project

/*
 * Checks that the background image id in a change names an entry of `resources` with the same id,
 * type 0 and no true `deleted` flag. A change with no integer id there, or one of zero or below,
 * passes without a look at the resources.
 */
#include <algorithm>

#include <kesmo/project/organisation/background_image.hpp>

namespace kesmo::project {

Result<void> background_image_resource(const json::Value& document, const json::Value& change) {
    const json::Value* wanted = change.at_pointer("/background/image_resource_id");
    auto id = wanted ? wanted->as_integer() : std::nullopt;
    if (!id || *id <= 0)
        return {};
    const json::Value* resources = document.find("resources");
    // A missing `resources` array ends in the same failure as an unknown id.
    if (resources && resources->is_array()) {
        const json::Array& list = resources->as_array();
        bool usable = std::any_of(list.begin(), list.end(), [&](const json::Value& resource) {
            const json::Value* resource_id = resource.find("id");
            const json::Value* type = resource.find("type");
            const json::Value* deleted = resource.find("deleted");
            return resource_id && resource_id->as_integer() == id && type &&
                   type->as_integer() == 0 && !(deleted && deleted->is_true());
        });
        if (usable)
            return {};
    }
    return fail("Unknown background image resource");
}

} // namespace kesmo::project

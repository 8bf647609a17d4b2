#pragma once

// Refusing a background image that names a missing, deleted or non-image
// resource.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// A `background.image_resource_id` that is a positive integer must name a
// live image (type 0, not deleted) in `resources`, else "Unknown background
// image resource". Any other value (none, 0, text) passes unchecked.
[[nodiscard]] Result<void> background_image_resource(const json::Value& document,
                                                     const json::Value& change);

} // namespace kesmo::project

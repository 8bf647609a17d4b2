#pragma once

// The check that a change's background image names a usable image resource.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// Accepts a change whose `background.image_resource_id` is not an integer
// above 0. Otherwise the document's `resources` must hold a record with that
// `id`, `type` 0 (image) and `deleted` not true; else fails with "Unknown
// background image resource".
[[nodiscard]] Result<void> background_image_resource(const json::Value& document,
                                                     const json::Value& change);

} // namespace kesmo::project

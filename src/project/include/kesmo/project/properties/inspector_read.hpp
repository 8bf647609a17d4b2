#pragma once

// An element's stored properties in the vocabulary the element tools speak:
// the inspector groups (`text_format`, `clip`, `crop`, `corner`, `border`,
// `shadow`, `filter`) in interface names and units, the parent group, the
// resolved automatic sides and the content keys of the element's type. What
// it gives can be handed back to the property update unchanged.

#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// A copy of a point list in which every object has lost its `time`.
[[nodiscard]] json::Value copy_points_without_time(const json::Value& points);

// Reads `element`, which lies in the tree of `layer_root` (a scene or the
// across-scene layer), from `values` (its values in `layout` as the caller
// sampled them). The document gives the stage size. The members come
// unsorted, for the answer they join to sort once (`done()` makes them an
// object on their own). Fails with "Missing element ID", "Unknown parent" or
// the container size computation's message; values of the wrong kind never
// fail.
[[nodiscard]] Result<json::MemberList>
read_inspector_members(const json::Value& document, const json::Value& layer_root,
                       const json::Value& element, const json::Value& values, LayoutPair layout);

} // namespace kesmo::project

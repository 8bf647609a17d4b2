#pragma once

// Keeping an element where it is on the stage when its parent changes.
// Every layout of a moved element is measured in its old parent, and its
// stored box and transform are rewritten so that, measured in the new
// parent, it covers the same stage pixels at the playhead. The linear map
// applied to each channel is returned so the element's keys can follow.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/model/geometry/transform_matrix.hpp>
#include <kesmo/project/organisation/organize_context.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// How one channel's values change: v -> v * factor + offset.
struct GeometryRemap {
    int code = 0; // channel code of the keyframe model
    double factor = 1;
    double offset = 0;
    double new_value = 0;

    friend bool operator==(const GeometryRemap&, const GeometryRemap&) = default;
};

struct RemapKey {
    std::int64_t element_id = 0;
    LayoutPair layout;

    friend constexpr auto operator<=>(const RemapKey&, const RemapKey&) = default;
};

using GeometryRemaps = std::map<RemapKey, std::vector<GeometryRemap>>;

inline constexpr std::string_view non_finite_geometry_message =
    "Coordinate conversion produced a non-finite value";

// An element's values of a layout at the context's time: its own entry's
// values, else the base entry's, else the element itself; animated members
// sampled (a layer root is taken as stored), and a motion track of exactly
// this layout placing translateX and translateY.
[[nodiscard]] json::Value layout_values_at_time(const OrganizeContext& context,
                                                const json::Value& element, LayoutPair layout);

// The border by which an element's box sits inside its outer box here:
// none for text, rectangles, shapes and freeforms (they draw it inside),
// else border_width of the values.
[[nodiscard]] double border_offset(const json::Value& element, const json::Value& values);

// An element's place inside its parent's content box.
struct LocalPlacement {
    PixelRect rect;      // from `path`, unpinned
    double border = 0;   // border_offset
    double left = 0;     // left edge from the container's left, pin applied
    double top = 0;      // likewise from the top
    double origin_x = 0; // px, in the outer box
    double origin_y = 0;
    double origin_z = 0;
    AffineTransform element; // transform_matrix of the values
    // T(left + E + ox, top + E + oy, oz) M T(-ox, -oy, -oz), E the parent's
    // border.
    AffineTransform local;
};

[[nodiscard]] LocalPlacement local_placement(const json::Value& element, const json::Value& values,
                                             PixelSize container, double parent_border);

// The composed placement of every element along a location below a layer
// root ("/children/i/children/j", "" for the root itself).
struct LocationMatrix {
    AffineTransform matrix;
    PixelSize container; // what the last element offers its children
    double offset_x = 0; // summed unpinned lefts plus borders
    double offset_y = 0;
    double border = 0; // the last element's border_offset
};

// With a common ancestor id, the matrix restarts at that element (offsets
// keep summing).
[[nodiscard]] LocationMatrix location_matrix(const OrganizeContext& context,
                                             const json::Value& root, std::string_view location,
                                             LayoutPair layout,
                                             std::optional<std::int64_t> common_ancestor = {});

// Rewrites `l`, `t`, `w`, `h` of the values' `path` for a container change
// and moved offsets, keeping each unit; `sampled` are the values the sizes
// were measured from. Fails with "Cannot fit percentage geometry into a zero
// dimension" or non_finite_geometry_message.
[[nodiscard]] Result<std::vector<GeometryRemap>>
fit_path_geometry(json::Value& values, PixelSize old_container, PixelSize new_container, double dx,
                  double dy, PixelSize old_size, PixelSize new_size, const json::Value& sampled);

// After a tree change: every layout of each listed element whose parent
// changed keeps its stage geometry. `old_root` is the layer before the
// change, `new_root` after it (written). With `positions_only` (elements
// just wrapped in a new group) only the box moves. Fails with "Missing
// former child", "Missing destination child", "Cannot reparent into a
// singular transform", "The new parent requires a shear outside the
// element's transform axes", fit_path_geometry's messages, or
// "Invalid inheritance flags".
[[nodiscard]] Result<GeometryRemaps> reparent_geometry(const OrganizeContext& context,
                                                       const json::Value& old_root,
                                                       json::Value& new_root,
                                                       std::span<const std::int64_t> element_ids,
                                                       bool positions_only);

} // namespace kesmo::project

#pragma once

// The static half of a property change: the pages and the tools speak in
// interface names ("x", "border", "visible"), the file in layout values, and
// this is where one becomes the other. Each name is checked against the
// element's type and lands in the layouts layout_write.hpp picks; units, pins
// and locked aspect end up in the box path. Keyframes are set afterwards,
// from what was written here.

#include <cstdint>
#include <map>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/elements/box_geometry.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// Element names by element id, among which names must stay unique.
using NamesInUse = std::map<std::int64_t, std::string>;

// Applies a change to an element in place (inside the edit driver's document
// copy):
//   - "units" {x|y|width|height: "px"|"percent"|"auto"} and "pin"
//     ("top_left", "top_right", "bottom_right", "bottom_left") with "x", "y",
//     "width" and "height" go to the box; with a playhead, a change of width
//     or height alone also sets the other side where the aspect ratio is
//     locked or that side is automatic;
//   - every other member, in name order, goes to its writer: the groups
//     background, border, shadow, filter, clip, corner (Div), crop (Image)
//     and text_format (Text, Div, Shape, Freeform); the element's visible,
//     locked, name, media flags and volume, alt text, HTML widget source,
//     plain or rich text, custom tag and inner HTML, shape adjustments and
//     freeform path; any other name through the catalogue.
// `names` may be empty to skip the unique-name check. `parent_sizes` gives
// the container size of each layout (see container_size_in).
//
// Messages: "Expected a property object", "Missing element type", "Choose
// one HTML widget source", "Choose text or text_html", "Unknown geometry
// unit", "Only width or height may be automatic", "Expected one of ...",
// "This element does not take " and the member, "Expected a boolean",
// "Expected a string", "Expected a number between ...", "Enter a unique,
// nonempty element name", "Invalid custom HTML tag", "Missing current
// element layout", "Invalid inheritance flags", plus what the geometry and
// field writers refuse. On failure the copy is half written; the edit driver
// throws it away.
[[nodiscard]] Result<void> create_element_properties(json::Value& element,
                                                     const json::Value& change,
                                                     const NamesInUse& names, LayoutPair current,
                                                     const ContainerSizes& parent_sizes,
                                                     const Playhead* playhead = nullptr);

} // namespace kesmo::project

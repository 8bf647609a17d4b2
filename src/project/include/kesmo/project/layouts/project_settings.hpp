#pragma once

// The project-wide settings at the top of the document: the container size,
// the page's title and metadata, autoplay, how the page aligns and fits the
// container, whether installed fonts are embedded, and responsive mode.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/breakpoints.hpp>

namespace kesmo::project {

// {changes}: `width` and `height` (integers 1 to 10000), `title`, `author`,
// `description`, `keywords`, `autoplay`, `auto_fit` (`autofit`) and
// `embed_system_fonts` (`embedSytemFont`, the stored spelling) as given,
// `alignment` ("none", "horizontal", "vertical" or "center", stored in
// `align` as 0, 4, 128 or 132) and `responsive_mode` (a boolean; switching
// it first fits the container to the breakpoints or raises it past the last
// ones). While responsive mode is on, the selected breakpoints then follow
// the container size. Gives describe_breakpoints. Messages: "Missing project
// changes", "Invalid project dimension", "Invalid alignment", "Unknown
// project setting".
[[nodiscard]] Result<json::Value>
update_project(json::Value& document, const BreakpointState& state, const json::Value& arguments);

} // namespace kesmo::project

#pragma once

// The built-in element data: the template of each element type (keyed by the
// type code's decimal text; Scene and Component have none), the default
// freeform tool `customCurve`, and the shape library `shapes` (shape name to
// {adjustments, autoshapeGroup, autoshapeName, autoshapeType}).

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The element data, parsed once on first use (concurrent first users wait)
// and then shared read-only for the life of the process. A parse failure is a
// broken build and stops the process with "C++ element factory templates".
[[nodiscard]] const json::Value& element_data();

} // namespace kesmo::project

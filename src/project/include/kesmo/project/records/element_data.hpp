#pragma once

// The built-in element data: the template of each element type (keyed by the
// type code's decimal text; Scene and Component have none), the default
// freeform tool `customCurve`, and the shape library `shapes` (shape name to
// {adjustments, autoshapeGroup, autoshapeName, autoshapeType}).

#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The element data. Parsing is lazy and happens once: threads arriving
// together block until it is done, and the result stays read-only until
// exit. The data is built in, so a parse failure means a broken build; it
// aborts with "C++ element factory templates".
[[nodiscard]] const json::Value& element_data();

} // namespace kesmo::project

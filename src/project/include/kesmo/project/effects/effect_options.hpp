#pragma once

// The text-animation options of an applied preset (`effectOptions`:
// `textAnim`, `textAnimDelay`, `animObject`, `textDirection`,
// `textPosition`, `delayEasing`) and their form for pages and tools
// (`text_animation`, `text_delay`, `animate_element`, `text_direction`,
// `text_position`, `delay_easing_type`).

#include <cstdint>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::project {

// The tool form of a stored options record. Never fails: a missing or
// malformed member reads as its default ("none", "from_start", "linear") or
// as null where the stored value has no name.
[[nodiscard]] json::Value effect_options_view(const json::Value& effect_options);

// Writes the members of a tool-form options object into the stored record
// (made an object first when it is none), in member name order; a
// non-object `options` changes nothing. Stops at the first bad member, with
// the members before it written: the caller drops the edit. Messages:
// "Invalid text animation", "Invalid text direction", "Invalid effect
// option", "Unsupported easing".
[[nodiscard]] Result<void> apply_effect_options(json::Value& effect_options,
                                                const json::Value& options);

// The code (0 to 40) of an easing name; fails with "Unsupported easing".
[[nodiscard]] Result<std::int64_t> easing_code_from_name(std::string_view name);

} // namespace kesmo::project

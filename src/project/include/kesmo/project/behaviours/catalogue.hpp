#pragma once

// The names of actions and events and their stored codes.
//
// Documents store actions and events as numbers; pages, tools and the
// clipboard speak of them by name. Both catalogues are groups of names with
// consecutive codes, so every name maps to exactly one code and the codes
// between groups are nobody's. Event code 200 marks the actions of a
// timeline trigger: it has no name and no listener owner accepts it.
//
// Listener owners come in five kinds, named "document", "preloader" (the
// document level of a custom preloader document), "scene", "element" and
// "timeline"; each accepts its own events. Any other kind accepts none.

#include <cstdint>
#include <optional>
#include <string_view>

#include <kesmo/error.hpp>

namespace kesmo::project {

// The messages of the catalogue lookups.
namespace catalogue_messages {
inline constexpr std::string_view unknown_action = "Unknown action";
inline constexpr std::string_view unknown_action_in_project = "Unknown action in project";
inline constexpr std::string_view unknown_event = "Unknown event";
inline constexpr std::string_view event_not_for_target = "Event does not apply to this target";
} // namespace catalogue_messages

inline constexpr std::int64_t trigger_event_code = 200;

// The code of an action name, compared byte for byte; "Unknown action".
[[nodiscard]] Result<std::int64_t> action_code(std::string_view name);

// The name of a stored action code; "Unknown action in project" for a code
// that no group holds.
[[nodiscard]] Result<std::string_view> action_name(std::int64_t code);

// The code of an event name for an owner of the kind: "Unknown event" for a
// name the catalogue lacks, "Event does not apply to this target" for one
// the kind does not accept.
[[nodiscard]] Result<std::int64_t> event_code(std::string_view kind, std::string_view name);

// Whether an owner of the kind accepts the event code.
[[nodiscard]] bool event_accepted(std::string_view kind, std::int64_t code);

// The name of a stored event code; nothing for a code no group holds.
[[nodiscard]] std::optional<std::string_view> event_name(std::int64_t code);

// Action families by code.
[[nodiscard]] constexpr bool is_timeline_action(std::int64_t code) {
    return code >= 1 && code <= 7;
}
[[nodiscard]] constexpr bool is_symbol_action(std::int64_t code) {
    return code >= 20 && code <= 26;
}
// Take a target time (or, below 40, a label).
[[nodiscard]] constexpr bool is_time_action(std::int64_t code) {
    switch (code) {
    case 3:
    case 5:
    case 7:
    case 22:
    case 24:
    case 26:
    case 42:
    case 44:
    case 50:
        return true;
    default:
        return false;
    }
}
[[nodiscard]] constexpr bool is_label_action(std::int64_t code) {
    return is_time_action(code) && code < 40;
}
[[nodiscard]] constexpr bool is_speed_action(std::int64_t code) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 20:
    case 21:
    case 22:
    case 40:
    case 41:
    case 42:
        return true;
    default:
        return false;
    }
}
// Take an element, or for symbol actions a symbol level.
[[nodiscard]] constexpr bool is_element_target_action(std::int64_t code) {
    return (code >= 20 && code <= 26) || (code >= 40 && code <= 47) || (code >= 49 && code <= 51) ||
           (code >= 70 && code <= 72) || code == 102 || code == 104;
}

} // namespace kesmo::project

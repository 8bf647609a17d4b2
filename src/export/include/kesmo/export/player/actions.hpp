#pragma once

// Actions as the player document writes them: positional arrays [code,
// operands...], and an owner's event handlers gathered by event code under
// `e` as [[event, action, action, ...], ...] in ascending event order.

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// The action array of a handler, trigger or playback entry (`action`,
// `action_data`). Speeds are `action_data.speed` / 100; timeline and
// symbol actions write the magnitude and a reversed flag (1 when
// negative), media actions the signed speed. Operands are copied
// unexamined. Fails (invalid data) with "Missing integer action" or
// "Unsupported action <code>".
[[nodiscard]] Result<json::Value> export_action(const json::Value& entry);

// Adds `e` to the record when the owner's `events` hold a handler. Fails
// with "Expected an array", "Missing integer event" or export_action's
// failure.
[[nodiscard]] Result<void> export_events(const json::Value& owner, json::Object& record);

} // namespace kesmo::html_export

#pragma once

// The preferences window's own commands: reading the preferences record
// and storing the one the page sends back.

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

// The preferences record, as backup-settings.json holds it.
[[nodiscard]] Result<json::Value> backup_preferences_body(CommandCall& call);

// With `settings`, stores that record (its checks' messages, "Kesmo Studio
// settings are in use." or the write's error), and unless `applyOnly` the
// window closes; without, the window closes and nothing changes. "Invalid
// preferences window" from any other window.
[[nodiscard]] Result<json::Value> set_backup_preferences_body(CommandCall& call);

} // namespace kesmo::app

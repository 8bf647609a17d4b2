#pragma once

// Storing a change of the preferences: checked, written to
// backup-settings.json, mirrored into the settings file when there is one
// (start-up reads them from there), then made the record in memory. Stores
// are serialised; the preferences lock is held only to copy and to replace.

#include <functional>

#include <kesmo/app/state/app.hpp>
#include <kesmo/app/state/preferences.hpp>

namespace kesmo::app {

// The change is applied to a copy of the current record. Fails with the
// record's checks, "Kesmo Studio settings are in use." or the write's error;
// nothing changes in memory then.
[[nodiscard]] Result<void>
store_preferences(App& app, const std::function<void(settings::Preferences&)>& change);

// The preferences' keys of the settings file, in the groups Kesmo and
// LocationHistory, applied to a settings text.
[[nodiscard]] std::string mirror_preferences(std::string_view text,
                                             const settings::Preferences& preferences);

} // namespace kesmo::app

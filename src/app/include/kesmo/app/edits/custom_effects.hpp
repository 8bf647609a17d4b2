#pragma once

// The user's custom effect library: effects cut from an element's own
// keys or from an applied preset, saved under a category in
// "custom-effects.json" of the application's data folder and offered
// beside the shipped effects. The file is read on every use (a missing
// file is an empty library) and replaced whole, under "custom-effects.lock".

#include <filesystem>
#include <functional>
#include <string_view>

#include <kesmo/app/platform/platform.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/behaviours/behaviour_operation.hpp>

namespace kesmo::app {

// The library file in a data folder.
[[nodiscard]] std::filesystem::path custom_effect_library_path(const std::filesystem::path& folder);

// The library's categories in the catalogue's form: [{category, effects}].
// Unreadable text or a malformed file is refused with its reason.
[[nodiscard]] Result<json::Array> load_custom_effect_library(const std::filesystem::path& folder);
// The same in the application's data folder.
[[nodiscard]] Result<json::Array> load_custom_effect_library();

// The targets an effect request names, as [{element_id, layer}], with the
// preset operations' messages.
[[nodiscard]] Result<json::Value> custom_effect_targets(const Session& session,
                                                        const json::Value& arguments);

// "list_preset_effects", "list_editor_preset_effects",
// "list_custom_effect_sources", "add_timeline_preset_animation" and
// "add_editor_timeline_preset_animation" with the library; answers like a
// behaviour operation. "save_custom_effect" and "edit_custom_effect" are
// prepared and written at once.
[[nodiscard]] Result<project::BehaviorOutcome>
custom_effect_operation(Session& session, std::string_view name, const json::Value& arguments);

// A change of the library prepared from the session, written later.
struct PreparedEffect {
    json::Value result;
    std::function<Result<json::Array>(json::Array library)> change;
};

// "save_custom_effect" ({name, category, properties | preset_id} of a
// target) or "edit_custom_effect" ({effect: the custom id, name,
// category, revision?}). Messages: the effect source's and "This custom
// effect no longer exists", "The custom effects changed".
[[nodiscard]] Result<PreparedEffect>
store_custom_effect(const Session& session, std::string_view name, const json::Value& arguments);

// Applies a prepared change under the library's lock: reads the file again,
// changes it and replaces it whole.
[[nodiscard]] Result<void> write_custom_effect_library(const std::filesystem::path& folder,
                                                       const PreparedEffect& prepared,
                                                       Clock& clock);

} // namespace kesmo::app

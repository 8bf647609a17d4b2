#pragma once

// The preferences record, its file backup-settings.json, and the readers
// that migrate the earlier edition's INI settings into it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app::settings {

inline constexpr std::array<std::string_view, 2> themes = {"Dark", "Royal Blue"};
inline constexpr std::array<std::string_view, 10> languages = {"system", "en", "de", "es", "fr",
                                                               "it",     "pl", "ru", "vi", "ja"};

struct Appearance {
    std::string language = "system";
    std::string theme = "Dark";
    std::uint16_t text_size = 0;
    friend bool operator==(const Appearance&, const Appearance&) = default;
};

// The keys of an appearance object; the values are the array form's order.
enum class AppearanceField : std::uint8_t { language = 0, theme = 1, text_size = 2, ignore };
[[nodiscard]] AppearanceField visit_appearance_field(std::string_view key);

// Reads one appearance value at the cursor: an object (any key order, other
// keys skipped, a repeated key "duplicate field `<key>`", absent keys take
// their defaults) or an array of at most three elements in field order.
// Every error ends with " at line L column C" and nothing is read in part.
[[nodiscard]] Result<Appearance> read_appearance(json::Cursor& cursor);

struct CodeEditorOptions {
    bool line_numbers = true;
    bool code_folding = true;
    bool code_suggestions = true;
    bool bracket_matching = true;
    bool line_wrap = false;
    bool api = true;
    friend bool operator==(const CodeEditorOptions&, const CodeEditorOptions&) = default;
};

struct Preferences {
    bool enabled = true;
    std::uint32_t minutes = 5;
    std::optional<std::string> open_project_directory;
    std::optional<std::string> export_package_directory;
    std::map<std::string, std::string> shortcuts;
    Appearance appearance;
    std::map<std::string, std::string> voice_regions;
    bool paste_svg_freeform = false;
    std::optional<std::string> default_location;
    CodeEditorOptions code_editor;
    bool auto_updates = true;
    friend bool operator==(const Preferences&, const Preferences&) = default;
};

// Reads the stored form: an object whose members all have defaults (unknown
// ones ignored, a repeated one "duplicate field `<name>`"), or the array of
// the 11 members in order. Then checks, in order: "Invalid speech region",
// "Enter 1 to 36000 minutes", "Unsupported interface text size".
[[nodiscard]] Result<Preferences> read_preferences(std::string_view text);
// The checks of read_preferences alone, for a record changed in memory.
[[nodiscard]] Result<void> check_preferences(const Preferences& preferences);
[[nodiscard]] json::Value preferences_json(const Preferences& preferences);

// "backup-settings.json" in the application data folder.
[[nodiscard]] Result<std::filesystem::path> backup_settings_path();

// The workspace profile: the split ratio, the scene view ("grid" or not) and
// what "Kesmo/workspaceProfile" keeps (areas, floating groups, panes,
// toolbars, inspector groups, stamps); the dock areas of the earlier
// edition's "Designer/windowState" are not carried over.
[[nodiscard]] json::Value migrate_window_state(const SettingsProfile& profile);
// {"horizontal": [[value, enabled], ...], "vertical": [...]} from the
// "Breakpoints" group ("value:1" elements), or null.
[[nodiscard]] json::Value migrate_breakpoint_presets(const SettingsProfile& profile);
// Fills what the groups Kesmo and LocationHistory hold; other members stay.
void migrate_profile_settings(const SettingsProfile& profile, Preferences& preferences);

} // namespace kesmo::app::settings

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <set>
#include <span>

#include <kesmo/app/state/preferences.hpp>
#include <kesmo/app/state/workspace_profile.hpp>
#include <kesmo/json/describe.hpp>
#include <kesmo/json/embedded_json.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::embedded {
[[nodiscard]] std::span<const unsigned char> legacy_commands_stream();
} // namespace kesmo::embedded

namespace kesmo::app::settings {

namespace {

constexpr std::string_view member_names[] = {"enabled",
                                             "minutes",
                                             "open_project_directory",
                                             "export_package_directory",
                                             "shortcuts",
                                             "appearance",
                                             "voice_regions",
                                             "paste_svg_freeform",
                                             "default_location",
                                             "code_editor",
                                             "auto_updates"};

Result<bool> as_flag(const json::Value& value, std::string_view name) {
    if (!value.is_bool())
        return fail("invalid type for `" + std::string(name) + "`, expected a boolean");
    return value.as_bool();
}

Result<std::optional<std::string>> as_optional_text(const json::Value& value,
                                                    std::string_view name) {
    if (value.is_null())
        return std::optional<std::string>();
    if (!value.is_string())
        return fail("invalid type for `" + std::string(name) + "`, expected a string");
    return std::optional<std::string>(value.as_string());
}

Result<std::map<std::string, std::string>> as_text_map(const json::Value& value,
                                                       std::string_view name) {
    if (!value.is_object())
        return fail("invalid type for `" + std::string(name) + "`, expected a map");
    std::map<std::string, std::string> map;
    for (const auto& [key, text] : value.as_object()) {
        if (!text.is_string())
            return fail("invalid type in `" + std::string(name) + "`, expected a string");
        map[key] = text.as_string();
    }
    return map;
}

// Errors point at the value that caused them.
std::unexpected<Error> fail_at(const json::Cursor& cursor, std::string message,
                               std::size_t position) {
    return std::unexpected(cursor.error_at(std::move(message), position));
}

Result<std::string> read_name(json::Cursor& cursor, std::span<const std::string_view> names) {
    const json::Kind kind = KESMO_TRY(cursor.peek());
    const std::size_t at = cursor.position();
    if (kind != json::Kind::string) {
        const json::Value found = KESMO_TRY(cursor.read_value());
        return fail_at(
            cursor, "invalid type: " + json::describe(found) + ", expected variant identifier", at);
    }
    std::string name = KESMO_TRY(cursor.read_string());
    if (std::find(names.begin(), names.end(), name) == names.end())
        return fail_at(
            cursor, "unknown variant `" + name + "`, expected " + json::expected_names(names), at);
    return name;
}

Result<std::uint16_t> read_text_size(json::Cursor& cursor) {
    const json::Kind kind = KESMO_TRY(cursor.peek());
    const std::size_t at = cursor.position();
    if (kind != json::Kind::number) {
        const json::Value found = KESMO_TRY(cursor.read_value());
        return fail_at(cursor, "invalid type: " + json::describe(found) + ", expected u16", at);
    }
    const std::string text(KESMO_TRY(cursor.read_number_text()));
    if (!json::is_integer_text(text))
        return fail_at(cursor, "invalid type: floating point `" + text + "`, expected u16", at);
    const auto number = json::unsigned_value(text);
    if (!number || *number > 65535)
        return fail_at(cursor, "invalid value: integer `" + text + "`, expected u16", at);
    return static_cast<std::uint16_t>(*number);
}

Result<void> read_appearance_field(json::Cursor& cursor, AppearanceField field,
                                   Appearance& appearance) {
    switch (field) {
    case AppearanceField::language:
        appearance.language = KESMO_TRY(read_name(cursor, languages));
        break;
    case AppearanceField::theme:
        appearance.theme = KESMO_TRY(read_name(cursor, themes));
        break;
    case AppearanceField::text_size:
        appearance.text_size = KESMO_TRY(read_text_size(cursor));
        break;
    case AppearanceField::ignore:
        KESMO_TRY(cursor.skip_value());
        break;
    }
    return {};
}

Result<CodeEditorOptions> as_code_editor(const json::Value& value) {
    if (!value.is_object())
        return fail("invalid type: expected struct CodeEditorOptions");
    CodeEditorOptions options;
    const std::pair<std::string_view, bool*> flags[] = {
        {"line_numbers", &options.line_numbers},
        {"code_folding", &options.code_folding},
        {"code_suggestions", &options.code_suggestions},
        {"bracket_matching", &options.bracket_matching},
        {"line_wrap", &options.line_wrap},
        {"api", &options.api}};
    for (const auto& [name, flag] : flags)
        if (const json::Value* member = value.as_object().find(name))
            *flag = KESMO_TRY(as_flag(*member, name));
    return options;
}

Result<void> read_member(Preferences& preferences, std::string_view name, json::Cursor& cursor) {
    if (name == "appearance") {
        preferences.appearance = KESMO_TRY(read_appearance(cursor));
        return {};
    }
    const json::Value value = KESMO_TRY(cursor.read_value());
    if (name == "enabled")
        preferences.enabled = KESMO_TRY(as_flag(value, name));
    else if (name == "minutes") {
        const auto number =
            value.is_number() ? json::unsigned_value(value.number_text()) : std::nullopt;
        if (!number || *number > 0xFFFFFFFFu)
            return fail("invalid value for `minutes`, expected u32");
        preferences.minutes = static_cast<std::uint32_t>(*number);
    } else if (name == "open_project_directory")
        preferences.open_project_directory = KESMO_TRY(as_optional_text(value, name));
    else if (name == "export_package_directory")
        preferences.export_package_directory = KESMO_TRY(as_optional_text(value, name));
    else if (name == "shortcuts")
        preferences.shortcuts = KESMO_TRY(as_text_map(value, name));
    else if (name == "voice_regions")
        preferences.voice_regions = KESMO_TRY(as_text_map(value, name));
    else if (name == "paste_svg_freeform")
        preferences.paste_svg_freeform = KESMO_TRY(as_flag(value, name));
    else if (name == "default_location")
        preferences.default_location = KESMO_TRY(as_optional_text(value, name));
    else if (name == "code_editor")
        preferences.code_editor = KESMO_TRY(as_code_editor(value));
    else if (name == "auto_updates")
        preferences.auto_updates = KESMO_TRY(as_flag(value, name));
    return {};
}

Result<void> check(const Preferences& preferences) {
    for (const auto& [provider, region] : preferences.voice_regions) {
        const bool letters =
            !region.empty() && std::all_of(region.begin(), region.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-';
            });
        if ((provider != "azure" && provider != "polly") || !letters)
            return fail("Invalid speech region");
    }
    if (preferences.minutes < 1 || preferences.minutes > 36000)
        return fail("Enter 1 to 36000 minutes");
    constexpr std::uint16_t sizes[] = {0, 100, 110, 125, 150};
    if (std::find(std::begin(sizes), std::end(sizes), preferences.appearance.text_size) ==
        std::end(sizes))
        return fail("Unsupported interface text size");
    return {};
}

json::Value text_map_json(const std::map<std::string, std::string>& map) {
    json::Object object;
    for (const auto& [key, value] : map)
        object.set(key, json::Value(value));
    return object;
}

json::Value optional_text_json(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

std::optional<double> number_of(const SettingsProfile& profile, std::string_view name) {
    const auto value = settings_value(profile, name);
    if (!value || value->size() != 1)
        return std::nullopt;
    double number = 0;
    const std::string& text = (*value)[0];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

std::optional<std::string> text_of(const SettingsProfile& profile, std::string_view name) {
    const auto value = settings_value(profile, name);
    if (!value || value->size() != 1)
        return std::nullopt;
    return (*value)[0];
}

// The earlier edition's setting names to command ids: the pages' own file.
const json::Value& legacy_commands() {
    static const json::Value data = [] {
        auto parsed = json::parse(json::read_embedded_json(embedded::legacy_commands_stream()));
        return parsed && parsed->is_object() ? *std::move(parsed) : json::Value(json::Object{});
    }();
    return data;
}

// A key stroke as the earlier edition stored it ("Shift+Ctrl+Del") in the
// pages' notation ("Ctrl+Shift+Delete"); empty stays empty (no shortcut).
std::string page_stroke(std::string_view stored) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= stored.size()) {
        const std::size_t plus = stored.find('+', start);
        // A "+" right after a separator (or alone at the end) is the key.
        if (plus == start && plus != std::string_view::npos) {
            parts.emplace_back("+");
            start = plus + 2;
            continue;
        }
        parts.emplace_back(
            stored.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }
    if (parts.empty() || parts.back().empty())
        return {};
    static constexpr std::array<std::string_view, 4> order{"Ctrl", "Alt", "Shift", "Meta"};
    std::array<bool, 4> held{};
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string name = text::ascii_lowercase(parts[i]);
        for (std::size_t m = 0; m < order.size(); ++m)
            if (name == text::ascii_lowercase(order[m]))
                held[m] = true;
    }
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"del", "Delete"},     {"esc", "Escape"},       {"return", "Enter"},
        {"left", "ArrowLeft"}, {"right", "ArrowRight"}, {"up", "ArrowUp"},
        {"down", "ArrowDown"}, {"pgup", "PageUp"},      {"pgdown", "PageDown"},
        {"ins", "Insert"},     {",", "Comma"},          {"=", "Equal"},
        {"-", "Minus"},        {".", "Period"},         {";", "Semicolon"},
        {"+", "Plus"},         {"space", "Space"},      {"backspace", "Backspace"},
        {"tab", "Tab"},        {"home", "Home"},        {"end", "End"},
        {"enter", "Enter"},    {"delete", "Delete"},    {"escape", "Escape"},
    };
    std::string key = parts.back();
    const std::string lower = text::ascii_lowercase(key);
    if (const auto* found =
            std::ranges::find_if(names, [&](const auto& pair) { return pair.first == lower; });
        found != std::end(names))
        key = found->second;
    else if (key.size() == 1)
        key = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    std::string out;
    for (std::size_t m = 0; m < order.size(); ++m)
        if (held[m])
            out.append(order[m]).append("+");
    return out + key;
}

} // namespace

AppearanceField visit_appearance_field(std::string_view key) {
    if (key == "language")
        return AppearanceField::language;
    if (key == "theme")
        return AppearanceField::theme;
    if (key == "text_size")
        return AppearanceField::text_size;
    return AppearanceField::ignore;
}

Result<Appearance> read_appearance(json::Cursor& cursor) {
    Appearance appearance;
    const json::Kind kind = KESMO_TRY(cursor.peek());
    const std::size_t at = cursor.position();
    if (kind == json::Kind::object) {
        bool seen[3] = {};
        KESMO_TRY(cursor.read_object([&](std::string_view key, json::Cursor& c) -> Result<void> {
            const AppearanceField field = visit_appearance_field(key);
            if (field != AppearanceField::ignore) {
                bool& once = seen[static_cast<std::size_t>(field)];
                if (once) {
                    KESMO_TRY(c.peek());
                    return fail_at(c, "duplicate field `" + std::string(key) + "`", c.position());
                }
                once = true;
            }
            return read_appearance_field(c, field, appearance);
        }));
    } else if (kind == json::Kind::array) {
        std::size_t count = 0;
        KESMO_TRY(cursor.read_array([&](json::Cursor& c) -> Result<void> {
            if (count == 3)
                return fail_at(c,
                               "invalid length, expected struct Appearance with at most 3 elements",
                               c.position());
            return read_appearance_field(c, static_cast<AppearanceField>(count++), appearance);
        }));
    } else {
        const json::Value found = KESMO_TRY(cursor.read_value());
        return fail_at(
            cursor, "invalid type: " + json::describe(found) + ", expected struct Appearance", at);
    }
    return appearance;
}

Result<Preferences> read_preferences(std::string_view text) {
    json::Cursor cursor(text);
    Preferences preferences;
    if (KESMO_TRY(cursor.peek()) == json::Kind::array) {
        std::size_t count = 0;
        KESMO_TRY(cursor.read_array([&](json::Cursor& c) -> Result<void> {
            const std::size_t index = count++;
            if (index >= std::size(member_names)) {
                KESMO_TRY(c.skip_value());
                return {};
            }
            return read_member(preferences, member_names[index], c);
        }));
        KESMO_TRY(cursor.finish());
        if (count != std::size(member_names))
            return fail("invalid length, expected struct Preferences with 11 elements");
    } else {
        std::set<std::string, std::less<>> seen;
        KESMO_TRY(cursor.read_object([&](std::string_view name, json::Cursor& c) -> Result<void> {
            if (std::find(std::begin(member_names), std::end(member_names), name) ==
                std::end(member_names)) {
                KESMO_TRY(c.skip_value());
                return {};
            }
            if (!seen.emplace(name).second)
                return fail("duplicate field `" + std::string(name) + "`");
            return read_member(preferences, name, c);
        }));
        KESMO_TRY(cursor.finish());
    }
    KESMO_TRY(check(preferences));
    return preferences;
}

Result<void> check_preferences(const Preferences& preferences) {
    return check(preferences);
}

json::Value preferences_json(const Preferences& p) {
    json::Object appearance{{"language", p.appearance.language},
                            {"theme", p.appearance.theme},
                            {"text_size", json::Value::integer(p.appearance.text_size)}};
    json::Object code{{"line_numbers", p.code_editor.line_numbers},
                      {"code_folding", p.code_editor.code_folding},
                      {"code_suggestions", p.code_editor.code_suggestions},
                      {"bracket_matching", p.code_editor.bracket_matching},
                      {"line_wrap", p.code_editor.line_wrap},
                      {"api", p.code_editor.api}};
    return json::Object{
        {"enabled", p.enabled},
        {"minutes", json::Value::integer(p.minutes)},
        {"open_project_directory", optional_text_json(p.open_project_directory)},
        {"export_package_directory", optional_text_json(p.export_package_directory)},
        {"shortcuts", text_map_json(p.shortcuts)},
        {"appearance", appearance},
        {"voice_regions", text_map_json(p.voice_regions)},
        {"paste_svg_freeform", p.paste_svg_freeform},
        {"default_location", optional_text_json(p.default_location)},
        {"code_editor", code},
        {"auto_updates", p.auto_updates}};
}

Result<std::filesystem::path> backup_settings_path() {
    auto folder = KESMO_TRY(userdirs::app_data_folder());
    return folder / "backup-settings.json";
}

json::Value migrate_window_state(const SettingsProfile& profile) {
    json::Value workspace = empty_workspace_profile();
    // What this edition stored itself; members of another form are left out.
    if (const auto bytes = read_qt_bytearray(profile, "Kesmo/workspaceProfile"))
        if (const auto stored = json::parse(*bytes); stored && stored->is_object()) {
            const auto take = [&](std::string_view name, bool wanted) {
                if (const json::Value* value = stored->find(name); value && wanted)
                    workspace.as_object().set(name, *value);
            };
            for (const char* name : {"areas", "floating_groups", "toolbars"})
                take(name, stored->find(name) && stored->find(name)->is_array());
            for (const char* name : {"panes", "inspector_groups"})
                take(name, stored->find(name) && stored->find(name)->is_object());
            for (const char* name : {"layout_stamp", "toolbar_stamp"})
                take(name, stored->find(name) && stored->find(name)->as_integer().has_value());
        }
    if (const auto ratio = number_of(profile, "Designer/panelSplitRatio");
        ratio && *ratio > 0 && *ratio < 1)
        workspace.as_object().set("split_ratio", json::Value::from_double(*ratio));
    if (const auto mode = text_of(profile, "General/scene_view_mode"))
        workspace.as_object().set("scene_view_grid", json::Value(*mode == "grid"));
    return workspace;
}

json::Value migrate_breakpoint_presets(const SettingsProfile& profile) {
    json::Object presets;
    bool any = false;
    for (const char* axis : {"horizontal", "vertical"}) {
        json::Array list;
        const auto value = settings_value(profile, std::string("Breakpoints/") + axis);
        if (value)
            for (const std::string& element : *value) {
                const std::size_t colon = element.find(':');
                std::uint32_t number = 0;
                const auto [end, error] =
                    std::from_chars(element.data(), element.data() + element.size(), number);
                const std::string_view flag =
                    colon == std::string::npos ? "" : std::string_view(element).substr(colon + 1);
                if (error != std::errc() || end != element.data() + colon || number < 1 ||
                    number > 10000 || (flag != "0" && flag != "1"))
                    return nullptr; // any other form means no presets
                list.push_back(json::Array{json::Value::integer(number), flag == "1"});
            }
        any = any || value.has_value();
        presets.set(axis, std::move(list));
    }
    return any ? json::Value(std::move(presets)) : json::Value(nullptr);
}

void migrate_profile_settings(const SettingsProfile& profile, Preferences& preferences) {
    if (const auto language = text_of(profile, "Kesmo/language"))
        if (std::ranges::find(languages, *language) != languages.end())
            preferences.appearance.language = *language;
    if (const auto theme = text_of(profile, "Kesmo/theme"))
        if (std::ranges::find(themes, *theme) != themes.end())
            preferences.appearance.theme = *theme;
    if (const auto size = number_of(profile, "Kesmo/textSize");
        size && (*size == 0 || *size == 100 || *size == 110 || *size == 125 || *size == 150))
        preferences.appearance.text_size = static_cast<std::uint16_t>(*size);
    if (const auto flag = settings_flag(profile, "Kesmo/autoBackup"))
        preferences.enabled = *flag;
    if (const auto minutes = number_of(profile, "Kesmo/autoBackupMinutes");
        minutes && *minutes >= 1 && *minutes <= 36000 && *minutes == static_cast<int>(*minutes))
        preferences.minutes = static_cast<std::uint32_t>(*minutes);
    if (const auto flag = settings_flag(profile, "Kesmo/autoUpdates"))
        preferences.auto_updates = *flag;
    if (const auto flag = settings_flag(profile, "Kesmo/pasteSvgFreeform"))
        preferences.paste_svg_freeform = *flag;
    if (const auto folder = text_of(profile, "LocationHistory/openProjectDirectory"))
        preferences.open_project_directory = *folder;
    if (const auto folder = text_of(profile, "LocationHistory/exportPackageDirectory"))
        preferences.export_package_directory = *folder;
    if (const auto folder = text_of(profile, "LocationHistory/defaultLocation"))
        preferences.default_location = *folder;
    // "Shortcuts/<earlier name>": the first stroke of each, under its command id.
    const json::Value& names = legacy_commands();
    constexpr std::string_view group = "Shortcuts/";
    for (auto it = profile.values.lower_bound(group);
         it != profile.values.end() && it->first.starts_with(group); ++it) {
        const json::Value* pair =
            names.as_object().find(std::string_view(it->first).substr(group.size()));
        if (!pair || !pair->is_array() || pair->as_array().empty() ||
            !pair->as_array()[0].is_string())
            continue;
        const auto strokes = settings_value(profile, it->first);
        preferences.shortcuts[pair->as_array()[0].as_string()] =
            strokes && !strokes->empty() ? page_stroke((*strokes)[0]) : std::string();
    }
}

} // namespace kesmo::app::settings

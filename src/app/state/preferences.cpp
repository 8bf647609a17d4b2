#include <algorithm>
#include <charconv>
#include <set>

#include <kesmo/app/state/preferences.hpp>
#include <kesmo/userdirs/userdirs.hpp>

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

template <std::size_t N>
Result<std::string> one_of(const json::Value& value, const char* const (&names)[N]) {
    if (value.is_string())
        for (const char* name : names)
            if (value.as_string() == name)
                return value.as_string();
    return fail("unknown variant");
}

Result<Appearance> as_appearance(const json::Value& value) {
    Appearance appearance;
    const json::Value* language = nullptr;
    const json::Value* theme = nullptr;
    const json::Value* size = nullptr;
    if (value.is_object()) {
        language = value.as_object().find("language");
        theme = value.as_object().find("theme");
        size = value.as_object().find("text_size");
    } else if (value.is_array() && value.as_array().size() <= 3) {
        const auto& items = value.as_array();
        language = items.size() > 0 ? &items[0] : nullptr;
        theme = items.size() > 1 ? &items[1] : nullptr;
        size = items.size() > 2 ? &items[2] : nullptr;
    } else {
        return fail("invalid type: expected struct Appearance");
    }
    if (language)
        appearance.language = KESMO_TRY(one_of(*language, languages));
    if (theme)
        appearance.theme = KESMO_TRY(one_of(*theme, themes));
    if (size) {
        const auto number =
            size->is_number() ? json::unsigned_value(size->number_text()) : std::nullopt;
        if (!number || *number > 65535)
            return fail("invalid value for `text_size`, expected u16");
        appearance.text_size = static_cast<std::uint16_t>(*number);
    }
    return appearance;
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

Result<void> read_member(Preferences& preferences, std::string_view name,
                         const json::Value& value) {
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
    else if (name == "appearance")
        preferences.appearance = KESMO_TRY(as_appearance(value));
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

} // namespace

Result<Preferences> read_preferences(std::string_view text) {
    json::Cursor cursor(text);
    Preferences preferences;
    if (KESMO_TRY(cursor.peek()) == json::Kind::array) {
        const json::Value array = KESMO_TRY(cursor.read_value());
        KESMO_TRY(cursor.finish());
        const auto& items = array.as_array();
        if (items.size() != std::size(member_names))
            return fail("invalid length, expected struct Preferences with 11 elements");
        for (std::size_t i = 0; i < items.size(); ++i)
            KESMO_TRY(read_member(preferences, member_names[i], items[i]));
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
            const json::Value value = KESMO_TRY(c.read_value());
            return read_member(preferences, name, value);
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
    json::Object workspace{{"areas", json::Array{}},  {"floating_groups", json::Array{}},
                           {"panes", json::Object{}}, {"toolbars", json::Array{}},
                           {"layout_stamp", nullptr}, {"toolbar_stamp", nullptr},
                           {"split_ratio", nullptr}};
    if (const auto ratio = number_of(profile, "Designer/panelSplitRatio");
        ratio && *ratio > 0 && *ratio < 1)
        workspace.set("split_ratio", json::Value::from_double(*ratio));
    if (const auto mode = text_of(profile, "General/scene_view_mode"))
        workspace.set("scene_view_grid", json::Value(*mode));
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
        for (const char* name : languages)
            if (*language == name)
                preferences.appearance.language = *language;
    if (const auto theme = text_of(profile, "Kesmo/theme"))
        for (const char* name : themes)
            if (*theme == name)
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
}

} // namespace kesmo::app::settings

/*
 * Converts the HTML export settings to JSON and back, and merges partial changes into existing
 * settings. Reading starts from the defaults and replaces the members that are present, so an
 * incomplete object is accepted while a member of the wrong type fails. The merge goes through the
 * JSON form, which lets one reader check stored settings and changes alike; value ranges are
 * checked after it by validate_html_settings.
 */
#include <array>

#include <kesmo/export/settings/html_settings.hpp>

namespace kesmo::html_export {

namespace {

// Both writing and reading use this table. A target missing from it would be saved without a
// `target` member and come back as the default. The error text in deserialize_html_settings
// repeats the names and must be kept in step.
constexpr std::array<std::pair<HtmlTarget, std::string_view>, 4> target_names{{
    {HtmlTarget::web, "web"},
    {HtmlTarget::google_ads, "google_ads"},
    {HtmlTarget::google_ad_manager, "google_ad_manager"},
    {HtmlTarget::campaign_manager_360, "campaign_manager_360"},
}};

// Goes through decimal text, so no signed or floating type can change a large value.
json::Value count(std::uint64_t value) {
    return json::Value::number(std::to_string(value));
}

Error unreadable(std::string_view member) {
    return Error("Invalid HTML export settings: " + std::string(member), ErrorKind::invalid_data);
}

// A missing member leaves `flag` as it was, which is how the defaults survive.
Result<void> read_flag(const json::Value& value, std::string_view key, bool& flag) {
    const json::Value* member = value.find(key);
    if (member == nullptr)
        return {};
    if (!member->is_bool())
        return fail(unreadable(key));
    flag = member->as_bool();
    return {};
}

// `most` must fit in T, because the cast at the end doesn't check. With a limit of 255, a value of
// 300 is refused instead of wrapping to 44 in an 8-bit member.
template <class T>
Result<void> read_unsigned(const json::Value& value, std::string_view key, std::uint64_t most,
                           T& number) {
    const json::Value* member = value.find(key);
    if (member == nullptr)
        return {};
    const std::optional<std::uint64_t> read =
        member->is_number() ? json::unsigned_value(member->number_text()) : std::nullopt;
    if (!read || *read > most)
        return fail(unreadable(key));
    number = static_cast<T>(*read);
    return {};
}

} // namespace

json::Value serialize_html_settings(const HtmlSettings& settings) {
    json::Object object;
    object.set("exclude_unused", settings.exclude_unused);
    object.set("optimize_png", settings.optimize_png);
    object.set("recompress_jpeg", settings.recompress_jpeg);
    object.set("jpeg_quality", count(static_cast<std::uint64_t>(settings.jpeg_quality)));
    object.set("downscale_images", settings.downscale_images);
    for (const auto& [target, name] : target_names)
        if (target == settings.target)
            object.set("target", name);
    object.set("click_url", settings.click_url);
    object.set("click_whole_banner", settings.click_whole_banner);
    object.set("backup_image", settings.backup_image);
    object.set("backup_time_ms", count(settings.backup_time_ms));
    object.set("webp", settings.webp);
    object.set("webp_quality", count(static_cast<std::uint64_t>(settings.webp_quality)));
    return object;
}

// Members with unknown names are ignored.
Result<HtmlSettings> deserialize_html_settings(const json::Value& value) {
    if (!value.is_object())
        return fail("Invalid HTML export settings: expected an object", ErrorKind::invalid_data);
    HtmlSettings settings;
    KESMO_TRY(read_flag(value, "exclude_unused", settings.exclude_unused));
    KESMO_TRY(read_flag(value, "optimize_png", settings.optimize_png));
    KESMO_TRY(read_flag(value, "recompress_jpeg", settings.recompress_jpeg));
    // 255 is just the storage limit: 150 is accepted here and refused later by
    // validate_html_settings, which wants 1 to 100.
    KESMO_TRY(read_unsigned(value, "jpeg_quality", 255, settings.jpeg_quality));
    KESMO_TRY(read_flag(value, "downscale_images", settings.downscale_images));
    if (const json::Value* target = value.find("target")) {
        bool known = false;
        for (const auto& [kind, name] : target_names)
            if (target->is_string() && target->as_string() == name) {
                settings.target = kind;
                known = true;
            }
        // A `target` that isn't a string ends here too, as it matches no name.
        if (!known)
            return fail("Invalid HTML export settings: unknown target " +
                            json::write_compact(*target) +
                            ", expected one of web, google_ads, google_ad_manager, "
                            "campaign_manager_360",
                        ErrorKind::invalid_data);
    }
    if (const json::Value* url = value.find("click_url")) {
        if (!url->is_string())
            return fail(unreadable("click_url"));
        settings.click_url = url->as_string();
    }
    KESMO_TRY(read_flag(value, "click_whole_banner", settings.click_whole_banner));
    KESMO_TRY(read_flag(value, "backup_image", settings.backup_image));
    KESMO_TRY(read_unsigned(value, "backup_time_ms", 4294967295u, settings.backup_time_ms));
    KESMO_TRY(read_flag(value, "webp", settings.webp));
    KESMO_TRY(read_unsigned(value, "webp_quality", 255, settings.webp_quality));
    return settings;
}

// Settings not named in `overrides` keep their value from `base`; null or a value that isn't an
// object changes nothing.
Result<HtmlSettings> html_settings_from_tool_args(const HtmlSettings& base,
                                                  const json::Value* overrides) {
    json::Value merged = serialize_html_settings(base);
    if (overrides != nullptr && overrides->is_object())
        for (const auto& [name, value] : overrides->as_object())
            merged.as_object().set(name, value);
    HtmlSettings settings = KESMO_TRY(deserialize_html_settings(merged));
    // Checks the merged result, so a bad value in `base` fails as well, even if the overrides
    // don't touch it.
    KESMO_TRY(validate_html_settings(settings));
    return settings;
}

} // namespace kesmo::html_export

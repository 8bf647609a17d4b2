/*
 * Translates text-effect options between the stored record, which holds numeric codes, and a named
 * view for callers. Reading turns each stored code into a name or null; writing checks each given
 * member and stores its code. Both directions share the name tables, so a name's position in its
 * table fixes the number stored for it. Easing names have no table here: they are found by trying
 * the codes in turn.
 */
#include <array>
#include <cmath>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/effect_options.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/records/easing.hpp>

namespace kesmo::project {

namespace {

// The position is the stored code, so "by_word" is stored as 2. Reordering the names would change
// what existing records mean.
constexpr std::array<std::string_view, 3> text_animations = {"none", "by_letter", "by_word"};

// Index i stands for the stored direction -i - 2.
constexpr std::array<std::string_view, 7> text_directions = {
    "random", "from_start", "from_end", "from_center", "to_center", "from_position", "to_position"};

json::Value text_animation_view(const json::Value* options) {
    std::optional<std::int64_t> code = json::integer_at(options, "textAnim");
    // A missing or negative code reads as "none". A code past the table, such as 3, gives null
    // instead, so the view does not claim a name for it.
    if (!code || *code < 0)
        return "none";
    if (*code >= static_cast<std::int64_t>(text_animations.size()))
        return nullptr;
    return text_animations[static_cast<std::size_t>(*code)];
}

json::Value text_direction_view(const json::Value* options) {
    std::optional<std::int64_t> code = json::integer_at(options, "textDirection");
    if (!code)
        return "from_start";
    // Zero and positive codes read as "random", the same name that -2 has in the table.
    if (*code > -2)
        return "random";
    if (*code < -8)
        return nullptr;
    // The checks above leave -8 to -2, so the index stays within 0 to 6: -3 gives index 1,
    // "from_start".
    return text_directions[static_cast<std::size_t>(-*code - 2)];
}

json::Value delay_easing_view(const json::Value* options) {
    std::int64_t code = json::integer_at(options, "delayEasing").value_or(0);
    if (std::optional<std::string> name = easing_name(code))
        return *name;
    return nullptr;
}

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names,
                                    const json::Value& value) {
    if (!value.is_string())
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == value.as_string())
            return i;
    return std::nullopt;
}

Result<void> apply_option(json::Object& record, std::string_view name, const json::Value& value) {
    if (name == "text_animation") {
        auto index = index_of(text_animations, value);
        if (!index)
            return fail("Invalid text animation");
        record.set("textAnim", json::Value::integer(static_cast<std::int64_t>(*index)));
    } else if (name == "text_delay") {
        std::optional<double> delay = value.as_double();
        // The finite test matters because a NaN would pass the comparison with 0.
        if (!delay || !std::isfinite(*delay) || *delay < 0)
            return fail("Invalid effect option");
        record.set("textAnimDelay", value);
    } else if (name == "animate_element") {
        if (!value.is_bool())
            return fail("Invalid effect option");
        record.set("animObject", value);
    } else if (name == "text_direction") {
        auto index = index_of(text_directions, value);
        if (!index)
            return fail("Invalid text direction");
        // The inverse of the view: "from_center" has index 3 and is stored as -5.
        record.set("textDirection", json::Value::integer(-static_cast<std::int64_t>(*index) - 2));
    } else if (name == "text_position") {
        if (!value.as_integer())
            return fail("Invalid effect option");
        record.set("textPosition", value);
    } else if (name == "delay_easing_type") {
        if (!value.is_string())
            return fail("Unsupported easing");
        record.set("delayEasing",
                   json::Value::integer(KESMO_TRY(easing_code_from_name(value.as_string()))));
    } else {
        return fail("Invalid effect option");
    }
    return {};
}

} // namespace

json::Value effect_options_view(const json::Value& effect_options) {
    const json::Value* options = &effect_options;
    return json::Object{
        {"animate_element", member_or_null(options, "animObject")},
        {"delay_easing_type", delay_easing_view(options)},
        {"text_animation", text_animation_view(options)},
        {"text_delay", member_or_null(options, "textAnimDelay")},
        {"text_direction", text_direction_view(options)},
        {"text_position", member_or_null(options, "textPosition")},
    };
}

Result<void> apply_effect_options(json::Value& effect_options, const json::Value& options) {
    // With no options to apply the record stays as it is, even when it is not an object; the
    // replacement below needs at least one option.
    if (!options.is_object() || options.as_object().empty())
        return {};
    if (!effect_options.is_object())
        effect_options = json::Object{};
    // Members come in name order: the object keeps them sorted.
    for (const auto& [name, value] : options.as_object())
        KESMO_TRY(apply_option(effect_options.as_object(), name, value));
    return {};
}

Result<std::int64_t> easing_code_from_name(std::string_view name) {
    // The lowest code with the name wins. A code without a name gives an empty optional, which
    // equals no string, so gaps in the codes are passed over.
    for (std::int64_t code = 0; code <= highest_easing_code; ++code)
        if (easing_name(code) == name)
            return code;
    return fail("Unsupported easing");
}

} // namespace kesmo::project

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include <kesmo/app/documents/new_project.hpp>
#include <kesmo/app/pages/arguments.hpp>

namespace kesmo::app::args {

namespace {

Result<json::Value> next_value(json::Cursor& cursor) {
    return cursor.read_value();
}

std::unexpected<Error> type_error(const json::Value& found, std::string_view expected) {
    return fail("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

// Whole numbers read from their text, within [low, high] where negative is
// allowed only for signed readers.
template <class T>
Result<std::any> read_whole(json::Cursor& cursor, std::string_view expected) {
    if (KESMO_TRY(cursor.peek()) != json::Kind::number)
        return type_error(KESMO_TRY(next_value(cursor)), expected);
    const std::string_view text = KESMO_TRY(cursor.read_number_text());
    auto found = [&] { return json::Value::number(std::string(text)); };
    if (!json::is_integer_text(text))
        return type_error(found(), expected);
    if constexpr (std::is_signed_v<T>) {
        if (const auto number = json::integer_value(text))
            return std::any(static_cast<T>(*number));
    } else {
        if (const auto number = json::unsigned_value(text);
            number && *number <= std::numeric_limits<T>::max())
            return std::any(static_cast<std::uint64_t>(*number));
    }
    return fail("invalid value: " + describe(found()) + ", expected " + std::string(expected));
}

Result<std::string> text_value(json::Cursor& cursor, std::string_view expected) {
    if (KESMO_TRY(cursor.peek()) != json::Kind::string)
        return type_error(KESMO_TRY(next_value(cursor)), expected);
    return cursor.read_string();
}

template <std::size_t N>
Result<std::any> read_variant(json::Cursor& cursor, const std::array<std::string_view, N>& names) {
    const json::Value value = KESMO_TRY(next_value(cursor));
    if (!value.is_string())
        return type_error(value, "variant identifier");
    for (const std::string_view name : names)
        if (value.as_string() == name)
            return std::any(value.as_string());
    return fail("unknown variant `" + value.as_string() + "`, expected " + expected_names(names));
}

template <class T, std::size_t N>
Result<std::any> read_fixed(json::Cursor& cursor, Decoder element, std::string_view expected) {
    if (KESMO_TRY(cursor.peek()) != json::Kind::array) {
        const json::Value value = KESMO_TRY(next_value(cursor));
        return type_error(value, expected);
    }
    KESMO_TRY(cursor.begin_array());
    std::array<T, N> items{};
    std::size_t count = 0;
    while (KESMO_TRY(cursor.next_element())) {
        if (count < N) {
            std::any item = KESMO_TRY(element(cursor));
            items[count] = std::any_cast<T>(item);
        } else {
            KESMO_TRY(cursor.skip_value());
        }
        ++count;
    }
    if (count != N)
        return fail("invalid length " + std::to_string(count) + ", expected " +
                    std::string(expected));
    return std::any(items);
}

struct MemberSpec {
    std::string_view name;
    Decoder read;
    bool required = true;
    bool null_is_absent = true;
};

// The members of a record in their order: an object by name, or an array
// by position. Absent members are empty.
Result<std::vector<std::any>> read_record(json::Cursor& cursor, std::string_view record,
                                          std::span<const MemberSpec> members,
                                          std::size_t array_needed) {
    std::vector<std::any> values(members.size());
    auto read_member = [&](const MemberSpec& member, std::size_t index) -> Result<void> {
        if (member.null_is_absent && KESMO_TRY(cursor.take_null()))
            return {};
        values[index] = KESMO_TRY(member.read(cursor));
        return {};
    };
    const json::Kind kind = KESMO_TRY(cursor.peek());
    if (kind == json::Kind::array) {
        KESMO_TRY(cursor.begin_array());
        std::size_t count = 0;
        while (KESMO_TRY(cursor.next_element())) {
            if (count < members.size())
                KESMO_TRY(read_member(members[count], count));
            else
                KESMO_TRY(cursor.skip_value());
            ++count;
        }
        if (count > members.size())
            return fail("invalid length " + std::to_string(count) +
                        ", expected fewer elements in array");
        if (count < array_needed)
            return fail("invalid length " + std::to_string(count) + ", expected struct " +
                        std::string(record) + " with " + std::to_string(members.size()) +
                        " elements");
        return values;
    }
    if (kind != json::Kind::object) {
        const json::Value value = KESMO_TRY(next_value(cursor));
        return type_error(value, "struct " + std::string(record));
    }
    std::vector<bool> seen(members.size(), false);
    KESMO_TRY(cursor.begin_object());
    while (auto name = KESMO_TRY(cursor.next_member())) {
        std::size_t index = 0;
        while (index < members.size() && members[index].name != *name)
            ++index;
        if (index == members.size()) {
            KESMO_TRY(cursor.skip_value());
            continue;
        }
        if (seen[index])
            return fail("duplicate field `" + std::string(members[index].name) + "`");
        seen[index] = true;
        KESMO_TRY(read_member(members[index], index));
    }
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].required && !seen[i])
            return fail("missing field `" + std::string(members[i].name) + "`");
    return values;
}

template <class T>
std::optional<T> optional_of(const std::any& value) {
    if (!value.has_value())
        return std::nullopt;
    return std::any_cast<T>(value);
}

Result<std::any> read_edit_action(json::Cursor& cursor) {
    static constexpr std::array<std::string_view, 3> names{"add", "update", "remove"};
    return read_variant(cursor, names);
}

// The form of a record read by its owner: an object or an array.
Result<std::any> read_record_form(json::Cursor& cursor, std::string_view expected) {
    const json::Value value = KESMO_TRY(next_value(cursor));
    if (!value.is_object() && !value.is_array())
        return type_error(value, expected);
    return std::any(value);
}

} // namespace

Result<std::any> read_text(json::Cursor& cursor) {
    return std::any(KESMO_TRY(text_value(cursor, "a string")));
}

Result<std::any> read_path(json::Cursor& cursor) {
    return std::any(KESMO_TRY(text_value(cursor, "path string")));
}

Result<std::any> read_boolean(json::Cursor& cursor) {
    if (KESMO_TRY(cursor.peek()) != json::Kind::boolean)
        return type_error(KESMO_TRY(next_value(cursor)), "a boolean");
    return std::any(KESMO_TRY(cursor.read_flag()));
}

Result<std::any> read_number(json::Cursor& cursor) {
    if (KESMO_TRY(cursor.peek()) != json::Kind::number)
        return type_error(KESMO_TRY(next_value(cursor)), "f64");
    return std::any(json::double_value(KESMO_TRY(cursor.read_number_text())));
}

Result<std::any> read_int(json::Cursor& cursor) {
    return read_whole<std::int64_t>(cursor, "i64");
}
Result<std::any> read_u16(json::Cursor& cursor) {
    return read_whole<std::uint16_t>(cursor, "u16");
}
Result<std::any> read_u32(json::Cursor& cursor) {
    return read_whole<std::uint32_t>(cursor, "u32");
}
Result<std::any> read_u64(json::Cursor& cursor) {
    return read_whole<std::uint64_t>(cursor, "u64");
}
Result<std::any> read_usize(json::Cursor& cursor) {
    return read_whole<std::uint64_t>(cursor, "usize");
}

Result<std::any> read_any(json::Cursor& cursor) {
    return std::any(KESMO_TRY(next_value(cursor)));
}

Result<std::any> read_object(json::Cursor& cursor) {
    const json::Value value = KESMO_TRY(next_value(cursor));
    if (!value.is_object())
        return type_error(value, "a map");
    return std::any(value);
}

Result<std::any> read_pair(json::Cursor& cursor) {
    const std::any items =
        KESMO_TRY((read_fixed<std::int64_t, 2>(cursor, read_int, "a tuple of size 2")));
    const auto& pair = std::any_cast<const std::array<std::int64_t, 2>&>(items);
    return std::any(std::pair<std::int64_t, std::int64_t>(pair[0], pair[1]));
}

Result<std::any> read_number_pair(json::Cursor& cursor) {
    return read_fixed<double, 2>(cursor, read_number, "an array of length 2");
}
Result<std::any> read_number_quad(json::Cursor& cursor) {
    return read_fixed<double, 4>(cursor, read_number, "an array of length 4");
}
Result<std::any> read_text_pair(json::Cursor& cursor) {
    return read_fixed<std::string, 2>(cursor, read_text, "an array of length 2");
}
Result<std::any> read_text_quad(json::Cursor& cursor) {
    return read_fixed<std::string, 4>(cursor, read_text, "an array of length 4");
}

Result<std::any> read_speech_provider(json::Cursor& cursor) {
    static constexpr std::array<std::string_view, 3> names{"elevenlabs", "azure", "polly"};
    return read_variant(cursor, names);
}
Result<std::any> read_language(json::Cursor& cursor) {
    static constexpr std::array<std::string_view, 10> names{"system", "en", "de", "es", "fr",
                                                            "it",     "pl", "ru", "vi", "ja"};
    return read_variant(cursor, names);
}
Result<std::any> read_theme(json::Cursor& cursor) {
    static constexpr std::array<std::string_view, 2> names{"Dark", "Royal Blue"};
    return read_variant(cursor, names);
}
Result<std::any> read_preferences_tab(json::Cursor& cursor) {
    static constexpr std::array<std::string_view, 4> names{"general", "shortcuts", "code",
                                                           "voices"};
    return read_variant(cursor, names);
}
Result<std::any> read_recent_action(json::Cursor& cursor) {
    static constexpr std::array<std::string_view, 3> names{"pin", "unpin", "remove"};
    // The name, or a one-member object with the name as its key and null.
    if (KESMO_TRY(cursor.peek()) != json::Kind::object)
        return read_variant(cursor, names);
    const json::Value value = KESMO_TRY(next_value(cursor));
    const json::Object& members = value.as_object();
    if (members.size() != 1)
        return type_error(value, "variant identifier");
    const auto& [name, content] = *members.begin();
    for (const std::string_view known : names)
        if (name == known) {
            if (!content.is_null())
                return type_error(content, "unit variant");
            return std::any(name);
        }
    return fail("unknown variant `" + name + "`, expected " + expected_names(names));
}

Result<std::any> read_scalar_edit(json::Cursor& cursor) {
    static constexpr MemberSpec members[] = {{"action", read_edit_action},
                                             {"property", read_text},
                                             {"time", read_u32},
                                             {"value", read_number, false},
                                             {"minus", read_number, false},
                                             {"new_time", read_u32, false},
                                             {"easing", read_int, false},
                                             {"transition", read_boolean, false}};
    const auto values = KESMO_TRY(read_record(cursor, "ScalarEdit", members, 8));
    ScalarEdit edit;
    const std::string action = std::any_cast<std::string>(values[0]);
    edit.action = action == "add"      ? ScalarEdit::Action::add
                  : action == "update" ? ScalarEdit::Action::update
                                       : ScalarEdit::Action::remove;
    edit.property = std::any_cast<std::string>(values[1]);
    edit.time = static_cast<std::uint32_t>(std::any_cast<std::uint64_t>(values[2]));
    edit.value = optional_of<double>(values[3]);
    edit.minus = optional_of<double>(values[4]);
    if (values[5].has_value())
        edit.new_time = static_cast<std::uint32_t>(std::any_cast<std::uint64_t>(values[5]));
    edit.easing = optional_of<std::int64_t>(values[6]);
    edit.transition = optional_of<bool>(values[7]);
    return std::any(std::move(edit));
}

Result<std::any> read_position(json::Cursor& cursor) {
    static constexpr MemberSpec members[] = {{"x", read_number}, {"y", read_number}};
    const auto values = KESMO_TRY(read_record(cursor, "Position", members, 2));
    return std::any(Position{std::any_cast<double>(values[0]), std::any_cast<double>(values[1])});
}

Result<std::any> read_draft(json::Cursor& cursor) {
    static constexpr MemberSpec members[] = {{"name", read_text}, {"source", read_text}};
    const auto values = KESMO_TRY(read_record(cursor, "Draft", members, 2));
    return std::any(
        Draft{std::any_cast<std::string>(values[0]), std::any_cast<std::string>(values[1])});
}

Result<std::any> read_speech_info(json::Cursor& cursor) {
    // "language" and "model" default to the empty text when missing; null
    // is no text.
    static constexpr MemberSpec members[] = {{"provider", read_text},
                                             {"voiceId", read_text},
                                             {"voiceName", read_text},
                                             {"language", read_text, false, false},
                                             {"model", read_text, false, false},
                                             {"speed", read_number},
                                             {"text", read_text}};
    const auto values = KESMO_TRY(read_record(cursor, "SpeechInfo", members, 7));
    SpeechInfo info;
    info.provider = std::any_cast<std::string>(values[0]);
    info.voice_id = std::any_cast<std::string>(values[1]);
    info.voice_name = std::any_cast<std::string>(values[2]);
    info.language = optional_of<std::string>(values[3]).value_or("");
    info.model = optional_of<std::string>(values[4]).value_or("");
    info.speed = std::any_cast<double>(values[5]);
    info.text = std::any_cast<std::string>(values[6]);
    return std::any(std::move(info));
}

Result<std::any> read_source_take(json::Cursor& cursor) {
    static constexpr MemberSpec members[] = {{"element", read_int},   {"layer", read_int},
                                             {"original", read_text}, {"text", read_text},
                                             {"adopt", read_boolean}, {"name", read_text, false}};
    const auto values = KESMO_TRY(read_record(cursor, "SourceTake", members, 5));
    SourceTake take;
    take.element = std::any_cast<std::int64_t>(values[0]);
    take.layer = std::any_cast<std::int64_t>(values[1]);
    take.original = std::any_cast<std::string>(values[2]);
    take.text = std::any_cast<std::string>(values[3]);
    take.adopt = std::any_cast<bool>(values[4]);
    take.name = optional_of<std::string>(values[5]);
    return std::any(std::move(take));
}

Result<std::any> read_project_destination(json::Cursor& cursor) {
    return read_record_form(cursor, "struct ProjectDestination");
}
Result<std::any> read_new_options(json::Cursor& cursor) {
    // Every member but autoplay is required, and null is no value for them.
    static constexpr MemberSpec members[] = {{"name", read_text, true, false},
                                             {"location", read_text, true, false},
                                             {"width", read_u32, true, false},
                                             {"height", read_u32, true, false},
                                             {"sceneCount", read_u16, true, false},
                                             {"responsive", read_boolean, true, false},
                                             {"horizontal", read_list<read_u32>, true, false},
                                             {"vertical", read_list<read_u32>, true, false},
                                             {"defaultLocation", read_boolean, true, false},
                                             {"autoplay", read_boolean, false}};
    const auto values = KESMO_TRY(read_record(cursor, "Options", members, 9));
    const auto number = [&](std::size_t i) { return std::any_cast<std::uint64_t>(values[i]); };
    const auto numbers = [&](std::size_t i) {
        std::vector<std::uint32_t> out;
        for (const std::any& value : std::any_cast<const std::vector<std::any>&>(values[i]))
            out.push_back(static_cast<std::uint32_t>(std::any_cast<std::uint64_t>(value)));
        return out;
    };
    NewOptions options;
    options.name = std::any_cast<std::string>(values[0]);
    options.location = std::any_cast<std::string>(values[1]);
    options.width = static_cast<std::uint32_t>(number(2));
    options.height = static_cast<std::uint32_t>(number(3));
    options.scene_count = static_cast<std::uint16_t>(number(4));
    options.responsive = std::any_cast<bool>(values[5]);
    options.horizontal = numbers(6);
    options.vertical = numbers(7);
    options.default_location = std::any_cast<bool>(values[8]);
    options.autoplay = optional_of<bool>(values[9]);
    return std::any(std::move(options));
}
Result<std::any> read_group(json::Cursor& cursor) {
    return read_record_form(cursor, "struct Group");
}
Result<std::any> read_dialog_color_edit(json::Cursor& cursor) {
    return read_record_form(cursor, "struct DialogColorEdit");
}
Result<std::any> read_preferences_record(json::Cursor& cursor) {
    return read_record_form(cursor, "struct Preferences");
}
Result<std::any> read_voice_draft(json::Cursor& cursor) {
    static constexpr MemberSpec members[] = {{"provider", read_speech_provider},
                                             {"key", read_text, false},
                                             {"secret", read_text, false},
                                             {"region", read_text}};
    const auto values = KESMO_TRY(read_record(cursor, "Draft", members, 4));
    VoiceDraft draft;
    draft.provider = std::any_cast<std::string>(values[0]);
    draft.key = optional_of<std::string>(values[1]);
    draft.secret = optional_of<std::string>(values[2]);
    draft.region = std::any_cast<std::string>(values[3]);
    return std::any(std::move(draft));
}

Result<std::any> read_preference_change(json::Cursor& cursor) {
    static constexpr std::array<std::string_view, 2> keys{"RecentView", "WhatsNewSeen"};
    static constexpr std::array<std::string_view, 2> views{"grid", "list"};
    const json::Value value = KESMO_TRY(next_value(cursor));
    if (!value.is_object())
        return type_error(value, "adjacently tagged enum PreferenceChange");
    const json::Value* key = value.find("key");
    if (key == nullptr)
        return fail("missing field `key`");
    if (!key->is_string())
        return type_error(*key, "variant identifier");
    const auto known = std::find(keys.begin(), keys.end(), key->as_string());
    if (known == keys.end())
        return fail("unknown variant `" + key->as_string() + "`, expected " + expected_names(keys));
    const json::Value* content = value.find("value");
    if (content == nullptr)
        return fail("missing field `value`");
    if (*known == "RecentView") {
        if (!content->is_string())
            return type_error(*content, "enum RecentViewMode");
        if (std::find(views.begin(), views.end(), content->as_string()) == views.end())
            return fail("unknown variant `" + content->as_string() + "`, expected " +
                        expected_names(views));
    } else if (!content->is_string()) {
        return type_error(*content, "a string");
    }
    return std::any(PreferenceChange{std::string(*known), content->as_string()});
}

Result<std::any> read_preference(json::Cursor& cursor) {
    static constexpr std::array<std::string_view, 12> kinds{
        "scene_view",    "inspector",     "breakpoints",  "panes",
        "panel_split",   "file_toolbar",  "dock_tabs",    "dock_layout",
        "ensure_layout", "floating_pane", "toolbar_move", "floating_toolbar"};
    const json::Value value = KESMO_TRY(next_value(cursor));
    if (!value.is_object())
        return type_error(value, "internally tagged enum Preference");
    const json::Value* kind = value.as_object().find("kind");
    if (kind == nullptr)
        return fail("missing field `kind`");
    if (!kind->is_string())
        return type_error(*kind, "variant identifier");
    for (const std::string_view name : kinds)
        if (kind->as_string() == name)
            return std::any(value);
    return fail("unknown variant `" + kind->as_string() + "`, expected " + expected_names(kinds));
}

} // namespace kesmo::app::args

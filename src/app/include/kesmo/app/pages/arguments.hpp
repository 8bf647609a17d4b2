#pragma once

// Readers of the pages' command arguments. Each reads one JSON value from
// a cursor placed on it and gives the decoded value or the one message the
// page receives after "invalid args `<key>` for command `<name>`: ".
//
// Messages: "invalid type: <found>, expected <expected>", "invalid value:
// <found>, expected <expected>", "invalid length <n>, expected <expected>",
// "unknown variant `<v>`, expected one of `a`, `b`", "missing field `<m>`",
// "duplicate field `<m>`". <found> is "null", "boolean `true`", "integer
// `5`", "floating point `1.5`", "string \"x\"", "sequence" or "map".

#include <any>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <kesmo/app/edits/edit_arguments.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/describe.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/resources/speech_info.hpp>

namespace kesmo::app::args {

using Decoder = Result<std::any> (*)(json::Cursor& cursor);

using ScalarEdit = app::ScalarEdit;

// A welcome preference to store: "RecentView" ("grid" or "list") or
// "WhatsNewSeen" (any text).
struct PreferenceChange {
    std::string key;
    std::string value;
};

using Position = app::Position;

// A script function being edited and not saved yet.
struct Draft {
    std::string name;
    std::string source;
};

using SpeechInfo = project::SpeechInfo;

// The Voices page's entry for one provider: a missing or null key or
// secret keeps the stored one.
struct VoiceDraft {
    std::string provider;
    std::optional<std::string> key;
    std::optional<std::string> secret;
    std::string region;
};

struct SourceTake {
    std::int64_t element = 0;
    std::int64_t layer = 0;
    std::string original;
    std::string text;
    bool adopt = false;
    std::optional<std::string> name;
};

// The found part of a type message for a value.
using json::describe;
// The accepted names of an "unknown variant" message.
using json::expected_names;

// Plain values: std::string, bool, double, std::int64_t, std::uint64_t
// (u16, u32, u64, usize), json::Value (any, object).
[[nodiscard]] Result<std::any> read_text(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_path(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_boolean(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_number(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_int(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_u16(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_u32(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_u64(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_usize(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_any(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_object(json::Cursor& cursor);
// (element id, layer): std::pair<std::int64_t, std::int64_t>.
[[nodiscard]] Result<std::any> read_pair(json::Cursor& cursor);
// std::array<double, 2> and <double, 4>; std::array<std::string, 2> and <.., 4>.
[[nodiscard]] Result<std::any> read_number_pair(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_number_quad(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_text_pair(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_text_quad(json::Cursor& cursor);

// [T]: std::vector<std::any> of the element reader's values.
template <Decoder Element>
[[nodiscard]] Result<std::any> read_list(json::Cursor& cursor);

// Value sets: the string itself.
[[nodiscard]] Result<std::any> read_speech_provider(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_language(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_theme(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_preferences_tab(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_recent_action(json::Cursor& cursor);

// The records read here.
[[nodiscard]] Result<std::any> read_scalar_edit(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_position(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_draft(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_speech_info(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_source_take(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_voice_draft(json::Cursor& cursor);

// Records whose members their owners read: checked for their form here
// and passed on as json::Value.
[[nodiscard]] Result<std::any> read_project_destination(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_new_options(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_group(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_dialog_color_edit(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_preference(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_preferences_record(json::Cursor& cursor);
[[nodiscard]] Result<std::any> read_preference_change(json::Cursor& cursor);

template <Decoder Element>
Result<std::any> read_list(json::Cursor& cursor) {
    if (KESMO_TRY(cursor.peek()) != json::Kind::array) {
        const json::Value found = KESMO_TRY(cursor.read_value());
        return fail("invalid type: " + describe(found) + ", expected a sequence");
    }
    std::vector<std::any> elements;
    KESMO_TRY(cursor.begin_array());
    while (KESMO_TRY(cursor.next_element()))
        elements.push_back(KESMO_TRY(Element(cursor)));
    return std::any(std::move(elements));
}

} // namespace kesmo::app::args

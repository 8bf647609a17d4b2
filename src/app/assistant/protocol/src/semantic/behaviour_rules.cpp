// The rules of event listener targets, events and actions.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>

#include "rules.hpp"

namespace kesmo::mcp::rules {

namespace {

using namespace std::string_view_literals;

// Ties a public name to a number. The rules below test numbers and ranges of them, so a row's code
// decides which rules apply to it.
struct Named {
    std::string_view name;
    int code;
};

// Codes are grouped in ranges that event_fits tests. A new event must take a code in the range of
// the targets it suits, and events_of describes those ranges in words by their first and last
// names.
constexpr std::array event_codes = {
    Named{"doc_create", 20},
    Named{"doc_ready", 21},
    Named{"doc_destroy", 22},
    Named{"script_error", 23},
    Named{"scene_activate", 50},
    Named{"scene_deactivate", 51},
    Named{"scroll", 52},
    Named{"key_down", 53},
    Named{"key_up", 54},
    Named{"orientation_change", 55},
    Named{"resize", 56},
    Named{"click", 100},
    Named{"double_click", 101},
    Named{"mouse_over", 102},
    Named{"mouse_down", 103},
    Named{"mouse_move", 104},
    Named{"mouse_up", 105},
    Named{"mouse_out", 106},
    Named{"mouse_enter", 107},
    Named{"mouse_leave", 108},
    Named{"focus", 109},
    Named{"swipe_left", 110},
    Named{"swipe_right", 111},
    Named{"swipe_up", 112},
    Named{"swipe_down", 113},
    Named{"timeline_update", 150},
    Named{"timeline_play", 151},
    Named{"timeline_pause", 152},
    Named{"timeline_complete", 153},
    Named{"timeline_speed_change", 154},
    Named{"timeline_reverse", 155},
    Named{"timeline_seek", 156},
};

// A separate numbering from the events: timeline_play is 2 here and 151 there. members_taken and
// action_rule select by range, 1 to 7 for timelines, 20 to 26 for symbols and 40 to 51 for media,
// so a new code inherits the rules of the range it falls in.
constexpr std::array action_codes = {
    Named{"timeline_start", 1},
    Named{"timeline_play", 2},
    Named{"timeline_play_from", 3},
    Named{"timeline_pause", 4},
    Named{"timeline_pause_at", 5},
    Named{"timeline_toggle_play_pause", 6},
    Named{"timeline_seek", 7},
    Named{"symbol_start", 20},
    Named{"symbol_play", 21},
    Named{"symbol_play_from", 22},
    Named{"symbol_pause", 23},
    Named{"symbol_pause_at", 24},
    Named{"symbol_toggle_play_pause", 25},
    Named{"symbol_seek", 26},
    Named{"media_start", 40},
    Named{"media_play", 41},
    Named{"media_play_from", 42},
    Named{"media_pause", 43},
    Named{"media_pause_at", 44},
    Named{"media_mute", 45},
    Named{"media_volume", 46},
    Named{"media_toggle_mute", 47},
    Named{"media_mute_all", 48},
    Named{"media_toggle_play_pause", 49},
    Named{"media_seek", 50},
    Named{"video_fullscreen", 51},
    Named{"element_hide", 70},
    Named{"element_show", 71},
    Named{"element_toggle_hide_show", 72},
    Named{"jump_to_scene", 100},
    Named{"go_to_url", 101},
    Named{"change_text", 102},
    Named{"run_javascript", 103},
    Named{"change_image", 104},
};

// Scans the table for an exact, case-sensitive match. The size is a template parameter so that
// both tables can use it.
template <std::size_t N>
std::optional<int> code_of(const std::array<Named, N>& table, std::string_view name) {
    for (const Named& row : table)
        if (row.name == name)
            return row.code;
    return std::nullopt;
}

bool in(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The action_params members an action takes, in the order messages list them.
std::vector<std::string_view> members_taken(int code) {
    // Builds the list that action_rule uses twice: to refuse other members, and to decide whether
    // an element is needed. For timeline_play_from, code 3, it is timeline_id, speed_percent,
    // target_time_ms, target_label.
    std::vector<std::string_view> members;
    if (code >= 1 && code <= 7)
        members.push_back("timeline_id");
    // The range covers the symbol, media and element actions. Code 48, media_mute_all, is left out
    // and ends with an empty list, which action_rule reports as taking no action_params.
    if ((code >= 20 && code <= 72 && code != 48) || code == 102 || code == 104) {
        members.push_back("element_id");
        members.push_back("layer");
    }
    if (code >= 20 && code <= 26)
        members.push_back("symbol");
    // The start, play and play_from actions of the three families that play.
    if (in(code, {1, 2, 3, 20, 21, 22, 40, 41, 42}))
        members.push_back("speed_percent");
    if (in(code, {3, 5, 7, 22, 24, 26, 42, 44, 50}))
        members.push_back("target_time_ms");
    // The same codes as for target_time_ms without the media ones (42, 44, 50), which can be
    // positioned by time only.
    if (in(code, {3, 5, 7, 22, 24, 26}))
        members.push_back("target_label");
    switch (code) {
    case 46:
        members.push_back("volume_percent");
        break;
    case 100:
        members.insert(members.end(),
                       {"scene_id", "special_scene", "transition", "use_default_transition"});
        break;
    case 101:
        members.insert(members.end(), {"url", "new_window", "use_click_tag"});
        break;
    case 102:
        members.push_back("text");
        break;
    case 103:
        members.push_back("script_id");
        break;
    case 104:
        members.push_back("resource_id");
        break;
    default:
        break;
    }
    return members;
}

std::string joined(const std::vector<std::string_view>& names) {
    std::string out;
    for (std::string_view name : names) {
        if (!out.empty())
            out += ", ";
        out += name;
    }
    return out;
}

// One row of the target table: the members a kind must have, those it may have besides, and the
// one message used for either breach.
struct TargetKind {
    std::string_view kind;
    std::initializer_list<std::string_view> needs;
    std::initializer_list<std::string_view> may_have;
    std::string_view message;
};

// The table is static so that the returned pointer, and the arrays behind the initializer lists,
// outlive the call. An unknown kind gives nullptr.
const TargetKind* target_kind(std::string_view kind) {
    static const TargetKind kinds[] = {
        {"scene", {"scene_id"}, {"layer"}, "a scene target takes scene_id and optionally layer"},
        {"element",
         {"scene_id", "element_id"},
         {"layer"},
         "an element target takes scene_id, element_id and optionally layer"},
        {"timeline",
         {"scene_id", "timeline_id"},
         {},
         "a timeline target takes scene_id and timeline_id"},
        {"document", {}, {}, "a document target takes only kind"},
    };
    for (const TargetKind& row : kinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

// The view points into the target, so it must not outlive it. A missing or non-string kind gives
// empty text, which matches no row of the table.
std::string_view kind_of(const json::Value& target) {
    const json::Value* kind = target.find("kind");
    return kind != nullptr && kind->is_string() ? std::string_view(kind->as_string()) : "";
}

// The ranges are inclusive. A scene takes both its own events and the pointer ones, while an
// element takes only 100 to 113, so resize (56) fits a scene but not an element.
bool event_fits(std::string_view kind, int code) {
    const auto between = [&](int low, int high) { return code >= low && code <= high; };
    if (kind == "scene")
        return between(50, 56) || between(100, 113);
    if (kind == "element")
        return between(100, 113);
    if (kind == "timeline")
        return between(150, 156);
    // The gaps are deliberate exclusions: a document takes neither scroll (52) nor focus and the
    // swipes (109 to 113).
    if (kind == "document")
        return between(20, 23) || code == 50 || code == 51 || between(53, 56) || between(100, 108);
    return false;
}

// States in words what event_fits tests in numbers, for the error text. Change the two together,
// or the message will offer events that are refused.
std::string_view events_of(std::string_view kind) {
    if (kind == "scene")
        return "scene_activate through resize, and click through swipe_down";
    if (kind == "element")
        return "click through swipe_down";
    if (kind == "timeline")
        return "the timeline_* events";
    return "doc_create through script_error, scene_activate, scene_deactivate, key_down, key_up, "
           "orientation_change, resize, and click through mouse_leave";
}

std::optional<std::int64_t> integer_member(const json::Value& object, std::string_view name) {
    const json::Value* value = object.find(name);
    return value != nullptr ? value->as_integer() : std::nullopt;
}

Result<void> jump_rule(const json::Value& params) {
    // Equal answers mean both or neither were given, so this one comparison enforces exactly one.
    if (given(params, "scene_id") == given(params, "special_scene"))
        return fail("jump_to_scene needs exactly one of scene_id or special_scene");
    const json::Value* transition = params.find("transition");
    if (transition == nullptr)
        return {};
    // From here on a transition was given. It has to hold something, and it cannot stand beside a
    // request for the default one.
    if (!transition->is_object() || transition->as_object().empty())
        return fail("transition is empty");
    if (const json::Value* use_default = params.find("use_default_transition");
        use_default != nullptr && use_default->is_true())
        return fail("transition conflicts with use_default_transition true");
    const std::optional<std::int64_t> type = integer_member(*transition, "type");
    // A push can use duration, easing and direction, so nothing is left to check.
    if (type == 2)
        return {};
    // A missing type is treated like type 0. A type that is present but neither 0 nor 2, such as
    // 1, skips this block and meets only the direction rule.
    if (!given(*transition, "type") || type == 0) {
        const json::Value* duration = transition->find("duration_ms");
        // A zero duration is tolerated because it asks for no movement: duration_ms 0 passes and
        // 500 fails. A duration that is not a number counts as moving.
        const bool moving =
            duration != nullptr &&
            !(duration->is_number() && json::double_value(duration->number_text()) == 0);
        if (moving || given(*transition, "easing_type"))
            return fail("transition type 0 (none) takes no duration_ms or easing_type; give type 1 "
                        "(fade) or 2 (push)");
    }
    if (given(*transition, "direction"))
        return fail("transition direction goes with type 2 (push)");
    return {};
}

Result<void> link_rule(const json::Value& params) {
    const json::Value* url = params.find("url");
    // A url that is not a string is treated as missing and fails with the same message as a blank
    // one.
    const std::string_view text =
        url != nullptr && url->is_string() ? std::string_view(url->as_string()) : "";
    if (text::trim_white_space(text).empty())
        return fail("go_to_url needs url");
    // code_scheme gives back the refused scheme in lower case, which the message quotes.
    if (const auto scheme = code_scheme(text))
        return fail("go_to_url does not take " + *scheme +
                    ": links, which run code in the page; give an http, https, mailto or tel "
                    "link, a relative path or an #anchor");
    return {};
}

} // namespace

// Returns a scheme only when it is one of the three refused ones. nullopt covers both an address
// without a scheme and one with another scheme.
std::optional<std::string> code_scheme(std::string_view address) {
    // Browsers drop controls and spaces inside a scheme, so "java script:" runs.
    std::string squeezed;
    // The cast matters: where char is signed, bytes of non-ASCII characters would be negative and
    // be dropped along with the controls.
    for (char c : address)
        if (static_cast<unsigned char>(c) > 0x20)
            squeezed += c;
    const std::size_t colon = squeezed.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    // Whatever precedes the first colon is compared whole. "Java Script:x" gives "javascript",
    // while "page/data:1" gives "page/data" and matches nothing.
    std::string scheme = text::ascii_lowercase(squeezed.substr(0, colon));
    if (scheme == "javascript" || scheme == "vbscript" || scheme == "data")
        return scheme;
    return std::nullopt;
}

Result<void> listener_target_rule(const json::Value& target) {
    const TargetKind* kind = target_kind(kind_of(target));
    // An unknown or missing kind passes, as this rule covers only the members of the kinds in the
    // table.
    if (kind == nullptr || !target.is_object())
        return {};
    for (const auto& [name, value] : target.as_object()) {
        if (name == "kind")
            continue;
        // Looks for members that do not belong to the kind, such as timeline_id on an element
        // target. The loop after it looks for missing ones.
        const bool listed =
            std::find(kind->needs.begin(), kind->needs.end(), name) != kind->needs.end() ||
            std::find(kind->may_have.begin(), kind->may_have.end(), name) != kind->may_have.end();
        if (!listed)
            return fail(std::string(kind->message));
    }
    for (std::string_view needed : kind->needs)
        if (!given(target, needed))
            return fail(std::string(kind->message));
    return {};
}

// Checks that the event suits the kind of the target. An absent event or one that is not a string
// passes.
Result<void> event_rule(const json::Value& target, const json::Value* event) {
    if (event == nullptr || !event->is_string())
        return {};
    const std::string_view kind = kind_of(target);
    const std::optional<int> code = code_of(event_codes, event->as_string());
    // An unknown event name has no code and so falls through to the same failure as a known event
    // on the wrong target.
    if (code && event_fits(kind, *code))
        return {};
    return fail("event " + event->as_string() + " does not apply to a " + std::string(kind) +
                " target, which takes " + std::string(events_of(kind)));
}

// Checks one action and its action_params, stopping at the first breach. Unknown members are
// refused first, so the later steps deal only with members the action takes.
Result<void> action_rule(const json::Value& object) {
    const json::Value* action = object.find("action");
    if (action == nullptr || !action->is_string())
        return {};
    const std::string& name = action->as_string();
    const std::optional<int> found = code_of(action_codes, name);
    // A name that is not in the table passes without its params being looked at.
    if (!found)
        return {};
    const int code = *found;
    // Stands in for absent params so that the rules on needed members still run: element_hide
    // without action_params fails with "element_hide needs element_id". It is static because
    // params is a reference to it.
    static const json::Value no_params = json::Object{};
    const json::Value* given_params = object.find("action_params");
    const json::Value& params =
        given_params != nullptr && given_params->is_object() ? *given_params : no_params;

    // 1. Only the members the action takes.
    const std::vector<std::string_view> taken = members_taken(code);
    for (const auto& [member, value] : params.as_object()) {
        if (std::find(taken.begin(), taken.end(), member) != taken.end())
            continue;
        if (taken.empty())
            return fail(name + " takes no action_params");
        return fail(name + " does not take action_params." + member + "; it takes " +
                    joined(taken));
    }
    // 2. The element it acts on.
    if (std::find(taken.begin(), taken.end(), "element_id") != taken.end()) {
        // Symbol actions name their target by element or by symbol. Comparing the two answers
        // refuses both together as well as neither.
        if (code >= 20 && code <= 26) {
            if (given(params, "element_id") == given(params, "symbol"))
                return fail(name + " needs exactly one of element_id or symbol");
        } else if (!given(params, "element_id")) {
            return fail(name + " needs element_id");
        }
        // Matters for symbol actions, where symbol alone satisfies the test above. For the others
        // element_id is already known to be there.
        if (given(params, "layer") && !given(params, "element_id"))
            return fail("action_params.layer goes with element_id");
    }
    // 3. One target position.
    if (given(params, "target_time_ms") && given(params, "target_label"))
        return fail("give target_time_ms or target_label, not both");
    // 4. Speed.
    if (const json::Value* speed = params.find("speed_percent");
        speed != nullptr && speed->is_number()) {
        // Zero is refused for each action that takes a speed. A negative speed is refused only for
        // media, codes 40 to 51, so timeline_play accepts -100 and media_play does not.
        const double value = json::double_value(speed->number_text());
        if (value == 0)
            return fail("speed_percent must not be 0");
        if (code >= 40 && code <= 51 && value < 0)
            return fail("media actions take a positive speed_percent");
    }
    // 5 to 7. The actions with rules of their own.
    if (code == 100)
        return jump_rule(params);
    // These actions leave through their own rule, which decides the result. change_text (102) has
    // no rule here, so it may come without text.
    if (code == 101)
        return link_rule(params);
    if (code == 103 && !given(params, "script_id"))
        return fail("run_javascript needs script_id");
    if (code == 104 && !given(params, "resource_id"))
        return fail("change_image needs resource_id, an image from list_resources");
    return {};
}

// Checks the actions in order and puts the list name and zero-based index before the first
// failure, as in "actions[2]: element_hide needs element_id" when the name passed in is actions. A
// missing list passes, and so does an empty one.
Result<void> action_list_rule(const json::Value* actions, std::string_view name) {
    if (actions == nullptr || !actions->is_array())
        return {};
    const json::Array& list = actions->as_array();
    for (std::size_t index = 0; index < list.size(); ++index)
        if (auto checked = action_rule(list[index]); !checked)
            return fail(std::string(name) + "[" + std::to_string(index) +
                        "]: " + checked.error().message);
    return {};
}

} // namespace kesmo::mcp::rules

/*
 * Checks the arguments of a tool for what depends on several members or on the meaning of a value.
 * check_tool_arguments looks up the tool's entry and runs the rule stored there on the whole
 * arguments object. The functions in argument_rules have the form of such a rule and are put
 * together from the smaller rules above them and those of rules.hpp. KESMO_TRY hands on the first
 * failure, so the order of the calls decides which message the caller gets. Nothing is changed or
 * stored; a rule only accepts or refuses.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <kesmo/export/settings/html_settings.hpp>
#include <kesmo/http/web_url.hpp>
#include <kesmo/mcp/protocol/script_check.hpp>
#include <kesmo/mcp/protocol/semantic_check.hpp>
#include <kesmo/mcp/protocol/tools.hpp>
#include <kesmo/project/records/colour.hpp>
#include <kesmo/text/unicode.hpp>

#include "rules.hpp"

namespace kesmo::mcp {

namespace rules {

// Counts presence, not content: an empty output_dir beside an output_file makes two and is
// refused.
Result<void> exactly_one_of(const json::Value& object,
                            std::initializer_list<std::string_view> members) {
    const auto count = std::count_if(members.begin(), members.end(), [&](std::string_view member) {
        return given(object, member);
    });
    if (count == 1)
        return {};
    std::string list;
    std::size_t index = 0;
    for (std::string_view member : members) {
        // The last separator is " or ": for a, b, c the index 1 gives ", " and the index 2, where
        // 2 + 1 equals the size, gives " or ".
        if (index > 0)
            list += index + 1 == members.size() ? " or " : ", ";
        list += member;
        ++index;
    }
    return fail("give exactly one of " + list);
}

Result<void> changes_present(const json::Value& arguments) {
    const json::Value* changes = arguments.find("changes");
    // A missing member, one of another type and an empty object get the same answer. Rules that
    // read changes through object_at rely on this check, since object_at hides the difference.
    if (changes == nullptr || !changes->is_object() || changes->as_object().empty())
        return fail("changes names no property to change");
    return {};
}

Result<void> web_url_rule(const json::Value& object, std::string_view member, std::string_view name,
                          Schemes schemes) {
    const json::Value* value = object.find(member);
    if (value == nullptr)
        return {};
    const std::string_view text = value->is_string() ? std::string_view(value->as_string()) : "";
    // White space around the address is forgiven here. A value that is not a string is parsed as
    // empty text.
    const auto url = http::parse_web_url(text::trim_white_space(text));
    if (schemes == Schemes::https_only) {
        if (!url || url->scheme != "https" || url->host.empty())
            return fail(std::string(name) + " must be an https URL");
    } else if (!url || url->host.empty()) {
        return fail(std::string(name) + " must be an http or https URL");
    }
    return {};
}

} // namespace rules

namespace {

using namespace rules;

// The empty object that object_at refers to when there is nothing to return. It lives as long as
// the program, so the reference stays valid.
const json::Value no_value = json::Object{};
constexpr std::string_view zip_extension[] = {"zip"};

// Never fails: a missing member or one that is no object reads as an empty object, so calls can be
// nested, as scene_changes does for changes.transition.
const json::Value& object_at(const json::Value& object, std::string_view member) {
    const json::Value* value = object.find(member);
    return value != nullptr && value->is_object() ? *value : no_value;
}

// A missing member and one that is no string both read as empty text; where the difference
// matters, callers ask given first.
std::string_view text_at(const json::Value& object, std::string_view member) {
    const json::Value* value = object.find(member);
    return value != nullptr && value->is_string() ? std::string_view(value->as_string()) : "";
}

// Giving neither is accepted, as is a missing object. `name` is both the member looked up and the
// prefix in the message.
Result<void> text_rule(const json::Value& arguments, std::string_view name) {
    const json::Value& object = object_at(arguments, name);
    if (given(object, "text") && given(object, "text_html"))
        return fail(std::string(name) + ".text and " + std::string(name) +
                    ".text_html cannot be given together");
    return {};
}

// Every colour below the member (a member named "color" or ending in
// "_color", in objects and lists) is a colour text, named by its path.
Result<void> colour_rule(const json::Value& value, const std::string& name) {
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.as_array().size(); ++i)
            KESMO_TRY(colour_rule(value.as_array()[i], name + "[" + std::to_string(i) + "]"));
        return {};
    }
    if (!value.is_object())
        return {};
    for (const auto& [member, inner] : value.as_object()) {
        const std::string path = name + "." + member;
        // Only strings are judged as colours. A colour member holding an object or a list is
        // searched like any other, and a number or null passes here.
        if ((member == "color" || member.ends_with("_color")) && inner.is_string()) {
            if (!project::colour_from_text(inner.as_string()))
                return fail(path + " must be a colour #RRGGBB or #AARRGGBB, such as #ff0000, not " +
                            json::quote(inner.as_string()));
            continue;
        }
        KESMO_TRY(colour_rule(inner, path));
    }
    return {};
}

// An HTML widget shows its address in a frame of the page: no address that
// runs code there, as links take none.
Result<void> widget_url_rule(const json::Value& object, const std::string& name) {
    const json::Value* url = object.find("url");
    if (url == nullptr || !url->is_string())
        return {};
    // code_scheme returns the scheme found, which goes into the message; no result means the
    // address is accepted, relative paths included.
    if (const auto scheme = code_scheme(url->as_string()))
        return fail(name + ".url does not take " + *scheme +
                    ": addresses, which run code in the page; give an http or https address or "
                    "a relative path");
    return {};
}

// The rules shared by new and changed elements. The element's type is not looked at, so the url
// rule holds for every element with a url. A missing member passes; element_changes excludes that
// case beforehand.
Result<void> element_values_rule(const json::Value& arguments, std::string_view member) {
    const json::Value* values = arguments.find(member);
    if (values == nullptr)
        return {};
    KESMO_TRY(colour_rule(*values, std::string(member)));
    KESMO_TRY(widget_url_rule(*values, std::string(member)));
    return text_rule(arguments, member);
}

Result<void> distinct_ids(const json::Value& arguments) {
    const json::Value* ids = arguments.find("element_ids");
    if (ids == nullptr || !ids->is_array())
        return {};
    std::set<std::int64_t> seen;
    for (const json::Value& id : ids->as_array()) {
        // An entry that is not an integer is passed over, not refused: in 3, "x", 3 only the
        // second 3 is reported.
        const std::optional<std::int64_t> value = id.as_integer();
        if (value && !seen.insert(*value).second)
            return fail("element_ids repeats element " + std::to_string(*value));
    }
    return {};
}

// Kinds of operation that share a minimum number of elements and the same answer on relative_to.
enum class Arrangement { align, distribute, match_size, other };

// Goes by prefix, so a new operation needs a matching prefix to get a minimum count. A missing or
// unknown one is `other`, which has none.
Arrangement arrangement_of(std::string_view operation) {
    if (operation.starts_with("align_"))
        return Arrangement::align;
    if (operation.starts_with("distribute_") || operation.starts_with("space_"))
        return Arrangement::distribute;
    if (operation.starts_with("same_"))
        return Arrangement::match_size;
    return Arrangement::other;
}

// Expects distinct_ids to have run, as it counts the entries of element_ids without looking for
// repeats.
Result<void> arrangement_rule(const json::Value& arguments) {
    const std::string operation(text_at(arguments, "operation"));
    const json::Value* ids = arguments.find("element_ids");
    // Without a list n is 0, which fails each minimum below.
    const std::size_t n = ids != nullptr && ids->is_array() ? ids->as_array().size() : 0;
    const bool parent = text_at(arguments, "relative_to") == "parent";
    const Arrangement kind = arrangement_of(operation);
    // The parent takes the place of one element: align_left with one id fails, as 1 < 2, but
    // passes relative to the parent, as 1 < 1 is false.
    if (kind == Arrangement::align && n < (parent ? 1u : 2u))
        return fail(operation + " needs 2 elements, or 1 with relative_to parent");
    // Likewise two ids fail without the parent, as 2 < 3, and pass with it.
    if (kind == Arrangement::distribute && n < (parent ? 2u : 3u))
        return fail(operation + " needs 3 elements, or 2 with relative_to parent");
    if (kind == Arrangement::match_size && n < 2)
        return fail(operation + " needs 2 elements");
    if ((kind == Arrangement::match_size || kind == Arrangement::other) && parent)
        return fail("relative_to parent applies to align and distribute operations only, not " +
                    operation);
    if (const json::Value* reference = arguments.find("reference_id")) {
        // Compares JSON values, not numbers taken from them. Without a list of ids a reference_id
        // is refused.
        const bool listed = ids != nullptr && ids->is_array() &&
                            std::find(ids->as_array().begin(), ids->as_array().end(), *reference) !=
                                ids->as_array().end();
        if (!listed)
            return fail("reference_id " + json::write_compact(*reference) +
                        " is not one of element_ids");
    }
    return {};
}

Result<void> resource_source_rule(const json::Value& arguments) {
    // Runs first, so that the rules below deal with a single source; those for the sources not
    // given then pass.
    KESMO_TRY(exactly_one_of(arguments, {"path", "url", "google_font", "download_url"}));
    KESMO_TRY(web_url_rule(arguments, "url", "url", Schemes::http_or_https));
    KESMO_TRY(web_url_rule(arguments, "download_url", "download_url", Schemes::https_only));
    // The two must be present or absent together; comparing the results catches both a url without
    // resource_type and a resource_type without url.
    if (given(arguments, "url") != given(arguments, "resource_type"))
        return fail("give resource_type with url, and only with url");
    if (given(arguments, "google_font") && given(arguments, "name"))
        return fail("a font is named by its family: leave name out with google_font");
    // Needs the given test, because text_at reads a missing google_font as empty too.
    if (given(arguments, "google_font") &&
        text::trim_white_space(text_at(arguments, "google_font")).empty())
        return fail("google_font is empty");
    return path_rule(arguments, "path", "path");
}

Result<void> quality_rule(const json::Value& settings, std::string_view member) {
    const json::Value* quality = settings.find(member);
    if (quality == nullptr)
        return {};
    const std::optional<std::int64_t> value = quality->as_integer();
    // Both ends are allowed: 1 and 100 pass, 0 and 101 fail. A value that as_integer cannot read
    // fails too.
    if (!value || *value < 1 || *value > 100)
        return fail("settings." + std::string(member) + " must be an integer from 1 to 100");
    return {};
}

Result<void> export_settings_rule(const json::Value& arguments) {
    const json::Value* given_settings = arguments.find("settings");
    if (given_settings == nullptr || !given_settings->is_object())
        return {};
    const json::Value& settings = *given_settings;
    // A setting must be listed here to be accepted; a new one left out is refused as unknown, so
    // that a misspelt name does not go unnoticed.
    static constexpr std::string_view known[] = {
        "exclude_unused", "optimize_png", "recompress_jpeg",    "jpeg_quality", "downscale_images",
        "target",         "click_url",    "click_whole_banner", "backup_image", "backup_time_ms",
        "webp",           "webp_quality",
    };
    for (const auto& [member, value] : settings.as_object())
        if (std::find(std::begin(known), std::end(known), member) == std::end(known))
            return fail("settings has an unknown field " + member);
    KESMO_TRY(quality_rule(settings, "jpeg_quality"));
    KESMO_TRY(quality_rule(settings, "webp_quality"));
    const std::string_view target = text_at(settings, "target");
    // A missing target is treated like the two ad targets; with other targets click_url is not
    // checked here.
    if (!given(settings, "target") || target == "google_ad_manager" ||
        target == "campaign_manager_360") {
        // Borrows the exporter's own validation. Only the target and the address are filled in,
        // and google_ad_manager is used for both ad targets, so a failure can be reported as one
        // of click_url.
        html_export::HtmlSettings check;
        check.target = html_export::HtmlTarget::google_ad_manager;
        check.click_url = std::string(text_at(settings, "click_url"));
        if (!html_export::validate_html_settings(check))
            return fail("settings.click_url must be empty or an http or https URL");
    }
    return {};
}

// Called after html_export has made sure that exactly one output is given. So a web target that
// passes has output_dir, and any other target has output_file. Without a target either is accepted
// here.
Result<void> export_target_rule(const json::Value& arguments) {
    const json::Value& settings = object_at(arguments, "settings");
    if (!given(settings, "target"))
        return {};
    const std::string target(text_at(settings, "target"));
    if (target == "web" && given(arguments, "output_file"))
        return fail("output_file is the ZIP of an ad target; a web export takes output_dir");
    if (target != "web" && given(arguments, "output_dir"))
        return fail("the " + target +
                    " target writes a ZIP: give output_file instead of output_dir");
    return {};
}

Result<void> playback_rule(const json::Value& object) {
    if (given(object, "target_time_ms") && given(object, "target_label"))
        return fail("give target_time_ms or target_label, not both");
    return {};
}

// A missing target is checked as an empty object. The event is passed as a pointer, null when
// missing, so event_rule can tell it from an empty one.
Result<void> listener_rules(const json::Value& arguments) {
    const json::Value& target = object_at(arguments, "target");
    KESMO_TRY(listener_target_rule(target));
    return event_rule(target, arguments.find("event"));
}

Result<void> path_with_extension(const json::Value& arguments, std::string_view member,
                                 std::span<const std::string_view> extensions,
                                 std::string_view message) {
    KESMO_TRY(path_rule(arguments, member, member));
    // path_rule lets a missing member pass. Without this test it would then be read as empty text
    // and fail on its extension.
    if (!given(arguments, member))
        return {};
    return extension_rule(text_at(arguments, member), extensions, message);
}

} // namespace

namespace argument_rules {

Result<void> local_path(const json::Value& arguments) {
    return path_rule(arguments, "path", "path");
}

Result<void> package_path(const json::Value& arguments) {
    static constexpr std::string_view extensions[] = {"kesmopack"};
    return path_with_extension(arguments, "path", extensions, "path must end in .kesmopack");
}

Result<void> symbol_path(const json::Value& arguments) {
    static constexpr std::string_view extensions[] = {"kesmosym"};
    return path_with_extension(arguments, "path", extensions, "path must end in .kesmosym");
}

Result<void> video_path(const json::Value& arguments) {
    static constexpr std::string_view extensions[] = {"mp4", "webm", "mkv"};
    // The name is compared without regard to case: /tmp/clip.MP4 passes, /tmp/clip.mov does not. A
    // missing output_file passes.
    return path_with_extension(arguments, "output_file", extensions,
                               "output_file must end in .mp4, .webm or .mkv");
}

Result<void> html_export(const json::Value& arguments) {
    // After this one of the two path rules finds its member missing and passes, so both can be
    // called without a condition.
    KESMO_TRY(exactly_one_of(arguments, {"output_dir", "output_file"}));
    KESMO_TRY(path_rule(arguments, "output_dir", "output_dir"));
    KESMO_TRY(path_rule(arguments, "output_file", "output_file"));
    if (given(arguments, "output_file"))
        KESMO_TRY(extension_rule(text_at(arguments, "output_file"), zip_extension,
                                 "output_file must end in .zip"));
    KESMO_TRY(export_settings_rule(arguments));
    return export_target_rule(arguments);
}

Result<void> changes_given(const json::Value& arguments) {
    return changes_present(arguments);
}

Result<void> scene_changes(const json::Value& arguments) {
    // Read before changes_present has run, which works because object_at gives an empty object for
    // whatever is missing.
    const json::Value& transition = object_at(object_at(arguments, "changes"), "transition");
    if (const json::Value* duration = transition.find("duration_ms");
        duration != nullptr && duration->is_number() &&
        json::double_value(duration->number_text()) > 10000)
        return fail("changes.transition.duration_ms must be <= 10000");
    KESMO_TRY(changes_present(arguments));
    return colour_rule(object_at(arguments, "changes"), "changes");
}

Result<void> new_element(const json::Value& arguments) {
    // Only the presence of properties.path is tested, not its content.
    if (text_at(arguments, "type") == "freeform" &&
        !given(object_at(arguments, "properties"), "path"))
        return fail("a freeform needs properties.path");
    return element_values_rule(arguments, "properties");
}

Result<void> element_changes(const json::Value& arguments) {
    // Must come first: element_values_rule accepts arguments without changes.
    KESMO_TRY(changes_present(arguments));
    return element_values_rule(arguments, "changes");
}

// Two ways to move that do not mix: parent_id and index, alone or together, or order by itself.
Result<void> element_move(const json::Value& arguments) {
    const bool parent = given(arguments, "parent_id");
    const bool index = given(arguments, "index");
    const bool order = given(arguments, "order");
    if (!parent && !index && !order)
        return fail("give parent_id, index or order");
    if (order && (parent || index))
        return fail("order cannot be given with parent_id or index");
    return {};
}

Result<void> arrangement(const json::Value& arguments) {
    // Repeats are refused before anything is counted; otherwise 4, 4 would pass as the two
    // elements align_left needs.
    KESMO_TRY(distinct_ids(arguments));
    return arrangement_rule(arguments);
}

Result<void> distinct_elements(const json::Value& arguments) {
    return distinct_ids(arguments);
}

Result<void> symbol_to_edit(const json::Value& arguments) {
    KESMO_TRY(exactly_one_of(arguments, {"resource_id", "element_id"}));
    // An element is looked up within a scene here, while a resource_id needs nothing beside it.
    if (given(arguments, "element_id") && !given(arguments, "scene_id"))
        return fail("element_id needs scene_id");
    return {};
}

Result<void> breakpoint_to_remove(const json::Value& arguments) {
    // Either one is enough, and giving both is accepted.
    if (!given(arguments, "breakpoint_id") && !given(arguments, "value"))
        return fail("give breakpoint_id or value");
    return {};
}

Result<void> resource_source(const json::Value& arguments) {
    return resource_source_rule(arguments);
}

Result<void> resource_changes(const json::Value& arguments) {
    KESMO_TRY(changes_present(arguments));
    const json::Value& changes = object_at(arguments, "changes");
    // Unlike a new resource, a change may give neither, for example when only other properties
    // change.
    if (given(changes, "path") && given(changes, "url"))
        return fail("give changes.path or changes.url, not both");
    KESMO_TRY(web_url_rule(changes, "url", "changes.url", Schemes::http_or_https));
    return path_rule(changes, "path", "changes.path");
}

Result<void> speech_text(const json::Value& arguments) {
    // Missing text, a value that is not a string and text of white space alone are all refused.
    if (text::trim_white_space(text_at(arguments, "text")).empty())
        return fail("text is empty");
    return {};
}

Result<void> view_request(const json::Value& arguments) {
    // The first member present ends the check with success; the values are not looked at.
    for (std::string_view member :
         {"scene_id", "timeline_id", "element_ids", "time_ms", "playback"})
        if (given(arguments, member))
            return {};
    return fail("give at least one of scene_id, timeline_id, element_ids, time_ms or playback");
}

Result<void> trigger_actions(const json::Value& arguments) {
    return action_list_rule(arguments.find("actions"), "actions");
}

Result<void> trigger_changes(const json::Value& arguments) {
    KESMO_TRY(changes_present(arguments));
    // The pointer is null when the changes leave the actions alone.
    return action_list_rule(object_at(arguments, "changes").find("actions"), "changes.actions");
}

Result<void> playback(const json::Value& arguments) {
    return playback_rule(arguments);
}

Result<void> playback_changes(const json::Value& arguments) {
    KESMO_TRY(changes_present(arguments));
    // Sees the new values only, so a target_label passes whatever target the playback has now.
    return playback_rule(object_at(arguments, "changes"));
}

Result<void> listener(const json::Value& arguments) {
    return listener_rules(arguments);
}

Result<void> new_listener(const json::Value& arguments) {
    KESMO_TRY(listener_rules(arguments));
    // The action is read from the arguments themselves, beside target and event; for changes it is
    // read from the changes object.
    return action_rule(arguments);
}

Result<void> listener_changes(const json::Value& arguments) {
    KESMO_TRY(listener_rules(arguments));
    KESMO_TRY(changes_present(arguments));
    const json::Value& changes = object_at(arguments, "changes");
    // The new event is judged against the target of the arguments, the same one the current event
    // was checked with.
    KESMO_TRY(event_rule(object_at(arguments, "target"), changes.find("event")));
    // An action is checked only when it is being changed, whereas new_listener checks it without
    // this condition.
    if (given(changes, "action"))
        return action_rule(changes);
    return {};
}

Result<void> script(const json::Value& arguments) {
    return check_script(arguments);
}

Result<void> script_changes(const json::Value& arguments) {
    KESMO_TRY(changes_present(arguments));
    // check_script skips missing members, so a change of the body alone is checked without a name.
    return check_script(object_at(arguments, "changes"));
}

} // namespace argument_rules

Result<void> check_tool_arguments(std::string_view tool, const json::Value& arguments) {
    const ToolEntry* entry = find_tool_entry(tool);
    // An unknown tool or one without a rule is accepted, so success means that no rule objected,
    // not that the tool exists.
    if (entry == nullptr || entry->rule == nullptr)
        return {};
    return entry->rule(arguments);
}

} // namespace kesmo::mcp

#include <array>
#include <span>
#include <string>

#include <kesmo/project/behaviours/catalogue.hpp>

namespace kesmo::project {
namespace {

// Consecutive codes from `first`, one per name.
struct CodeGroup {
    std::int64_t first;
    std::span<const std::string_view> names;

    [[nodiscard]] bool holds(std::int64_t code) const {
        return code >= first && code - first < static_cast<std::int64_t>(names.size());
    }
};

constexpr std::string_view timeline_actions[] = {"timeline_start",     "timeline_play",
                                                 "timeline_play_from", "timeline_pause",
                                                 "timeline_pause_at",  "timeline_toggle_play_pause",
                                                 "timeline_seek"};
constexpr std::string_view symbol_actions[] = {"symbol_start",     "symbol_play",
                                               "symbol_play_from", "symbol_pause",
                                               "symbol_pause_at",  "symbol_toggle_play_pause",
                                               "symbol_seek"};
constexpr std::string_view media_actions[] = {"media_start",     "media_play",
                                              "media_play_from", "media_pause",
                                              "media_pause_at",  "media_mute",
                                              "media_volume",    "media_toggle_mute",
                                              "media_mute_all",  "media_toggle_play_pause",
                                              "media_seek",      "video_fullscreen"};
constexpr std::string_view element_actions[] = {"element_hide", "element_show",
                                                "element_toggle_hide_show"};
constexpr std::string_view other_actions[] = {"jump_to_scene", "go_to_url", "change_text",
                                              "run_javascript", "change_image"};

constexpr std::array<CodeGroup, 5> action_groups = {{
    {1, timeline_actions},
    {20, symbol_actions},
    {40, media_actions},
    {70, element_actions},
    {100, other_actions},
}};

constexpr std::string_view preloader_events[] = {"preloader_start", "preloader_progress",
                                                 "preloader_complete", "preloader_item_start",
                                                 "preloader_item_complete"};
constexpr std::string_view document_events[] = {"doc_create", "doc_ready", "doc_destroy",
                                                "script_error"};
constexpr std::string_view scene_events[] = {
    "scene_activate", "scene_deactivate",   "scroll", "key_down",
    "key_up",         "orientation_change", "resize"};
constexpr std::string_view pointer_events[] = {
    "click",      "double_click", "mouse_over",  "mouse_down",  "mouse_move",
    "mouse_up",   "mouse_out",    "mouse_enter", "mouse_leave", "focus",
    "swipe_left", "swipe_right",  "swipe_up",    "swipe_down"};
constexpr std::string_view timeline_events[] = {
    "timeline_update",       "timeline_play",    "timeline_pause", "timeline_complete",
    "timeline_speed_change", "timeline_reverse", "timeline_seek"};

constexpr std::array<CodeGroup, 5> event_groups = {{
    {1, preloader_events},
    {20, document_events},
    {50, scene_events},
    {100, pointer_events},
    {150, timeline_events},
}};

std::optional<std::int64_t> code_of(std::span<const CodeGroup> groups, std::string_view name) {
    for (const CodeGroup& group : groups)
        for (std::size_t i = 0; i < group.names.size(); ++i)
            if (group.names[i] == name)
                return group.first + static_cast<std::int64_t>(i);
    return std::nullopt;
}

std::optional<std::string_view> name_of(std::span<const CodeGroup> groups, std::int64_t code) {
    for (const CodeGroup& group : groups)
        if (group.holds(code))
            return group.names[static_cast<std::size_t>(code - group.first)];
    return std::nullopt;
}

} // namespace

Result<std::int64_t> action_code(std::string_view name) {
    if (auto code = code_of(action_groups, name))
        return *code;
    return fail(std::string(catalogue_messages::unknown_action));
}

Result<std::string_view> action_name(std::int64_t code) {
    if (auto name = name_of(action_groups, code))
        return *name;
    return fail(std::string(catalogue_messages::unknown_action_in_project));
}

bool event_accepted(std::string_view kind, std::int64_t code) {
    if (kind == "preloader")
        return code >= 1 && code <= 5;
    if (kind == "document")
        // The document takes no scroll, focus or swipes.
        return (code >= 20 && code <= 23) || code == 50 || code == 51 ||
               (code >= 53 && code <= 56) || (code >= 100 && code <= 108);
    if (kind == "scene")
        return (code >= 50 && code <= 56) || (code >= 100 && code <= 113);
    if (kind == "element")
        return code >= 100 && code <= 113;
    if (kind == "timeline")
        return code >= 150 && code <= 156;
    return false;
}

Result<std::int64_t> event_code(std::string_view kind, std::string_view name) {
    auto code = code_of(event_groups, name);
    if (!code)
        return fail(std::string(catalogue_messages::unknown_event));
    if (!event_accepted(kind, *code))
        return fail(std::string(catalogue_messages::event_not_for_target));
    return *code;
}

std::optional<std::string_view> event_name(std::int64_t code) {
    return name_of(event_groups, code);
}

} // namespace kesmo::project

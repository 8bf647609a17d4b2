#include <optional>
#include <string>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/keyframes/auto_keyframe_mode.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view flag_name = "autoKeyframeMode";

// Where the flag goes in the manifest text: the span of its stored value, or
// the place right after the document's opening brace.
struct FlagPlace {
    std::optional<json::Span> value;
    std::size_t insert_at = 0;
};

[[nodiscard]] Result<FlagPlace> find_flag(std::string_view text) {
    json::Cursor manifest(text);
    std::optional<json::Span> document;
    KESMO_TRY(manifest.read_object([&](std::string_view key, json::Cursor& c) -> Result<void> {
        if (key != "document") {
            KESMO_TRY(c.skip_value());
            return {};
        }
        if (KESMO_TRY(c.peek()) != json::Kind::object)
            return fail(c.error_here("invalid type: expected the document object"));
        document = KESMO_TRY(c.skip_value());
        return {};
    }));
    KESMO_TRY(manifest.finish());
    if (!document)
        return fail(manifest.error_at("missing field `document`", 0));

    FlagPlace place;
    json::Cursor members(text, *document);
    KESMO_TRY(members.begin_object());
    place.insert_at = members.position();
    for (;;) {
        auto name = KESMO_TRY(members.next_member());
        if (!name)
            break;
        const bool flag = *name == flag_name;
        const json::Span span = KESMO_TRY(members.skip_value());
        if (!flag)
            continue;
        if (place.value)
            return fail(members.error_at("duplicate field `autoKeyframeMode`", span.start));
        place.value = span;
    }
    return place;
}

} // namespace

Result<void> toggle_auto_keyframe_mode(Project& session, bool requested,
                                       const CanvasRefresh& refresh_canvas) {
    if (session.auto_keyframe_mode == requested)
        return {};
    std::string text = KESMO_TRY(write_manifest_text(session));
    const FlagPlace place = KESMO_TRY(find_flag(text));

    const std::string value = requested ? "true" : "false";
    if (place.value) {
        // A stored null is replaced too: inserting a member beside it would
        // name the flag twice.
        text.replace(place.value->start, place.value->size(), value);
    } else {
        // The document always has members (its version at least).
        text.insert(place.insert_at, json::quote(flag_name) + ":" + value + ",");
    }

    Project fresh = KESMO_TRY(parse_manifest(std::move(text)));
    carry_over_project_state(fresh, session);
    ProjectState replaced = std::move(fresh);
    commit_project(session, replaced);
    if (auto refreshed = refresh_canvas(); !refreshed) {
        commit_project(session, replaced);
        return fail(refreshed.error());
    }
    return {};
}

} // namespace kesmo::project

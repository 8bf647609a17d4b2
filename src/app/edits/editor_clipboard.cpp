/*
 * Reads and replaces the clipboard value that a session points to, and tells what in it can be
 * pasted now. Reads hand out a copy, so the tests and the paste work on a snapshot. Copied actions
 * count only while the pasteboard's change count equals the one stored with them; copied keys have
 * no such test.
 */
#include <utility>

#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/json/json_members.hpp>

namespace kesmo::app {

EditorClipboardContent clipboard_content(const Session& session) {
    if (!session.clipboard)
        return {};
    return *lock_shared(*session.clipboard);
}

void replace_clipboard_content(const Session& session, EditorClipboardContent content) {
    if (!session.clipboard)
        return;
    *lock_shared(*session.clipboard) = std::move(content);
}

// With no pasteboard_count callback the count is 0, which matches only actions stored with 0.
std::uint64_t current_change_count(const EditorReach& reach) {
    return reach.pasteboard_count ? reach.pasteboard_count() : 0;
}

bool actions_pasteable(const EditorClipboardContent& content, std::uint64_t change_count) {
    const auto* actions = std::get_if<CopiedActions>(&content);
    return actions != nullptr && actions->change_count == change_count;
}

Result<CopiedActions> pasteable_actions(const Session& session, const EditorReach& reach) {
    EditorClipboardContent content = clipboard_content(session);
    auto* copied = std::get_if<CopiedActions>(&content);
    if (copied == nullptr)
        return fail("No actions on the clipboard");
    if (copied->change_count != current_change_count(reach))
        return fail("The clipboard changed");
    // Moves out of the local copy, so the session's clipboard keeps its actions for another paste.
    return std::move(*copied);
}

bool keys_pasteable(const EditorClipboardContent& content) {
    return std::holds_alternative<CopiedKeys>(content);
}

bool markers_pasteable(const EditorClipboardContent& content) {
    const auto* keys = std::get_if<CopiedKeys>(&content);
    if (keys == nullptr)
        return false;
    for (const json::Value& item : json::array_at_key(&keys->packet, "items")) {
        const json::Value* kind = item.find("kind");
        if (kind == nullptr || !kind->is_string())
            continue;
        const std::string& name = kind->as_string();
        const json::Value* layer = item.find("layer");
        // An effect counts only when its layer is the string "scene"; a label or trigger counts on
        // any layer, and one match is enough.
        const bool scene = layer && layer->is_string() && layer->as_string() == "scene";
        if (name == "label" || name == "trigger" || (name == "effect" && scene))
            return true;
    }
    return false;
}

} // namespace kesmo::app

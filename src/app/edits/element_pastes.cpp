/*
 * Copies, cuts and pastes scene elements through the clipboard content reached from the session.
 * The row functions at the bottom compare the request with the session's current scene, selection
 * and, for a paste, playhead, then hand over to the copy or paste routine. A copy is stored with
 * its document id and the pasteboard count the caller gave, and a paste goes ahead only while that
 * count still matches. Cut and paste first build a changed project and then hand it to the session
 * as one edit.
 */
#include <algorithm>
#include <cmath>

#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/app/edits/element_pastes.hpp>
#include <kesmo/project/clipboard/element_layer_copy.hpp>
#include <kesmo/project/clipboard/element_paste.hpp>
#include <kesmo/project/clipboard/symbol_use.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/scenes/delete_selection.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::app {

namespace {

// Repeated pastes without a point step 10 px apart, wrapping before 510.
constexpr double paste_step = 10;
// The offset runs 0, 10, 20 and so on up to 500 and then returns to 0, since fmod(500 + 10, 510)
// is 0.
constexpr double paste_wrap = 510;

// One byte per copied element: 0 for one that uses the symbol.
std::vector<std::uint8_t> elements_without_symbol(const project::CopiedElements& copy,
                                                  const json::Value& document, std::int64_t symbol,
                                                  bool same_document) {
    // Bytes follow the order of the copied elements, so the list can serve as the paste mask: 1,
    // 0, 1 leaves out the middle element of three.
    std::vector<std::uint8_t> keep;
    for (const json::Value& element : copy.layer.elements)
        keep.push_back(
            project::copied_content_uses(copy.assets, element, document, symbol, same_document)
                ? 0
                : 1);
    return keep;
}

} // namespace

Result<void> copy_elements_to_clipboard(Session& session, std::int64_t scene_id,
                                        const std::vector<ElementPair>& elements, bool cut,
                                        std::uint64_t change_count) {
    std::vector<project::SelectedEntry> pairs;
    for (const auto& [id, layer] : elements)
        pairs.push_back({id, static_cast<int>(layer)});
    project::ResourceSource source =
        KESMO_TRY(project::open_project_resources(session.project_path));
    // The copy is taken before the delete below, whose result no longer holds these elements.
    auto copy = KESMO_TRY(project::copy_element_layers(session.project(), source, scene_id, pairs));
    if (cut) {
        auto changed =
            KESMO_TRY(project::delete_across_elements(session.project(), scene_id, pairs));
        // The empty last member is the selection after the edit: the cut elements are gone, so
        // nothing stays selected.
        SessionEdit edit{replacement_outcome(session.project(), std::move(changed)), scene_id, {}};
        (void)KESMO_TRY(commit_session_edit(session, std::move(edit), "Cut Elements", true, 0));
    }
    // A cut gets here only after its commit succeeded. A failed delete or commit returns earlier
    // and leaves the previous clipboard content in place.
    replace_clipboard_content(
        session,
        CopiedElementsEntry{std::make_shared<const project::CopiedElements>(std::move(copy)),
                            session.document_id, change_count});
    return {};
}

// The paste repeats these tests itself, because the clipboard may change between this answer and
// the paste.
bool elements_pasteable(const EditorClipboardContent& content, std::uint64_t change_count) {
    const auto* entry = std::get_if<CopiedElementsEntry>(&content);
    return entry && entry->copy && entry->change_count == change_count;
}

// Returns how many copied elements were left out because they use request.current_symbol; 0 means
// none were held back for that reason.
Result<std::size_t> paste_elements_into_scene(Session& session, std::int64_t scene_id,
                                              const ElementPasteRequest& request) {
    // Held as a local value for the whole paste, because `entry` points into it.
    const EditorClipboardContent content = clipboard_content(session);
    const auto* entry = std::get_if<CopiedElementsEntry>(&content);
    if (!entry || !entry->copy)
        return fail("No elements on the clipboard");
    if (entry->change_count != request.change_count)
        return fail("The clipboard changed before paste");

    // Held to the end of the paste, so two pastes into one scene step apart.
    auto offsets = lock_shared(*entry->offsets);
    // Offsets are kept per document and scene, so the first paste into another scene starts at 0
    // even when this one has reached 40.
    const std::pair<std::string, std::int64_t> key{session.document_id, scene_id};
    const auto last = offsets->find(key);
    const double offset =
        last == offsets->end() ? 0 : std::fmod(last->second + paste_step, paste_wrap);

    const std::int64_t timeline = KESMO_TRY(session_scene(session, scene_id));
    const bool same_document = entry->document_id == session.document_id;
    const json::Value document = KESMO_TRY(project::read_manifest_document(session.project()));
    // `scene` will point into `document`, so `document` has to stay alive and unchanged for as
    // long as the paste context is used.
    const json::Value* scenes = document.find("scenes");
    const json::Value* scene = nullptr;
    if (scenes && scenes->is_array())
        for (const json::Value& candidate : scenes->as_array())
            if (const json::Value* id = candidate.find("id"); id && id->as_integer() == scene_id)
                scene = &candidate;
    if (!scene)
        return fail("Missing paste scene");

    project::PasteOptions options;
    options.timeline = timeline;
    options.paste_point = request.paste_point;
    options.visible = request.visible;
    // Passed along even when there is a paste point, though only a paste without one stores it at
    // the end.
    options.offset = offset;
    options.with_animation = request.with_animation;
    // Stays empty when the request names no current symbol; the count below is then 0 and no mask
    // is made.
    std::vector<std::uint8_t> keep;
    if (request.current_symbol)
        keep =
            elements_without_symbol(*entry->copy, document, *request.current_symbol, same_document);
    const auto left_out = static_cast<std::size_t>(std::ranges::count(keep, 0));
    // If 3 of 3 elements use the symbol, 3 is returned with no edit made and no offset stored. The
    // second test is for an empty copy, where 0 equals 0 and the paste goes on.
    if (left_out == entry->copy->layer.elements.size() && left_out > 0)
        return left_out;

    const project::PasteContext context{
        *scene,
        document,
        project::document_current_layout(document.find("layoutBreakpoints")),
        session.playhead_ms,
        same_document,
        options};
    // The span only views `keep`, so `keep` must not be resized or destroyed before the placing is
    // done.
    std::optional<std::span<const std::uint8_t>> mask;
    if (left_out > 0)
        mask = std::span<const std::uint8_t>(keep);
    // Placing comes before the assets are pasted, because that step takes the placed layer as its
    // input.
    const project::CopiedLayer placed =
        KESMO_TRY(project::place_pasted_elements(*entry->copy, context, mask));
    project::PastedElements pasted =
        KESMO_TRY(project::paste_clipboard_assets(session.project(), session.project_path, scene_id,
                                                  document, *entry->copy, same_document, placed));
    SessionEdit edit{replacement_outcome(session.project(), std::move(pasted.project)), scene_id,
                     std::move(pasted.edit.selection)};
    (void)KESMO_TRY(commit_session_edit(
        session, std::move(edit),
        request.with_animation ? "Paste with Animation" : "Paste Elements", false, 0));
    // Stored last, so a paste that fails on the way uses up no step and the next try gets the same
    // offset.
    if (!request.paste_point)
        (*offsets)[key] = offset;
    return left_out;
}

namespace {

RowOutcome copy_selection(Session& session, const EditRequest& request, bool cut) {
    if (!request.scene)
        return fail("Missing scene");
    if (!request.elements)
        return fail("Missing selection");
    // Scene and selection must both match the session, so a cut cannot remove elements other than
    // those the request was made for.
    if (session.current_scene != request.scene || *request.elements != session.selection)
        return fail("The selection changed before the edit");
    KESMO_TRY(copy_elements_to_clipboard(session, *request.scene, *request.elements, cut,
                                         request.pasteboard_count));
    return std::nullopt;
}

enum class PasteAt { Visible, Point }; // the paste point: the stage's, or the page's

// The pastes of the clipboard's elements, checked against what the page
// showed when it asked.
RowOutcome paste_clipboard(Session& session, const EditRequest& request,
                           std::optional<std::int64_t> symbol, PasteAt at, bool with_animation) {
    // Selection and time are compared only if the request carries them. The scene is compared in
    // either case, but two empty values count as equal, which is why a missing scene has its own
    // check further down.
    if (request.scene != session.current_scene ||
        (request.elements && *request.elements != session.selection) ||
        (request.time && *request.time != session.playhead_ms))
        return fail("The paste target changed");
    ElementPasteRequest paste;
    if (at == PasteAt::Point) {
        if (!request.paste_point)
            return fail("Missing Canvas position");
        paste.paste_point =
            project::StagePoint{(*request.paste_point)[0], (*request.paste_point)[1]};
    }
    if (request.paste_viewport) {
        const auto& [left, top, right, bottom] = *request.paste_viewport;
        paste.visible = project::VisibleRect{left, top, right, bottom};
    }
    paste.with_animation = with_animation;
    paste.change_count = request.pasteboard_count;
    paste.current_symbol = symbol;
    if (!request.scene)
        return fail("Missing scene");
    // A count above 0 turns into a notice, not a failure: by then the remaining elements, if there
    // were some, have been pasted.
    if (const std::size_t left_out =
            KESMO_TRY(paste_elements_into_scene(session, *request.scene, paste)))
        return own_symbol_notice(left_out);
    return std::nullopt;
}

} // namespace

// The symbol argument is not used, since the check for elements that use it belongs to the paste.
RowOutcome copy_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return copy_selection(session, request, false);
}

RowOutcome cut_row(Session& session, EditRequest& request, std::optional<std::int64_t>) {
    return copy_selection(session, request, true);
}

RowOutcome paste_row(Session& session, EditRequest& request, std::optional<std::int64_t> symbol) {
    return paste_clipboard(session, request, symbol, PasteAt::Visible, false);
}

RowOutcome paste_here_row(Session& session, EditRequest& request,
                          std::optional<std::int64_t> symbol) {
    // Point makes request.paste_point mandatory, and such a paste leaves the stored offset as it
    // is.
    return paste_clipboard(session, request, symbol, PasteAt::Point, false);
}

RowOutcome paste_animation_row(Session& session, EditRequest& request,
                               std::optional<std::int64_t> symbol) {
    // The flag also changes the edit's label to "Paste with Animation".
    return paste_clipboard(session, request, symbol, PasteAt::Visible, true);
}

} // namespace kesmo::app

#pragma once

// The edit driver: the one way a project's document changes, apart from
// the in-place index edits of scene names, positions and opacity keys.
//
// An edit is a callable that changes a JSON tree and returns Result<R>. It
// gets a copy of the manifest's `document` (or, through
// apply_manifest_members_edit, of the whole manifest) and may read anything
// else it captured, the project included; only what it does to the tree is
// written. The driver turns the changed tree into splices of the current
// manifest text and parses the result. The project passed in is never
// changed: history/commit.hpp installs the outcome, with or without a
// history step.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

// Which id counters the driver raises: all containers, or one scene's.
struct CounterScope {
    std::optional<std::int64_t> scene_id;

    [[nodiscard]] static CounterScope all() { return {}; }
    [[nodiscard]] static CounterScope scene(std::int64_t id) { return CounterScope{id}; }
};

// A successful run: the edit's result, plus the new project and the splices
// from the old text when something changed. Keeping the splices lets the
// history store the change instead of a second copy of the text.
template <class R>
struct EditOutcome {
    std::optional<Project> changed;
    R result;
    SharedText base;                 // the manifest text the splices apply to
    std::vector<TextSplice> splices; // sorted; base to the new project's text

    [[nodiscard]] bool is_changed() const { return changed.has_value(); }
};

// What the driver hands an edit.
enum class EditReach : bool {
    Document, // `document`, with the id counters raised to the session's floors
    Manifest, // the whole manifest; no counter is raised, added members are inserted
};

// The result type of edits that return Result<void>.
struct NoResult {
    friend bool operator==(const NoResult&, const NoResult&) = default;
};

namespace detail {

template <class T>
struct EditResultOf;
template <class R>
struct EditResultOf<Result<R>> {
    using type = R;
};
template <>
struct EditResultOf<Result<void>> {
    using type = NoResult;
};

// The document of one run of the driver, between the edit's two halves.
struct EditDocument {
    SharedText text;                        // the current manifest text
    json::Span document_span;               // of the edited value in text
    json::Value old_tree;                   // the edited value as read
    json::Value new_tree;                   // what the edit changes
    std::optional<json::Value> baseline;    // the tree after the counter raise, when it raised any
    KnownSpans known;                       // of the outer containers of old_tree
    std::shared_ptr<const TextTree> origin; // passed on to the edited project
    EditReach reach = EditReach::Document;
};

// The new project and the text change, or no project when nothing changed.
struct EditedText {
    std::optional<Project> changed;
    SharedText base;
    std::vector<TextSplice> splices;
};

[[nodiscard]] Result<EditDocument> begin_manifest_edit(const Project& project, CounterScope scope,
                                                       EditReach reach = EditReach::Document);
[[nodiscard]] Result<EditedText> finish_manifest_edit(const Project& project,
                                                      EditDocument document);

template <class R, class Edit>
Result<EditOutcome<R>> run_manifest_edit(const Project& project, Edit& edit, CounterScope scope,
                                         EditReach reach) {
    EditDocument document = KESMO_TRY(begin_manifest_edit(project, scope, reach));
    auto outcome = [&](R result, EditedText edited) {
        return EditOutcome<R>{std::move(edited.changed), std::move(result), std::move(edited.base),
                              std::move(edited.splices)};
    };
    if constexpr (std::is_same_v<R, NoResult>) {
        KESMO_TRY(edit(document.new_tree));
        return outcome(NoResult{}, KESMO_TRY(finish_manifest_edit(project, std::move(document))));
    } else {
        R result = KESMO_TRY(edit(document.new_tree));
        return outcome(std::move(result),
                       KESMO_TRY(finish_manifest_edit(project, std::move(document))));
    }
}

} // namespace detail

template <class Edit>
using EditResult = typename detail::EditResultOf<std::invoke_result_t<Edit&, json::Value&>>::type;

// Runs an edit on a copy of `document`. The outcome always carries the
// edit's result, and a new project only if the text changed; raising the
// counters alone is no change. Errors: writing or reading the manifest,
// "Missing document", the edit's own, the diff's, or the new text's parse
// (e.g. "Duplicate scene ID"). The project is never touched.
template <class Edit>
requires std::invocable<Edit&, json::Value&>
[[nodiscard]] Result<EditOutcome<EditResult<Edit>>>
apply_manifest_edit(const Project& project, Edit&& edit, CounterScope scope = CounterScope::all()) {
    return detail::run_manifest_edit<EditResult<Edit>>(project, edit, scope, EditReach::Document);
}

// Like apply_manifest_edit, but the edit sees the whole manifest, for
// settings stored outside `document` (a child document's) or flags that are
// no content. No counter is lifted, and new members go right after their
// object's `{` so the surrounding bytes stay put.
template <class Edit>
requires std::invocable<Edit&, json::Value&>
[[nodiscard]] Result<EditOutcome<EditResult<Edit>>>
apply_manifest_members_edit(const Project& project, Edit&& edit) {
    return detail::run_manifest_edit<EditResult<Edit>>(project, edit, CounterScope::all(),
                                                       EditReach::Manifest);
}

// Lifts every stored id counter (each scene's and the across layer's
// `nextChildId`, `layoutBreakpoints.nextId`) that is below the session's
// floor; a scene scope lifts that scene's only, and then a tree without
// `scenes` counts as the scene. True if anything was lifted.
bool raise_id_counters(const ProjectState& project, json::Value& document, CounterScope scope);

// Copies into a fresh parse what the text does not hold: side maps, role,
// file path and pending members, with the next scene id and counter floors
// taken at their maximum. History lists stay as they are.
void carry_over_project_state(ProjectState& fresh, const ProjectState& replaced);

// Swaps `incoming` into the session; `incoming` is left with the old state.
// What belongs to the session rather than the document stays with it (undo
// and redo lists, chosen easings, members waiting to be written) and the
// next scene id and counter floors keep their maxima. Callers use history/commit.hpp; the history
// swaps with it.
void commit_project(Project& session, ProjectState& incoming);

// The objects of `document.scenes` whose integer `id` is listed, in document
// order. Fails with "Select a scene" for no ids and with "The selected scenes
// changed" when an id is unknown or listed twice.
[[nodiscard]] Result<std::vector<json::Value*>>
selected_scene_entries(json::Value& document, std::span<const std::int64_t> ids);

// A member that must hold an integer id; otherwise fails with "Missing
// <name> in clipboard data".
[[nodiscard]] Result<std::int64_t> required_id_member(const json::Value& object,
                                                      std::string_view name);

} // namespace kesmo::project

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
// changed: editing/commit.hpp installs the outcome, with or without a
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
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/diff.hpp>

namespace kesmo::project {

// Which id counters the driver raises: all containers, or one scene's.
struct CounterScope {
    std::optional<std::int64_t> scene_id;

    [[nodiscard]] static CounterScope all() { return {}; }
    [[nodiscard]] static CounterScope scene(std::int64_t id) { return CounterScope{id}; }
};

// What an edit that did not fail gives: the edit's own result and, when the
// document changed, the new project with the text change that made it (the
// history keeps the change, not the texts).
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
    SharedText text;                     // the current manifest text
    json::Span document_span;            // of the edited value in text
    json::Value old_tree;                // the edited value as read
    json::Value new_tree;                // what the edit changes
    std::optional<json::Value> baseline; // the tree after the counter raise, when it raised any
    KnownSpans known;                    // of the outer containers of old_tree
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

// Runs a named edit on a copy of the project's document and gives its
// outcome: unchanged with the edit's result, or changed with the new project
// and the edit's result. Fails with the writer's or reader's error, "Missing
// document", the edit's own error, or an error of the diff or of parsing the
// new text (for example "Duplicate scene ID"); the project is unchanged in
// every case. A change made only by raising the counters is not written.
template <class Edit>
requires std::invocable<Edit&, json::Value&>
[[nodiscard]] Result<EditOutcome<EditResult<Edit>>>
apply_manifest_edit(const Project& project, Edit&& edit, CounterScope scope = CounterScope::all()) {
    return detail::run_manifest_edit<EditResult<Edit>>(project, edit, scope, EditReach::Document);
}

// The same for the manifest's top-level members (the settings a child
// document keeps beside `document`, or a working flag inside it): the edit
// gets the whole manifest. Counters are not raised, and members the edit
// adds are inserted after their object's opening brace, so that the rest of
// the text keeps its bytes. Fails like apply_manifest_edit.
template <class Edit>
requires std::invocable<Edit&, json::Value&>
[[nodiscard]] Result<EditOutcome<EditResult<Edit>>>
apply_manifest_members_edit(const Project& project, Edit&& edit) {
    return detail::run_manifest_edit<EditResult<Edit>>(project, edit, CounterScope::all(),
                                                       EditReach::Manifest);
}

// Raises the document's id counters (`nextChildId` of scenes and of the
// across-scene layer, `layoutBreakpoints.nextId`) to the project's floors;
// with a scene scope only that scene's. A tree without `scenes` in a scene
// scope is taken to be the scene itself. Gives whether the tree changed.
bool raise_id_counters(const ProjectState& project, json::Value& document, CounterScope scope);

// Gives a freshly parsed project the state that lives beside the text of the
// project it replaces: side maps, role, file path, pending members, the larger next
// scene id and the larger counter floors. History lists are not touched.
void carry_over_project_state(ProjectState& fresh, const ProjectState& replaced);

// Installs a new project in the session's variable. The session keeps its
// history lists, timeline easings and pending members, and the larger next
// scene id and counter floors; every other member is exchanged, so that
// `incoming` ends up holding the state that was replaced. Callers go through
// editing/commit.hpp; the history uses it to exchange states.
void commit_project(Project& session, ProjectState& incoming);

// The objects of `document.scenes` whose integer `id` is listed, in document
// order. Fails with "Select a scene" for no ids and with "The selected scenes
// changed" when an id is unknown or listed twice.
[[nodiscard]] Result<std::vector<json::Value*>>
selected_scene_entries(json::Value& document, std::span<const std::int64_t> ids);

// The integer value of a member; fails with "Missing <name> in clipboard
// data" when it is missing or not an integer.
[[nodiscard]] Result<std::int64_t> required_id_member(const json::Value& object,
                                                      std::string_view name);

} // namespace kesmo::project

#include <algorithm>
#include <optional>
#include <utility>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/layouts/breakpoints.hpp>

namespace kesmo::project {

Project history_snapshot(const Project& project) {
    Project snapshot;
    static_cast<ProjectState&>(snapshot) = project;
    return snapshot;
}

namespace {

void push_entry(Project& project, HistoryEntry entry) {
    project.undo_list.push_back(std::move(entry));
    project.redo_list.clear();
}

} // namespace

UndoRecord undo_record(HistoryTarget target, std::string label) {
    UndoRecord record;
    record.before = target;
    record.after = std::move(target);
    record.label = std::move(label);
    return record;
}

UndoRecord undo_record(HistoryTarget before, HistoryTarget after, std::string label) {
    UndoRecord record;
    record.names_scene = before.scene_id != 0 || after.scene_id != 0;
    record.before = std::move(before);
    record.after = std::move(after);
    record.label = std::move(label);
    return record;
}

void push_history_record(Project& project, Project snapshot, UndoRecord record) {
    HistoryEntry entry;
    entry.has_scene = record.names_scene;
    entry.before = std::move(record.before);
    entry.after = std::move(record.after);
    entry.label = std::move(record.label);
    entry.context = layout_context(project);
    entry.snapshot = Boxed<Project>(std::move(snapshot));
    push_entry(project, std::move(entry));
    if (record.merge_key)
        merge_last_history_entry(project, std::move(*record.merge_key));
}

void push_history_entry(Project& project, Project snapshot, HistoryTarget target,
                        std::string label) {
    push_history_record(project, std::move(snapshot),
                        undo_record(std::move(target), std::move(label)));
}

void push_history_entry_with_targets(Project& project, Project snapshot, HistoryTarget before,
                                     HistoryTarget after, std::string label) {
    push_history_record(project, std::move(snapshot),
                        undo_record(std::move(before), std::move(after), std::move(label)));
}

void merge_last_history_entry(Project& project, std::string merge_key) {
    auto& undo = project.undo_list;
    if (undo.empty())
        return;
    undo.back().merge_key = std::move(merge_key);
    if (undo.size() < 2)
        return;
    HistoryEntry& previous = undo[undo.size() - 2];
    const HistoryEntry& last = undo.back();
    if (previous.merge_key != last.merge_key || previous.label != last.label ||
        !(previous.context == last.context))
        return;
    previous.after = std::move(undo.back().after);
    undo.pop_back();
}

namespace {

// The working context of the state being left, to be kept by the state
// being restored.
struct LayoutSnapshot {
    bool responsive = false;
    LayoutPair current;
    json::Value width;
    json::Value height;
};

std::optional<LayoutSnapshot> take_layout_snapshot(const Project& project) {
    auto text = write_manifest_text(project);
    if (!text)
        return std::nullopt;
    auto top = json::read_raw_object(*text);
    if (!top)
        return std::nullopt;
    const json::Span* span = top->find("document");
    if (!span)
        return std::nullopt;
    auto document = json::parse(span->of(*text));
    if (!document)
        return std::nullopt;
    LayoutSnapshot snapshot;
    static const json::Value none;
    const json::Value* breakpoints = document->find("layoutBreakpoints");
    const json::Value& record = breakpoints ? *breakpoints : none;
    const json::Value* mode = record.find("responsiveMode");
    snapshot.responsive = mode && mode->is_true();
    snapshot.current = read_layout_ids(record);
    const json::Value* width = document->find("width");
    const json::Value* height = document->find("height");
    snapshot.width = width ? *width : json::Value();
    snapshot.height = height ? *height : json::Value();
    return snapshot;
}

bool lists_id(const std::vector<Breakpoint>& list, std::int64_t id) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Breakpoint& breakpoint) { return breakpoint.id == id; });
}

// Selects the snapshot's layout in a restored document, as long as the
// document still has its breakpoints.
Result<void> restore_layout(json::Value& document, const LayoutSnapshot& snapshot) {
    if (!document.is_object())
        return {};
    json::Value* breakpoints = document.find("layoutBreakpoints");
    if (breakpoints && !breakpoints->is_object() && !breakpoints->is_null())
        return {};
    auto h_list = KESMO_TRY(read_breakpoint_list(breakpoints ? breakpoints->find("h") : nullptr));
    auto v_list = KESMO_TRY(read_breakpoint_list(breakpoints ? breakpoints->find("v") : nullptr));
    LayoutPair wanted = snapshot.current;
    if (snapshot.responsive && ((wanted.horizontal != 0 && !lists_id(h_list, wanted.horizontal)) ||
                                (wanted.vertical != 0 && !lists_id(v_list, wanted.vertical))))
        return {};
    static const json::Value none;
    const json::Value& record = breakpoints ? *breakpoints : none;
    const json::Value* mode = record.find("responsiveMode");
    bool restored_responsive = mode && mode->is_true();
    if (restored_responsive == snapshot.responsive &&
        (!snapshot.responsive || read_layout_ids(record) == wanted))
        return {};

    json::Object& doc = document.as_object();
    json::Value& target = doc["layoutBreakpoints"];
    if (target.is_null())
        target = json::Object();
    target.as_object().set("responsiveMode", snapshot.responsive);
    if (snapshot.responsive) {
        target.as_object().set("hCurrentId", json::Value::integer(wanted.horizontal));
        target.as_object().set("vCurrentId", json::Value::integer(wanted.vertical));
    }
    doc.set("width", snapshot.width);
    doc.set("height", snapshot.height);
    return {};
}

// Runs a fix-up edit on the restored state and installs a changed result
// without a history entry; a failure leaves the exchange as it is.
template <class Edit>
void apply_fixup(Project& project, Edit&& edit) {
    auto outcome = apply_manifest_edit(project, std::forward<Edit>(edit));
    if (outcome)
        commit_without_history(project, *outcome);
}

} // namespace

void swap_history_state(Project& project, HistoryEntry& entry) {
    // 1. The working context of the state being left.
    std::optional<LayoutSnapshot> layout;
    if (!(entry.context == layout_context(project)))
        layout = take_layout_snapshot(project);
    // 2. Its auto-keyframe switches.
    bool mode = project.auto_keyframe_mode;
    bool range = project.auto_keyframe_range;

    // 3. The exchange itself.
    commit_project(project, *entry.snapshot);

    // 4., 5. The restored state takes the working context back.
    if (layout)
        apply_fixup(project,
                    [&](json::Value& document) { return restore_layout(document, *layout); });
    if (project.auto_keyframe_mode != mode || project.auto_keyframe_range != range) {
        apply_fixup(project, [&](json::Value& document) -> Result<void> {
            if (!document.is_object())
                return {};
            for (auto [key, wanted] :
                 {std::pair{"autoKeyframeMode", mode}, std::pair{"autoKeyframeRange", range}}) {
                const json::Value* stored = document.find(key);
                if ((stored && stored->is_true()) != wanted)
                    document.as_object().set(key, wanted);
            }
            return {};
        });
    }
}

void undo_step(Project& project) {
    if (project.undo_list.empty())
        return;
    HistoryEntry entry = std::move(project.undo_list.back());
    project.undo_list.pop_back();
    swap_history_state(project, entry);
    project.redo_list.push_back(std::move(entry));
}

void redo_step(Project& project) {
    if (project.redo_list.empty())
        return;
    HistoryEntry entry = std::move(project.redo_list.back());
    project.redo_list.pop_back();
    swap_history_state(project, entry);
    project.undo_list.push_back(std::move(entry));
}

void finish_history_step(Project& project, std::vector<HistoryEntry> saved_redo,
                         std::size_t saved_undo_length, KeepStep keep) {
    if (keep == KeepStep::No) {
        while (project.undo_list.size() > saved_undo_length) {
            HistoryEntry entry = std::move(project.undo_list.back());
            project.undo_list.pop_back();
            swap_history_state(project, entry);
        }
    }
    if (project.undo_list.size() == saved_undo_length)
        project.redo_list = std::move(saved_redo);
}

std::vector<HistoryEntry> clone_history(const std::vector<HistoryEntry>& entries) {
    return entries;
}

} // namespace kesmo::project

#include <algorithm>
#include <optional>
#include <utility>

#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/records/breakpoints.hpp>

namespace kesmo::project {

Project history_snapshot(const Project& project) {
    Project snapshot;
    static_cast<ProjectState&>(snapshot) = project;
    return snapshot;
}

namespace {

using History = std::vector<HistoryEntry>;

// A state without its text and indexes: what a stored change keeps besides
// its splices. A parse of its text gives the rest back.
Project side_of(const ProjectState& state) {
    Project side;
    ProjectState& kept = side;
    kept = state;
    kept.text = SharedText();
    kept.scene_name_spans = decltype(kept.scene_name_spans)();
    kept.scenes = decltype(kept.scenes)();
    kept.across_scene.reset();
    kept.positions = decltype(kept.positions)();
    kept.opacity_keys = decltype(kept.opacity_keys)();
    kept.edit_base.reset();
    kept.edit_origin.reset();
    return side;
}

bool same_text(const SharedText& a, const SharedText& b) {
    return a.shares_with(b) || a.view() == b.view();
}

// The manifest text of the state an entry keeps, written only when asked
// for: from a whole state, or from a change with its base.
class StateText {
public:
    static StateText of(const HistoryEntry& entry) {
        StateText text;
        text.m_entry = &entry;
        return text;
    }
    static StateText known(SharedText value) {
        StateText text;
        text.m_text = std::move(value);
        return text;
    }

    // Whether the state is whole and stores this very text.
    [[nodiscard]] bool whole_on(const SharedText& stored) const {
        return m_entry && m_entry->whole && m_entry->snapshot->text.shares_with(stored);
    }

    const std::optional<SharedText>& get() {
        if (!m_text && m_entry && !m_tried) {
            m_tried = true;
            if (m_entry->whole) {
                if (auto written = current_manifest_text(*m_entry->snapshot))
                    m_text = std::move(*written);
            } else if (m_entry->base) {
                m_text = SharedText(apply_text_splices(m_entry->base->view(), m_entry->splices));
            }
        }
        return m_text;
    }

private:
    const HistoryEntry* m_entry = nullptr;
    std::optional<SharedText> m_text;
    bool m_tried = false;
};

// An entry that now has a newer one above it becomes a change against that
// newer state's text and lets go of its own text. Two whole states on one
// text stay whole: they share it. Whatever cannot be written stays as it is.
// A whole entry made a change gives the text it was written as.
std::optional<SharedText> relate_below(HistoryEntry& below, StateText& above) {
    if (below.whole) {
        if (above.whole_on(below.snapshot->text))
            return std::nullopt;
        const std::optional<SharedText>& text = above.get();
        auto own = text ? current_manifest_text(*below.snapshot) : Result<SharedText>();
        if (!text || !own)
            return std::nullopt;
        below.splices = text_difference(text->view(), own->view());
        below.snapshot = Boxed<Project>(side_of(*below.snapshot));
        below.whole = false;
        below.base.reset();
        return std::move(*own);
    }
    if (!below.base)
        return std::nullopt;
    const std::optional<SharedText>& text = above.get();
    if (!text)
        return std::nullopt;
    if (!same_text(*below.base, *text)) {
        std::string own = apply_text_splices(below.base->view(), below.splices);
        below.splices = text_difference(text->view(), own);
    }
    below.base.reset();
    return std::nullopt;
}

// The newest entry of a list is a change against a text it holds itself.
void give_base(History& list, StateText& above) {
    if (list.empty() || list.back().whole || list.back().base)
        return;
    if (const std::optional<SharedText>& text = above.get())
        list.back().base = *text;
}

// `state` may point into `entry`, which is moved only once related. When the
// entry below was whole, so may be a run of in-place steps under it on the
// same text, which nothing newer holds any more: each becomes a change too.
void push_onto(History& list, HistoryEntry&& entry, StateText& state) {
    StateText* above = &state;
    StateText written_above;
    for (std::size_t below = list.size(); below > 0; --below) {
        HistoryEntry& lower = list[below - 1];
        SharedText stored = lower.whole ? lower.snapshot->text : SharedText();
        std::optional<SharedText> written = relate_below(lower, *above);
        if (!written || below < 2)
            break;
        const HistoryEntry& next = list[below - 2];
        if (!next.whole || !next.snapshot->text.shares_with(stored))
            break;
        written_above = StateText::known(std::move(*written));
        above = &written_above;
    }
    list.push_back(std::move(entry));
}

HistoryEntry listed_entry(const Project& project, UndoRecord record) {
    HistoryEntry entry;
    entry.has_scene = record.names_scene;
    entry.before = std::move(record.before);
    entry.after = std::move(record.after);
    entry.label = std::move(record.label);
    entry.context = layout_context(project);
    return entry;
}

void push_entry(Project& project, HistoryEntry&& entry, StateText& state,
                std::optional<std::string> merge_key) {
    push_onto(project.undo_list, std::move(entry), state);
    project.redo_list.clear();
    if (merge_key)
        merge_last_history_entry(project, std::move(*merge_key));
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
    std::optional<std::string> merge_key = std::move(record.merge_key);
    HistoryEntry entry = listed_entry(project, std::move(record));
    entry.snapshot = Boxed<Project>(std::move(snapshot));
    StateText state = StateText::of(entry);
    push_entry(project, std::move(entry), state, std::move(merge_key));
}

void push_history_change(Project& project, const ProjectState& replaced, const SharedText& base,
                         std::vector<TextSplice> splices, UndoRecord record) {
    std::optional<std::string> merge_key = std::move(record.merge_key);
    HistoryEntry entry = listed_entry(project, std::move(record));
    entry.whole = false;
    entry.snapshot = Boxed<Project>(side_of(replaced));
    entry.splices = invert_text_splices(base.view(), std::move(splices));
    entry.base = project.text;
    StateText state = StateText::known(base);
    push_entry(project, std::move(entry), state, std::move(merge_key));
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
    HistoryEntry merged = std::move(undo.back());
    undo.pop_back();
    previous.after = std::move(merged.after);
    // The earlier step was a change against the state merged away; it is
    // made one against the text that state was a change against, which the
    // project mostly still holds, rather than keep a text of its own.
    if (previous.whole || previous.base)
        return;
    if (!merged.whole && merged.base) {
        previous.splices = chain_text_splices(merged.base->view(), std::move(merged.splices),
                                              std::move(previous.splices));
        previous.base = std::move(merged.base);
        return;
    }
    StateText state = StateText::of(merged);
    give_base(undo, state);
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
    snapshot.responsive = is_responsive_mode(&record);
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
    bool restored_responsive = is_responsive_mode(&record);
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

namespace {

// Makes the project the entry's state; the entry then holds the state left,
// in the same form. Gives the restored state's text when `want_restored`
// (or a stored change was restored), and the left state's text when it is
// known; nothing when the entry's text did not parse (nothing changes then).
struct Exchanged {
    std::optional<SharedText> restored;
    std::optional<SharedText> left;
};

std::optional<Exchanged> exchange_state(Project& project, HistoryEntry& entry, bool want_restored) {
    // 1. The working context of the state being left.
    std::optional<LayoutSnapshot> layout;
    if (!(entry.context == layout_context(project)))
        layout = take_layout_snapshot(project);
    // 2. Its auto-keyframe switches.
    bool mode = project.auto_keyframe_mode;
    bool range = project.auto_keyframe_range;

    // 3. The exchange itself.
    Exchanged texts;
    if (entry.whole) {
        if (want_restored) {
            StateText restored = StateText::of(entry);
            texts.restored = restored.get();
        }
        commit_project(project, *entry.snapshot);
    } else {
        if (!entry.base)
            return std::nullopt; // not the newest entry of its list
        auto fresh =
            reparse_manifest(project, *entry.base,
                             apply_text_splices(entry.base->view(), entry.splices), entry.splices);
        if (!fresh)
            return std::nullopt;
        carry_over_project_state(*fresh, *entry.snapshot);
        SharedText restored = fresh->text;
        commit_project(project, *fresh);
        // What was left, as a change against the restored text.
        if (auto left = current_manifest_text(*fresh)) {
            entry.splices = same_text(*left, *entry.base)
                                ? invert_text_splices(entry.base->view(), std::move(entry.splices))
                                : text_difference(restored.view(), left->view());
            entry.snapshot = Boxed<Project>(side_of(*fresh));
            texts.left = std::move(*left);
            entry.base = restored;
        } else {
            // Kept whole when its text cannot be written.
            Project whole;
            static_cast<ProjectState&>(whole) = std::move(*fresh);
            entry.whole = true;
            entry.splices.clear();
            entry.snapshot = Boxed<Project>(std::move(whole));
            entry.base.reset();
        }
        texts.restored = std::move(restored);
    }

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
    return texts;
}

bool needs_base(const History& list) {
    return !list.empty() && !list.back().whole && !list.back().base;
}

// Restores the newest entry of a list; the entry then holds the state left,
// with its text when known. Nothing when there is none or it cannot be
// restored (the list is as it was then).
struct Taken {
    HistoryEntry entry;
    std::optional<SharedText> left;
};

std::optional<Taken> take_newest(Project& project, History& from) {
    if (from.empty())
        return std::nullopt;
    HistoryEntry entry = std::move(from.back());
    from.pop_back();
    auto texts = exchange_state(project, entry, needs_base(from));
    if (!texts) {
        from.push_back(std::move(entry));
        return std::nullopt;
    }
    if (texts->restored) {
        StateText restored = StateText::known(*texts->restored);
        give_base(from, restored);
    }
    return Taken{std::move(entry), std::move(texts->left)};
}

// One step from one list to the other.
void step_between(Project& project, History& from, History& to) {
    std::optional<Taken> taken = take_newest(project, from);
    if (!taken)
        return;
    StateText left = taken->left ? StateText::known(*taken->left) : StateText::of(taken->entry);
    push_onto(to, std::move(taken->entry), left);
}

} // namespace

void swap_history_state(Project& project, HistoryEntry& entry) {
    exchange_state(project, entry, false);
}

void undo_step(Project& project) {
    step_between(project, project.undo_list, project.redo_list);
}

void redo_step(Project& project) {
    step_between(project, project.redo_list, project.undo_list);
}

void finish_history_step(Project& project, std::vector<HistoryEntry> saved_redo,
                         std::size_t saved_undo_length, KeepStep keep) {
    if (keep == KeepStep::No) {
        while (project.undo_list.size() > saved_undo_length)
            if (!take_newest(project, project.undo_list))
                break;
    }
    if (project.undo_list.size() == saved_undo_length)
        project.redo_list = std::move(saved_redo);
}

void visit_history_texts(
    const std::vector<HistoryEntry>& list,
    const std::function<void(std::size_t, const std::optional<SharedText>&)>& visit) {
    std::optional<SharedText> above;
    for (std::size_t index = list.size(); index-- > 0;) {
        const HistoryEntry& entry = list[index];
        std::optional<SharedText> text;
        if (entry.whole) {
            if (auto written = current_manifest_text(*entry.snapshot))
                text = std::move(*written);
        } else if (entry.base || above) {
            const SharedText& from = entry.base ? *entry.base : *above;
            text = SharedText(apply_text_splices(from.view(), entry.splices));
        }
        visit(index, text);
        above = std::move(text);
    }
}

std::vector<HistoryEntry> clone_history(const std::vector<HistoryEntry>& entries) {
    return entries;
}

} // namespace kesmo::project

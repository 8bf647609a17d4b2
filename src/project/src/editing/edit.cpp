#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/document_tree.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/output_settings.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

namespace detail {

namespace {

// How deep the driver keeps the spans of the document's containers while it
// reads the tree: the document's members and their children (each scene),
// which the diff would otherwise find by passing most of the text twice.
constexpr int kept_levels = 2;

// Reads a value as a tree, keeping the spans of its children `levels` deep.
Result<json::Value> read_keeping_spans(json::Cursor& c, int levels, KnownSpans& known) {
    json::Kind kind = KESMO_TRY(c.peek());
    if (levels == 0 || (kind != json::Kind::array && kind != json::Kind::object))
        return c.read_value();
    known.kept = true;
    if (kind == json::Kind::array) {
        json::Array elements;
        KESMO_TRY(c.read_array([&](json::Cursor& e) -> Result<void> {
            KESMO_TRY(e.peek());
            std::size_t start = e.position();
            KnownSpans inner;
            elements.push_back(KESMO_TRY(read_keeping_spans(e, levels - 1, inner)));
            known.children.push_back(json::Span{start, e.position()});
            known.nested.push_back(std::move(inner));
            return {};
        }));
        return json::Value(std::move(elements));
    }
    struct Member {
        std::string name;
        json::Span span;
        json::Value value;
        KnownSpans known;
    };
    std::vector<Member> members;
    KESMO_TRY(c.read_object([&](std::string_view name, json::Cursor& m) -> Result<void> {
        KESMO_TRY(m.peek());
        Member member{std::string(name), json::Span{m.position(), 0}, {}, {}};
        member.value = KESMO_TRY(read_keeping_spans(m, levels - 1, member.known));
        member.span.end = m.position();
        members.push_back(std::move(member));
        return {};
    }));
    // Name order with the last of a repeated name, as every object tree
    // keeps its members.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.name < b.name; });
    std::vector<json::Object::Member> tree;
    tree.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i].name == members[i + 1].name) {
            known.repeated_names = true;
            continue;
        }
        known.children.push_back(members[i].span);
        known.nested.push_back(std::move(members[i].known));
        tree.emplace_back(std::move(members[i].name), std::move(members[i].value));
    }
    return json::Value(json::Object::from_unsorted(std::move(tree)));
}

} // namespace

namespace {

// The whole manifest as the edit's tree; spans are kept one level deeper, as
// the document sits below it.
Result<EditDocument> begin_members_edit(EditDocument document) {
    json::Cursor cursor(document.text);
    KESMO_TRY(cursor.peek());
    std::size_t start = cursor.position();
    json::Cursor at_start = cursor;
    KnownSpans known;
    auto tree = read_keeping_spans(cursor, kept_levels + 1, known);
    if (!tree) {
        KESMO_TRY(at_start.read_value());
        return fail(std::move(tree.error()));
    }
    document.document_span = json::Span{start, cursor.position()};
    KESMO_TRY(cursor.finish());
    if (!tree->is_object())
        return fail("Missing document");
    document.old_tree = std::move(*tree);
    document.known = std::move(known);
    document.new_tree = document.old_tree;
    return document;
}

EditDocument with_counters_raised(const Project& project, CounterScope scope,
                                  EditDocument document) {
    document.new_tree = document.old_tree;
    if (raise_id_counters(project, document.new_tree, scope))
        document.baseline = document.new_tree;
    return document;
}

// Where the bytes of the old text are in the spliced one. Splices are
// sorted and never overlap, so their starts and ends are both in order.
class SpliceShift {
public:
    explicit SpliceShift(std::span<const TextSplice> splices) : m_splices(splices) {
        std::ptrdiff_t total = 0;
        m_moved.reserve(splices.size() + 1);
        m_moved.push_back(0);
        for (const TextSplice& splice : splices) {
            total += static_cast<std::ptrdiff_t>(splice.text.size()) -
                     static_cast<std::ptrdiff_t>(splice.end - splice.start);
            m_moved.push_back(total);
        }
    }

    // The span a value of the old text has in the new one, when the splices
    // leave its bounds alone (none crosses them) or one replaces it whole.
    // `inside` tells whether any falls within it.
    struct Moved {
        json::Span span;
        bool inside = false;
        bool replaced = false;
    };
    [[nodiscard]] std::optional<Moved> move(json::Span span) const {
        // Splices wholly before the span (an insertion at its start counts).
        auto first = std::upper_bound(
            m_splices.begin(), m_splices.end(), span.start,
            [](std::size_t at, const TextSplice& splice) { return at < splice.end; });
        // Splices starting inside it (an insertion at its end does not).
        auto last = std::lower_bound(
            first, m_splices.end(), span.end,
            [](const TextSplice& splice, std::size_t at) { return splice.start < at; });
        if (first != last && std::next(first) == last && first->start == span.start &&
            first->end == span.end) {
            std::size_t start = shifted(span.start, first);
            return Moved{json::Span{start, start + first->text.size()}, true, true};
        }
        if (first != last && (first->start <= span.start || std::prev(last)->end >= span.end))
            return std::nullopt;
        return Moved{json::Span{shifted(span.start, first), shifted(span.end, last)}, first != last,
                     false};
    }

private:
    std::size_t shifted(std::size_t position, std::span<const TextSplice>::iterator before) const {
        return static_cast<std::size_t>(
            static_cast<std::ptrdiff_t>(position) +
            m_moved[static_cast<std::size_t>(before - m_splices.begin())]);
    }

    std::span<const TextSplice> m_splices;
    std::vector<std::ptrdiff_t> m_moved; // by the first n splices
};

void move_spans(KnownSpans& known, std::ptrdiff_t by) {
    for (json::Span& span : known.children) {
        span.start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span.start) + by);
        span.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span.end) + by);
    }
    for (KnownSpans& nested : known.nested)
        move_spans(nested, by);
}

bool same_shape(const json::Value& old_value, const json::Value& new_value) {
    if (old_value.is_array())
        return new_value.is_array() && new_value.as_array().size() == old_value.as_array().size();
    return old_value.is_object() && new_value.is_object() &&
           same_member_names(old_value.as_object(), new_value.as_object());
}

// The known spans of the new value in the spliced text; nothing where a
// kept container changed its shape, so the next edit reads the text again.
std::optional<KnownSpans> spliced_spans(const KnownSpans& known, const json::Value& old_value,
                                        const json::Value& new_value, const SpliceShift& shift) {
    if (!known.kept)
        return KnownSpans{};
    if (known.repeated_names || !same_shape(old_value, new_value))
        return std::nullopt;
    KnownSpans spliced;
    spliced.kept = true;
    spliced.children.reserve(known.children.size());
    spliced.nested.reserve(known.nested.size());
    auto child = [&](const json::Value& value, std::size_t i) -> const json::Value& {
        if (value.is_array())
            return value.as_array()[i];
        return (value.as_object().begin() + static_cast<std::ptrdiff_t>(i))->second;
    };
    for (std::size_t i = 0; i < known.children.size(); ++i) {
        auto moved = shift.move(known.children[i]);
        if (!moved)
            return std::nullopt;
        spliced.children.push_back(moved->span);
        if (moved->replaced) {
            // Its own spans are gone with its text.
            if (known.nested[i].kept)
                return std::nullopt;
            spliced.nested.emplace_back();
            continue;
        }
        if (!moved->inside) {
            KnownSpans nested = known.nested[i];
            move_spans(nested, static_cast<std::ptrdiff_t>(moved->span.start) -
                                   static_cast<std::ptrdiff_t>(known.children[i].start));
            spliced.nested.push_back(std::move(nested));
            continue;
        }
        auto nested =
            spliced_spans(known.nested[i], child(old_value, i), child(new_value, i), shift);
        if (!nested)
            return std::nullopt;
        spliced.nested.push_back(std::move(*nested));
    }
    return spliced;
}

// What the next edit of the spliced text starts from, when the spans it
// needs can be had from these: the edited tree, no longer lent to the edit.
std::shared_ptr<const EditBase> next_edit_base(EditDocument& document,
                                               std::span<const TextSplice> splices,
                                               const SharedText& text) {
    if (document.reach != EditReach::Document)
        return nullptr;
    SpliceShift shift(splices);
    auto span = shift.move(document.document_span);
    if (!span)
        return nullptr;
    auto known = spliced_spans(document.known, document.old_tree, document.new_tree, shift);
    if (!known)
        return nullptr;
    document.new_tree.make_shareable();
    return std::make_shared<const EditBase>(
        EditBase{text, span->span, std::move(document.new_tree), std::move(*known)});
}

} // namespace

Result<EditDocument> begin_manifest_edit(const Project& project, CounterScope scope,
                                         EditReach reach) {
    EditDocument document;
    document.reach = reach;
    document.text = KESMO_TRY(current_manifest_text(project));
    if (reach == EditReach::Manifest)
        return begin_members_edit(std::move(document));
    if (const EditBase* base = project.edit_base.get();
        base && base->text.shares_with(document.text)) {
        document.old_tree = base->tree;
        document.known = base->known;
        document.document_span = base->document_span;
        document.origin = project.edit_origin;
        return with_counters_raised(project, scope, std::move(document));
    }
    // One pass over the manifest: the document is read as a tree, the other
    // members only checked (a repeated `document` counts by its last value).
    json::Cursor cursor(document.text);
    bool found = false;
    KESMO_TRY(cursor.read_object([&](std::string_view key, json::Cursor& c) -> Result<void> {
        if (key != "document") {
            KESMO_TRY(c.skip_value());
            return {};
        }
        KESMO_TRY(c.peek()); // to the value's first byte
        std::size_t start = c.position();
        json::Cursor at_document = c;
        KnownSpans known;
        auto tree = read_keeping_spans(c, kept_levels, known);
        if (!tree) {
            // The plain reader's own error, wherever the faults of the text.
            KESMO_TRY(at_document.read_value());
            return fail(std::move(tree.error()));
        }
        document.old_tree = std::move(*tree);
        document.known = std::move(known);
        document.document_span = json::Span{start, c.position()};
        document.origin = text_tree(document.text, document.document_span, document.old_tree);
        found = true;
        return {};
    }));
    KESMO_TRY(cursor.finish());
    if (!found)
        return fail("Missing document");
    return with_counters_raised(project, scope, std::move(document));
}

Result<EditedText> finish_manifest_edit(const Project& project, EditDocument document) {
    // A change made only by raising the counters is not written.
    if (document.baseline && document.new_tree == *document.baseline)
        return EditedText{};
    // Against the tree as read, so that raised counters are written with the
    // change; no splice means the edit changed nothing. The text was checked
    // whole when the tree was read.
    AddedMembers added =
        document.reach == EditReach::Manifest ? AddedMembers::Insert : AddedMembers::RewriteObject;
    std::optional<SplicedText> spliced = KESMO_TRY(
        splice_json_change(document.text, document.document_span, document.old_tree,
                           document.new_tree, json::TextCheck::Done, &document.known, added));
    if (!spliced)
        return EditedText{};
    Project fresh = KESMO_TRY(
        reparse_manifest(project, document.text, std::move(spliced->text), spliced->splices));
    carry_over_project_state(fresh, project);
    fresh.edit_base = next_edit_base(document, spliced->splices, fresh.text);
    if (fresh.edit_base)
        fresh.edit_origin = std::move(document.origin);
    return EditedText{std::optional<Project>(std::move(fresh)), std::move(document.text),
                      std::move(spliced->splices)};
}

} // namespace detail

namespace {

class CounterRaise {
public:
    CounterRaise(const ProjectState& project, CounterScope scope)
        : m_floors(project.counter_floors), m_scope(scope) {}

    void raise(json::Value& container, std::string_view member, CounterKey key,
               std::int64_t minimum) {
        if (m_scope.scene_id &&
            !(key.kind == CounterKind::Scene && key.container_id == *m_scope.scene_id))
            return;
        auto floor = m_floors.find(key);
        if (floor == m_floors.end() || !container.is_object())
            return;
        const json::Value* stored = std::as_const(container).find(member);
        std::int64_t current = stored ? stored->as_integer().value_or(minimum) : minimum;
        if (current >= floor->second)
            return;
        container.as_object().set(member, json::Value::integer(floor->second));
        m_changed = true;
    }

    void raise_scene(json::Value& scene) {
        const json::Value* id = std::as_const(scene).find("id");
        std::int64_t scene_id = id ? id->as_integer().value_or(0) : 0;
        raise(scene, "nextChildId", CounterKey{CounterKind::Scene, scene_id}, 1000);
    }

    [[nodiscard]] bool changed() const { return m_changed; }

private:
    const CounterFloors& m_floors;
    CounterScope m_scope;
    bool m_changed = false;
};

} // namespace

bool raise_id_counters(const ProjectState& project, json::Value& document, CounterScope scope) {
    CounterRaise counters(project, scope);
    json::Value* scenes = document.find("scenes");
    if (scope.scene_id && !scenes) {
        counters.raise_scene(document);
        return counters.changed();
    }
    if (scenes && scenes->is_array())
        for (json::Value& scene : scenes->as_array())
            counters.raise_scene(scene);
    if (json::Value* across = document.find("acrossScenes");
        across && across->is_array() && !across->as_array().empty())
        counters.raise(across->as_array().front(), "nextChildId",
                       CounterKey{CounterKind::AcrossScene, 0}, 1000);
    if (json::Value* breakpoints = document.find("layoutBreakpoints"))
        counters.raise(*breakpoints, "nextId", CounterKey{CounterKind::Breakpoints, 0}, 1);
    return counters.changed();
}

namespace {

void merge_floors(CounterFloors& into, const CounterFloors& from) {
    for (const auto& [key, value] : from) {
        auto [slot, added] = into.try_emplace(key, value);
        if (!added)
            slot->second = std::max(slot->second, value);
    }
}

} // namespace

void carry_over_project_state(ProjectState& fresh, const ProjectState& replaced) {
    fresh.timeline_easings = replaced.timeline_easings;
    fresh.svg_originals = replaced.svg_originals;
    fresh.file_set = replaced.file_set;
    fresh.renamed_files = replaced.renamed_files;
    fresh.file_name_set = replaced.file_name_set;
    fresh.file_path = replaced.file_path;
    fresh.document_role = replaced.document_role;
    fresh.pending_video_config = replaced.pending_video_config;
    fresh.pending_html_export_config = replaced.pending_html_export_config;
    fresh.next_scene_id = std::max(fresh.next_scene_id, replaced.next_scene_id);
    merge_floors(fresh.counter_floors, replaced.counter_floors);
}

void commit_project(Project& session, ProjectState& incoming) {
    ProjectState& state = session;
    std::swap(state, incoming);
    // The session's own settings stay; `incoming` keeps what came with it.
    std::swap(state.timeline_easings, incoming.timeline_easings);
    std::swap(state.pending_video_config, incoming.pending_video_config);
    std::swap(state.pending_html_export_config, incoming.pending_html_export_config);
    state.next_scene_id = std::max(state.next_scene_id, incoming.next_scene_id);
    merge_floors(state.counter_floors, incoming.counter_floors);
}

Result<std::vector<json::Value*>> selected_scene_entries(json::Value& document,
                                                         std::span<const std::int64_t> ids) {
    if (ids.empty())
        return fail("Select a scene");
    std::vector<json::Value*> selected;
    if (json::Value* scenes = document.find("scenes"); scenes && scenes->is_array())
        for (json::Value& scene : scenes->as_array())
            if (has_listed_id(ids, scene))
                selected.push_back(&scene);
    if (selected.size() != ids.size())
        return fail("The selected scenes changed");
    return selected;
}

Result<std::int64_t> required_id_member(const json::Value& object, std::string_view name) {
    const json::Value* member = object.find(name);
    if (auto id = member ? member->as_integer() : std::nullopt)
        return *id;
    return fail("Missing " + std::string(name) + " in clipboard data");
}

} // namespace kesmo::project

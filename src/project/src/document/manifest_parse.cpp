#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <kesmo/json/nesting.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/records/breakpoints.hpp>

#include "document/document_spans.hpp"
#include "document/element_index.hpp"
#include "document/scene_entry.hpp"
#include "document/timeline_summary.hpp"

namespace kesmo::project {

using json::Span;

namespace {

// ---------------------------------------------------------------------------
// Layout and counters

struct CurrentLayout {
    bool responsive_mode = false;
    bool base_layout_current = true;
    LayoutPair ids;
};

CurrentLayout current_layout(const json::Value& breakpoints) {
    CurrentLayout layout;
    layout.responsive_mode = is_responsive_mode(&breakpoints);
    layout.ids = document_current_layout(&breakpoints);
    layout.base_layout_current = layout.ids.is_base();
    return layout;
}

CounterFloors read_counter_floors(const Document& document) {
    CounterFloors floors;
    for (const StoredScene& scene : document.scenes)
        if (scene.next_child_id)
            floors.insert_or_assign(CounterKey{CounterKind::Scene, scene.id}, *scene.next_child_id);
    if (!document.across_scenes.empty() && document.across_scenes.front().next_child_id)
        floors.insert_or_assign(CounterKey{CounterKind::AcrossScene, 0},
                                *document.across_scenes.front().next_child_id);
    if (const json::Value* next = document.layout_breakpoints.find("nextId"))
        if (auto id = next->as_integer())
            floors.insert_or_assign(CounterKey{CounterKind::Breakpoints, 0}, *id);
    return floors;
}

// The scenes' element trees and timelines, read while the view checks
// their text. Where a tree or a timelines value does not read (malformed
// text, an element the element view refuses), the view's own read of it
// runs instead from where the value starts, and the parse reads that scene
// from the checked text afterwards as before, so that every error keeps its
// message and its order.
class SceneTrees final : public detail::SceneValues {
public:
    Result<std::vector<Span>> read_children(json::Cursor& cursor, std::size_t scene) override {
        json::Cursor attempt = cursor;
        std::vector<Span> spans;
        if (auto elements = detail::read_element_list(attempt, &spans)) {
            slot(m_elements, scene) = std::move(*elements);
            cursor = std::move(attempt);
            return spans;
        }
        return detail::read_raw_list(cursor);
    }

    Result<Span> read_timelines(json::Cursor& cursor, std::size_t scene) override {
        json::Cursor attempt = cursor;
        if (attempt.peek()) {
            const std::size_t start = attempt.position();
            // Whether the index is built is known only after the pass.
            if (auto timelines = detail::read_timelines(attempt, detail::IndexOpacity::Yes)) {
                slot(m_timelines, scene) = std::move(*timelines);
                cursor = std::move(attempt);
                return Span{start, cursor.position()};
            }
        }
        return cursor.skip_value();
    }

    // What the pass read of a scene, or nothing where it did not read.
    std::optional<std::vector<detail::ElementNode>> take_elements(std::size_t scene) {
        return take(m_elements, scene);
    }
    std::optional<detail::Timelines> take_timelines(std::size_t scene) {
        return take(m_timelines, scene);
    }

private:
    template <class T>
    static std::optional<T>& slot(std::vector<std::optional<T>>& read, std::size_t scene) {
        if (read.size() <= scene)
            read.resize(scene + 1);
        return read[scene];
    }
    template <class T>
    static std::optional<T> take(std::vector<std::optional<T>>& read, std::size_t scene) {
        return scene < read.size() ? std::move(read[scene]) : std::nullopt;
    }

    std::vector<std::optional<std::vector<detail::ElementNode>>> m_elements;
    std::vector<std::optional<detail::Timelines>> m_timelines;
};

// What the index keeps of one scene of `scenes`.
struct SceneIndex {
    SceneEntry entry;
    std::vector<PositionRecord> positions;
    std::vector<OpacityKey> opacity_keys;
};

// Indexes the scene at `index` of `scenes`; with `scene_ids`, a scene id
// seen before fails with "Duplicate scene ID".
Result<SceneIndex> index_scene(std::string_view text, const StoredScene& scene, SceneTrees& trees,
                               std::size_t index, const CurrentLayout& layout,
                               std::set<std::int64_t>* scene_ids) {
    // Opacity keys and positions of the base layout can be rewritten in
    // place; positions of elements keyed on a position channel cannot.
    // What the pass did not read is read from the checked text.
    const detail::IndexOpacity index_opacity =
        layout.base_layout_current ? detail::IndexOpacity::Yes : detail::IndexOpacity::No;
    SceneIndex result;
    auto read_timelines = trees.take_timelines(index);
    detail::TimelineSummary timelines =
        read_timelines ? detail::summarize_timelines(text, *read_timelines, scene.id, index_opacity)
                       : detail::summarize_timelines(text, scene.timelines, scene.id, index_opacity,
                                                     json::TextCheck::Done);
    result.opacity_keys = std::move(timelines.opacity_keys);

    auto read_elements = trees.take_elements(index);
    std::vector<detail::ElementNode> elements =
        read_elements
            ? std::move(*read_elements)
            : KESMO_TRY(detail::read_element_tree(text, scene.children, json::TextCheck::Done));
    std::vector<PositionRecord> records;
    detail::collect_positions(text, elements, scene.id, layout.ids, records);
    for (PositionRecord& record : records)
        if (!timelines.animated.contains(record.element_id))
            result.positions.push_back(std::move(record));

    if (scene_ids && !scene_ids->insert(scene.id).second)
        return fail("Duplicate scene ID");
    result.entry = KESMO_TRY(detail::build_scene_entry(
        text, scene, layout.ids, layout.responsive_mode, timelines, elements));
    return result;
}

} // namespace

Result<std::vector<PositionRecord>> collect_position_records(std::string_view text,
                                                             std::int64_t scene_id,
                                                             std::span<const Span> children,
                                                             LayoutPair current_layout) {
    std::vector<detail::ElementNode> elements =
        KESMO_TRY(detail::read_element_tree(text, children, json::TextCheck::Needed));
    std::vector<PositionRecord> records;
    detail::collect_positions(text, elements, scene_id, current_layout, records);
    return records;
}

Result<Project> parse_manifest(std::string text) {
    // 1. Nesting, 2. the typed views. The views refuse nesting deeper than
    // the limit themselves, so a text they read passes the nesting check and
    // the check runs only to tell which message a refused text gets.
    SceneTrees trees;
    auto manifest = detail::read_manifest_view(text, trees);
    if (!manifest) {
        KESMO_TRY(json::check_nesting(text));
        return fail(std::move(manifest.error()));
    }
    const Document& document = manifest->document;

    Project project;
    // 3. Current layout.
    CurrentLayout layout = current_layout(document.layout_breakpoints);
    project.responsive_mode = layout.responsive_mode;
    project.base_layout_current = layout.base_layout_current;
    project.hCurrentId = layout.ids.horizontal;
    project.vCurrentId = layout.ids.vertical;

    // 4. Counter floors, 5. the across-scene layer.
    project.counter_floors = read_counter_floors(document);
    if (!document.across_scenes.empty())
        project.across_scene = KESMO_TRY(build_scene_entry(text, document.across_scenes.front(),
                                                           layout.ids, layout.responsive_mode));

    // 6. Scenes.
    std::set<std::int64_t> scene_ids;
    std::vector<SceneEntry> scenes;
    std::vector<Span> scene_name_spans;
    std::vector<PositionRecord> positions;
    std::vector<OpacityKey> opacity_keys;
    scenes.reserve(document.scenes.size());
    scene_name_spans.reserve(document.scenes.size());
    for (std::size_t i = 0; i < document.scenes.size(); ++i) {
        const StoredScene& scene = document.scenes[i];
        SceneIndex index = KESMO_TRY(index_scene(text, scene, trees, i, layout, &scene_ids));
        std::move(index.positions.begin(), index.positions.end(), std::back_inserter(positions));
        std::move(index.opacity_keys.begin(), index.opacity_keys.end(),
                  std::back_inserter(opacity_keys));
        scene_name_spans.push_back(scene.name);
        scenes.push_back(std::move(index.entry));
    }
    project.scenes = std::move(scenes);
    project.scene_name_spans = std::move(scene_name_spans);
    project.positions = std::move(positions);
    project.opacity_keys = std::move(opacity_keys);

    // 7. The rest of the record.
    if (!scene_ids.empty()) {
        std::int64_t largest = *scene_ids.rbegin();
        project.next_scene_id =
            largest == std::numeric_limits<std::int64_t>::max() ? largest : largest + 1;
    }
    project.doc_version = document.doc_version;
    project.auto_keyframe_mode = document.auto_keyframe_mode;
    project.auto_keyframe_range = document.auto_keyframe_range;
    project.text = std::move(text);
    if (auto spans = detail::find_document_spans(project.text.view(), document))
        detail::remember_document_spans(project.text, std::move(*spans));
    return project;
}

namespace {

std::atomic<bool> g_whole_reparse{false};

std::size_t moved(std::size_t at, std::ptrdiff_t by) {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + by);
}

Span shifted(Span span, std::ptrdiff_t by) {
    return Span{moved(span.start, by), moved(span.end, by)};
}

// The index records of `scenes`, in their order, with those of the scenes
// read again replaced and the spans of the others moved by what the splices
// before them changed. Records come in the order of their scenes; nothing
// when one names a scene that is not there.
template <class Record, class Shift>
std::optional<std::vector<Record>>
rebuilt_records(const std::vector<Record>& old, const std::vector<SceneEntry>& scenes,
                std::vector<std::optional<std::vector<Record>>>& reread,
                const std::vector<std::ptrdiff_t>& shift_of, Shift&& shift) {
    std::vector<Record> records;
    records.reserve(old.size());
    std::size_t scene = 0;
    auto emit_reread_before = [&](std::size_t end) {
        for (; scene < end; ++scene)
            if (reread[scene])
                std::move(reread[scene]->begin(), reread[scene]->end(),
                          std::back_inserter(records));
    };
    for (const Record& record : old) {
        std::size_t at = scene;
        while (at < scenes.size() && scenes[at].id != record.scene_id)
            ++at;
        if (at == scenes.size())
            return std::nullopt;
        emit_reread_before(at);
        if (reread[at])
            continue;
        records.push_back(shift_of[at] == 0 ? record : shift(record, shift_of[at]));
    }
    emit_reread_before(scenes.size());
    return records;
}

// parse_manifest of `text` made from the scenes of `old` that the splices
// left alone; nothing where that cannot be done.
std::optional<Project> reread_changed_scenes(const ProjectState& old, const SharedText& base,
                                             std::string& text, std::span<const TextSplice> given) {
    if (!base.shares_with(old.text))
        return std::nullopt;
    // Indexes changed in place and not written yet belong to another text.
    auto current = detail::current_document_spans(old);
    if (!current || !*current)
        return std::nullopt;
    const std::shared_ptr<const detail::DocumentSpans> kept = std::move(*current);
    const std::vector<SceneEntry>& old_scenes = *old.scenes;
    const std::size_t count = old_scenes.size();

    // Each splice strictly inside one scene object, in text order.
    std::vector<TextSplice> splices(given.begin(), given.end());
    std::stable_sort(splices.begin(), splices.end(),
                     [](const TextSplice& a, const TextSplice& b) { return a.start < b.start; });
    std::vector<std::ptrdiff_t> change(count, 0);
    std::vector<bool> changed(count, false);
    std::size_t scene = 0;
    std::size_t previous_end = 0;
    std::ptrdiff_t total = 0;
    for (const TextSplice& splice : splices) {
        if (splice.start < previous_end || splice.end < splice.start)
            return std::nullopt;
        previous_end = splice.end;
        while (scene < count && kept->scene_spans[scene].object.end <= splice.start)
            ++scene;
        if (scene == count)
            return std::nullopt;
        const Span object = kept->scene_spans[scene].object;
        if (splice.start <= object.start || splice.end >= object.end)
            return std::nullopt;
        const std::ptrdiff_t by = static_cast<std::ptrdiff_t>(splice.text.size()) -
                                  static_cast<std::ptrdiff_t>(splice.end - splice.start);
        change[scene] += by;
        changed[scene] = true;
        total += by;
    }
    if (moved(old.text.size(), total) != text.size())
        return std::nullopt;
    std::vector<std::ptrdiff_t> shift_of(count, 0);
    for (std::size_t i = 1; i < count; ++i)
        shift_of[i] = shift_of[i - 1] + change[i - 1];

    CurrentLayout layout;
    layout.responsive_mode = old.responsive_mode;
    layout.base_layout_current = old.base_layout_current;
    layout.ids = LayoutPair{old.hCurrentId, old.vCurrentId};

    Project project;
    project.responsive_mode = old.responsive_mode;
    project.base_layout_current = old.base_layout_current;
    project.hCurrentId = old.hCurrentId;
    project.vCurrentId = old.vCurrentId;
    project.doc_version = old.doc_version;
    project.auto_keyframe_mode = old.auto_keyframe_mode;
    project.auto_keyframe_range = old.auto_keyframe_range;
    project.next_scene_id = old.next_scene_id;
    project.across_scene = old.across_scene;
    // The floors of the scenes left alone are those the old project keeps,
    // which hold the stored ones; what is carried over from it keeps its
    // maxima either way.
    project.counter_floors = old.counter_floors;

    detail::DocumentSpans spans = *kept;
    spans.document.end = moved(spans.document.end, total);
    spans.scenes.end = moved(spans.scenes.end, total);
    std::vector<SceneEntry> scenes = old_scenes;
    std::vector<Span> scene_name_spans = *old.scene_name_spans;
    std::vector<std::optional<std::vector<PositionRecord>>> positions(count);
    std::vector<std::optional<std::vector<OpacityKey>>> opacity_keys(count);
    for (std::size_t i = 0; i < count; ++i) {
        detail::SceneSpans& scene_spans = spans.scene_spans[i];
        if (!changed[i]) {
            if (shift_of[i] != 0) {
                scene_spans.object = shifted(scene_spans.object, shift_of[i]);
                scene_spans.name = shifted(scene_spans.name, shift_of[i]);
                if (scene_spans.children.size() != 0)
                    scene_spans.children = shifted(scene_spans.children, shift_of[i]);
                if (scene_spans.timelines)
                    scene_spans.timelines = shifted(*scene_spans.timelines, shift_of[i]);
                scene_name_spans[i] = shifted(scene_name_spans[i], shift_of[i]);
            }
            continue;
        }
        const Span object = shifted(scene_spans.object, shift_of[i]);
        const Span range{object.start, moved(object.end, change[i])};
        // The scene is read on its own, where the whole parse reads it inside
        // the manifest, the document and `scenes`: its nesting counts those.
        if (!json::check_nesting(range.of(text), 3))
            return std::nullopt;
        json::Cursor cursor(text, range);
        SceneTrees trees;
        auto stored = detail::read_stored_scene(cursor, trees, i);
        if (!stored || !cursor.finish() || stored->id != old_scenes[i].id)
            return std::nullopt;
        auto index = index_scene(text, *stored, trees, i, layout, nullptr);
        auto found = detail::find_scene_spans(text, range.start, *stored);
        if (!index || !found || found->object != range)
            return std::nullopt;
        scene_spans = *found;
        if (stored->next_child_id)
            project.counter_floors.insert_or_assign(CounterKey{CounterKind::Scene, stored->id},
                                                    *stored->next_child_id);
        scene_name_spans[i] = stored->name;
        scenes[i] = std::move(index->entry);
        positions[i] = std::move(index->positions);
        opacity_keys[i] = std::move(index->opacity_keys);
    }

    auto moved_numbers = [](const std::vector<NumberSpan>& numbers, std::ptrdiff_t by) {
        std::vector<NumberSpan> moved = numbers;
        for (NumberSpan& number : moved)
            number.span = shifted(number.span, by);
        return moved;
    };
    auto new_positions = rebuilt_records(*old.positions, old_scenes, positions, shift_of,
                                         [&](const PositionRecord& record, std::ptrdiff_t by) {
                                             PositionRecord moved = record;
                                             moved.x_spans = moved_numbers(*record.x_spans, by);
                                             moved.y_spans = moved_numbers(*record.y_spans, by);
                                             return moved;
                                         });
    auto new_keys = rebuilt_records(*old.opacity_keys, old_scenes, opacity_keys, shift_of,
                                    [](const OpacityKey& key, std::ptrdiff_t by) {
                                        OpacityKey moved = key;
                                        std::vector<Span> spans = *key.spans;
                                        for (Span& span : spans)
                                            span = shifted(span, by);
                                        moved.spans = std::move(spans);
                                        return moved;
                                    });
    if (!new_positions || !new_keys)
        return std::nullopt;
    project.scenes = std::move(scenes);
    project.scene_name_spans = std::move(scene_name_spans);
    project.positions = std::move(*new_positions);
    project.opacity_keys = std::move(*new_keys);
    project.text = std::move(text);
    // The splices were inside the changed scenes: the settings and the other
    // scenes are the bytes they were, so their trees read from the old text
    // serve the new one.
    std::map<detail::ReadTrees::Key, json::Value> carried;
    if (kept->trees)
        carried = kept->trees->copies([&](const detail::ReadTrees::Key& key) {
            return key.first == detail::ReadTrees::Part::Settings ||
                   (key.second < count && !changed[key.second]);
        });
    detail::remember_document_spans(project.text, std::move(spans), std::move(carried));
    return project;
}

} // namespace

Result<Project> reparse_manifest(const ProjectState& old, const SharedText& base, std::string text,
                                 std::span<const TextSplice> splices) {
    if (!g_whole_reparse.load(std::memory_order_relaxed))
        if (auto project = reread_changed_scenes(old, base, text, splices))
            return std::move(*project);
    return parse_manifest(std::move(text));
}

void detail::reparse_whole_manifests(bool whole) {
    g_whole_reparse.store(whole, std::memory_order_relaxed);
}

} // namespace kesmo::project

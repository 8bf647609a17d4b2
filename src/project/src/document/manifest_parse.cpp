#include <algorithm>
#include <iterator>
#include <limits>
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
    const detail::IndexOpacity index_opacity =
        layout.base_layout_current ? detail::IndexOpacity::Yes : detail::IndexOpacity::No;
    for (std::size_t i = 0; i < document.scenes.size(); ++i) {
        const StoredScene& scene = document.scenes[i];
        // Opacity keys and positions of the base layout can be rewritten in
        // place; positions of elements keyed on a position channel cannot.
        // What the pass did not read is read from the checked text.
        auto read_timelines = trees.take_timelines(i);
        detail::TimelineSummary timelines =
            read_timelines
                ? detail::summarize_timelines(text, *read_timelines, scene.id, index_opacity)
                : detail::summarize_timelines(text, scene.timelines, scene.id, index_opacity,
                                              json::TextCheck::Done);
        std::move(timelines.opacity_keys.begin(), timelines.opacity_keys.end(),
                  std::back_inserter(opacity_keys));

        auto read_elements = trees.take_elements(i);
        std::vector<detail::ElementNode> elements =
            read_elements
                ? std::move(*read_elements)
                : KESMO_TRY(detail::read_element_tree(text, scene.children, json::TextCheck::Done));
        std::vector<PositionRecord> records;
        detail::collect_positions(text, elements, scene.id, layout.ids, records);
        for (PositionRecord& record : records)
            if (!timelines.animated.contains(record.element_id))
                positions.push_back(std::move(record));

        if (!scene_ids.insert(scene.id).second)
            return fail("Duplicate scene ID");
        scene_name_spans.push_back(scene.name);
        scenes.push_back(KESMO_TRY(detail::build_scene_entry(
            text, scene, layout.ids, layout.responsive_mode, timelines, elements)));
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

} // namespace kesmo::project

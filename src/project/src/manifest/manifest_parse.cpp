/*
 * Turns manifest text into a Project whose names, positions and opacity values carry their places
 * in that text. parse_manifest limits the nesting, reads the typed views and settles the current
 * layout, which decides the entries the later steps look at. Each scene then gives its opacity
 * keys, the positions of elements that are not animated, its name and its entry. One stored number
 * may stand for several places, because other layouts can follow the base. All spans refer to the
 * one text, which is moved into the project at the very end.
 */
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <kesmo/project/manifest.hpp>

#include "manifest/raw_reading.hpp"

namespace kesmo::project {

using json::Cursor;
using json::Span;
using json::ViewFields;

namespace {

using detail::is_raw_number;
using detail::lenient_array;
using detail::lenient_object;
using detail::member_span;
using detail::raw_integer;

// Nesting is checked before anything is read, so that no reader below ever
// goes deeper than the limit. Brackets inside strings do not count.
Result<void> check_depth(std::string_view text) {
    // Counts open brackets in one pass without recursion, so deep input cannot exhaust the stack
    // here. It only limits depth and does not check that brackets match.
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // Skips the escaped character, so that an escaped quote does not end the string and
            // brackets after it are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            // A depth of exactly max_depth passes; one more fails.
            if (++depth > json::max_depth)
                return fail("recursion limit exceeded");
            break;
        case ']':
        case '}':
            // A stray closing bracket must not push the count below zero, or later nesting would
            // be counted too low.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------
// Element positions

// The element view: id, layouts and children of one element object.
struct ElementView {
    // `children` holds unparsed spans; collect_positions reads each child when it gets there.
    std::int64_t id = 0;
    std::vector<LayoutView> resp_props;
    std::vector<Span> children;
};

Result<ElementView> read_element(std::string_view text, Span raw) {
    Cursor cursor(text, raw);
    ElementView element;
    ViewFields fields{"id", "respProps", "children"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        // The case numbers are positions in the `fields` list, so the list and the cases must
        // change together.
        switch (KESMO_TRY(fields.see(c, key))) {
        case 0:
            element.id = KESMO_TRY(c.read_integer());
            return {};
        case 1:
            element.resp_props = KESMO_TRY(read_layout_list(c));
            return {};
        case 2:
            element.children = KESMO_TRY(detail::read_raw_list(c));
            return {};
        default:
            // An unlisted member still has to be consumed, or the cursor would stand on its value
            // when the next key is due.
            KESMO_TRY(c.skip_value());
            return {};
        }
    }));
    // Only the id is required; without layouts or children the lists stay empty.
    KESMO_TRY(fields.require(cursor, {"id"}));
    KESMO_TRY(cursor.finish());
    return element;
}

double number_or_zero(std::string_view text, Span span) {
    return is_raw_number(text, span) ? json::double_value(span.of(text)) : 0.0;
}

// Percent coordinates are stored as fractions.
double coordinate_factor(std::int32_t unit) {
    // An element at 25 percent is stored as 0.25, that is 25 times the factor 0.01.
    return unit == 1 ? 0.01 : 1.0;
}

// Records the position of each element that has plain coordinates in the current layout. Children
// go first, so their records precede their parent's, and they are visited even if the parent gives
// no record.
Result<void> collect_positions(std::string_view text, std::int64_t scene_id,
                               std::span<const Span> children, LayoutPair current,
                               std::vector<PositionRecord>& records) {
    for (Span raw : children) {
        ElementView element = KESMO_TRY(read_element(text, raw));
        KESMO_TRY(collect_positions(text, scene_id, element.children, current, records));

        // Only an entry for exactly the current layout counts; there is no fallback to the base
        // entry.
        auto entry = std::find_if(element.resp_props.begin(), element.resp_props.end(),
                                  [&](const LayoutView& layout) {
                                      return layout.h_layout_id == current.horizontal &&
                                             layout.v_layout_id == current.vertical;
                                  });
        if (entry == element.resp_props.end() || !entry->values.path)
            continue;
        const GeometryView& box = *entry->values.path;
        // One number has to serve as the position in plain units, so an element with another unit
        // or coordinate type on either axis is left out.
        if (box.unit_x != 0 || box.unit_y != 0 || box.coordinate_type != 0)
            continue;

        PositionRecord record;
        record.scene_id = scene_id;
        record.element_id = element.id;
        // Both fields start with the number as read, and text that is not a number gives 0.
        record.x = record.parsed_x = number_or_zero(text, box.l);
        record.y = record.parsed_y = number_or_zero(text, box.t);
        // The current layout's own place comes first in each list; places in other layouts follow
        // it.
        record.x_spans.push_back(NumberSpan{box.l, 1.0});
        record.y_spans.push_back(NumberSpan{box.t, 1.0});
        // Other layouts follow the base position unless they keep their own.
        if (current.is_base()) {
            // Slot 0 stands for x and slot 2 for y. If another layout lists only slot 0, it keeps
            // its own x, so just its `t` is added, to y_spans. When a layout other than the base
            // is current, no other place is added.
            for (const LayoutView& layout : element.resp_props) {
                if ((layout.h_layout_id == 0 && layout.v_layout_id == 0) || !layout.values.path)
                    continue;
                const GeometryView& other = *layout.values.path;
                if (!layout.values.inherits(0))
                    record.x_spans.push_back(NumberSpan{other.l, coordinate_factor(other.unit_x)});
                if (!layout.values.inherits(2))
                    record.y_spans.push_back(NumberSpan{other.t, coordinate_factor(other.unit_y)});
            }
        }
        records.push_back(std::move(record));
    }
    return {};
}

// ---------------------------------------------------------------------------
// Animated elements and opacity keys of one scene

constexpr std::int64_t opacity_track = 14;
constexpr std::int64_t number_key = 6;

// Types 0 to 3 and 6 count as position tracks. A track without keys does not move anything and so
// does not count.
bool is_position_track(const json::Value& track) {
    const json::Value* type = track.find("type");
    auto code = type ? type->as_integer() : std::nullopt;
    if (!code || !((*code >= 0 && *code <= 3) || *code == 6))
        return false;
    const json::Value* keys = track.find("keyValues");
    return keys && keys->is_array() && !keys->as_array().empty();
}

bool has_position_track(const json::Value* tracks) {
    return tracks && tracks->is_array() &&
           std::any_of(tracks->as_array().begin(), tracks->as_array().end(), is_position_track);
}

// Elements with keyframes on a position channel, in any timeline and layout:
// their positions cannot be rewritten in place.
std::set<std::int64_t> animated_elements(std::string_view text, std::optional<Span> timelines) {
    std::set<std::int64_t> animated;
    // Missing timelines give an empty set, and so does text that does not parse, which means no
    // element is held back.
    if (!timelines)
        return animated;
    auto tree = json::parse(timelines->of(text));
    if (!tree)
        return animated;
    static const json::Array none;
    // A missing member or one that is not an array reads as the shared empty array, so the nested
    // loops below need no checks. `none` is static, so the returned reference stays valid.
    auto elements_of = [](const json::Value* value) -> const json::Array& {
        return value && value->is_array() ? value->as_array() : none;
    };
    for (const json::Value& timeline : elements_of(tree->find("timelines"))) {
        for (const json::Value& layout : elements_of(timeline.find("respAnims"))) {
            for (const json::Value& animation : elements_of(layout.find("animations"))) {
                const json::Value* element_id = animation.find("element_id");
                auto id = element_id ? element_id->as_integer() : std::nullopt;
                if (!id)
                    continue;
                bool moves = has_position_track(animation.find("keyframes"));
                // Movement may come from a preset alone, so preset keyframes are checked as well
                // as the animation's own.
                for (const json::Value& preset : elements_of(animation.find("preset_anims")))
                    moves = moves || has_position_track(preset.find("keyframes"));
                if (moves)
                    animated.insert(*id);
            }
        }
    }
    return animated;
}

// The two stored numbers of a number key whose value before and at the key
// are equal: `value.val` and `valueMinus.val` (or `value_minus.val`).
struct KeySpans {
    Span value;
    Span minus;
    // The one value that both places hold.
    double number = 0;
};

// Accepts a key only if its time, type and both numbers are usable. `time` is written on success
// only, so the caller must test the result before using it.
std::optional<KeySpans> qualifying_key(std::string_view text, Span raw, std::uint32_t& time) {
    auto key = lenient_object(text, raw);
    if (!key)
        return std::nullopt;
    auto key_time = raw_integer(text, member_span(key, "time"));
    // The range check makes the cast below lossless: 4294967295 is accepted and 4294967296 is not.
    if (!key_time || *key_time < 0 || *key_time > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    // A missing type compares unequal to the constant, so such a key is refused as well.
    if (raw_integer(text, member_span(key, "type")) != number_key)
        return std::nullopt;
    auto value = member_span(lenient_object(text, member_span(key, "value")), "val");
    auto minus_member = member_span(key, "valueMinus");
    // The second spelling is looked up only if the first is absent.
    if (!minus_member)
        minus_member = member_span(key, "value_minus");
    auto minus = member_span(lenient_object(text, minus_member), "val");
    if (!value || !minus || !is_raw_number(text, value) || !is_raw_number(text, minus))
        return std::nullopt;
    double number = json::double_value(value->of(text));
    // Values are compared as numbers, so 1 and 1.0 are equal. A key that jumps from one value to
    // another is left out, as one number could not stand for both places.
    if (number != json::double_value(minus->of(text)))
        return std::nullopt;
    time = static_cast<std::uint32_t>(*key_time);
    return KeySpans{*value, *minus, number};
}

bool keeps_own_opacity(std::string_view text, const std::optional<json::RawObject>& animation) {
    auto inherit = lenient_array(text, member_span(animation, "inherit"));
    // Compares the raw text of each slot with the number of the opacity track. A missing `inherit`
    // list gives false.
    return std::any_of(inherit.begin(), inherit.end(),
                       [&](Span slot) { return slot.of(text) == "14"; });
}

// Collects the opacity keys of timeline 1 in two steps. Keys of the base layout become records at
// once, while those of other layouts wait in `pending`, since their entries may come before the
// base entry in the text.
void collect_opacity_keys(std::string_view text, std::int64_t scene_id, Span timelines_span,
                          std::vector<OpacityKey>& keys) {
    auto timelines = lenient_object(text, timelines_span);
    if (!timelines)
        return;
    // A current timeline other than 1 gives no keys, while a missing or unreadable one does not
    // stop the search.
    if (auto current = member_span(timelines, "current_timeline"))
        if (auto id = raw_integer(text, current); id && *id != 1)
            return;

    // `keys` already holds the keys of earlier scenes. The second step starts here so that an
    // equal element id in another scene cannot pick up this scene's spans.
    std::size_t first_new = keys.size();
    // Spans of equal keys in other layouts, by (element id, time).
    std::map<std::pair<std::int64_t, std::uint32_t>, std::vector<KeySpans>> pending;

    for (Span timeline_span : lenient_array(text, member_span(timelines, "timelines"))) {
        auto timeline = lenient_object(text, timeline_span);
        if (raw_integer(text, member_span(timeline, "id")) != 1)
            continue;
        for (Span layout_span : lenient_array(text, member_span(timeline, "respAnims"))) {
            auto layout = lenient_object(text, layout_span);
            // Both ids must be present and 0. An entry that lacks one is treated as another
            // layout.
            bool base = raw_integer(text, member_span(layout, "hLayoutId")) == 0 &&
                        raw_integer(text, member_span(layout, "vLayoutId")) == 0;
            for (Span animation_span : lenient_array(text, member_span(layout, "animations"))) {
                auto animation = lenient_object(text, animation_span);
                auto element_id = raw_integer(text, member_span(animation, "element_id"));
                // An animation in another layout that keeps its own opacity is passed over whole,
                // even where its values happen to equal the base's.
                if (!element_id || (!base && keeps_own_opacity(text, animation)))
                    continue;
                for (Span track_span : lenient_array(text, member_span(animation, "keyframes"))) {
                    auto track = lenient_object(text, track_span);
                    if (raw_integer(text, member_span(track, "type")) != opacity_track)
                        continue;
                    for (Span key_span : lenient_array(text, member_span(track, "keyValues"))) {
                        std::uint32_t time = 0;
                        auto key = qualifying_key(text, key_span, time);
                        if (!key)
                            continue;
                        if (!base) {
                            pending[{*element_id, time}].push_back(*key);
                            continue;
                        }
                        OpacityKey opacity;
                        // The key's own two places come first; matching places from other layouts
                        // are appended in the second step.
                        opacity.spans = {key->value, key->minus};
                        opacity.scene_id = scene_id;
                        opacity.element_id = *element_id;
                        opacity.time = time;
                        opacity.value = opacity.parsed_value = key->number;
                        keys.push_back(std::move(opacity));
                    }
                }
            }
        }
    }

    // A key of another layout follows the base key only while it holds the
    // same value; one with a value of its own must not be overwritten.
    for (std::size_t i = first_new; i < keys.size(); ++i) {
        auto others = pending.find({keys[i].element_id, keys[i].time});
        if (others == pending.end())
            continue;
        for (const KeySpans& other : others->second) {
            if (other.number != keys[i].parsed_value)
                continue;
            keys[i].spans.push_back(other.value);
            keys[i].spans.push_back(other.minus);
        }
        // Removing the entry stops a second base key with the same element and time from claiming
        // the same places.
        pending.erase(others);
    }
}

// ---------------------------------------------------------------------------
// Layout and counters

struct CurrentLayout {
    // The defaults describe the base layout, so current_layout can return them untouched.
    bool responsive_mode = false;
    bool base_layout_current = true;
    LayoutPair ids;
};

CurrentLayout current_layout(const json::Value& breakpoints) {
    CurrentLayout layout;
    const json::Value* mode = breakpoints.find("responsiveMode");
    layout.responsive_mode = mode && mode->is_true();
    // Outside responsive mode the stored ids are ignored, even if they name another layout.
    if (!layout.responsive_mode)
        return layout;
    auto id_of = [&](std::string_view key) -> std::optional<std::int64_t> {
        const json::Value* member = breakpoints.find(key);
        return member ? member->as_integer() : std::nullopt;
    };
    auto h = id_of("hCurrentId");
    auto v = id_of("vCurrentId");
    // One id other than 0 is enough, and the missing one becomes 0: a horizontal id of 3 with no
    // vertical id gives {3, 0}.
    if ((h && *h != 0) || (v && *v != 0)) {
        layout.ids = LayoutPair{h.value_or(0), v.value_or(0)};
        layout.base_layout_current = false;
    }
    return layout;
}

CounterFloors read_counter_floors(const DocumentView& document) {
    // A counter that is not stored gets no entry rather than a 0, so a lookup can tell the two
    // apart.
    CounterFloors floors;
    for (const StoredScene& scene : document.scenes)
        if (scene.next_child_id)
            floors.insert_or_assign(CounterKey{CounterKind::Scene, scene.id}, *scene.next_child_id);
    // Only the first across scene is used, as in parse_manifest, and its floor is filed under 0
    // instead of its own id.
    if (!document.across_scenes.empty() && document.across_scenes.front().next_child_id)
        floors.insert_or_assign(CounterKey{CounterKind::AcrossScene, 0},
                                *document.across_scenes.front().next_child_id);
    if (const json::Value* next = document.layout_breakpoints.find("nextId"))
        if (auto id = next->as_integer())
            floors.insert_or_assign(CounterKey{CounterKind::Breakpoints, 0}, *id);
    return floors;
}

} // namespace

// Includes animated elements; parse_manifest filters them out afterwards. The recursion goes as
// deep as the elements nest, so the depth of the text should have been checked before.
Result<std::vector<PositionRecord>> collect_position_records(std::string_view text,
                                                             std::int64_t scene_id,
                                                             std::span<const Span> children,
                                                             LayoutPair current_layout) {
    std::vector<PositionRecord> records;
    KESMO_TRY(collect_positions(text, scene_id, children, current_layout, records));
    return records;
}

// Takes the text by value because the project keeps it. The first failing step ends the parse, and
// no partly filled project is returned.
Result<Project> parse_manifest(std::string text) {
    // 1. Nesting, 2. the typed views.
    KESMO_TRY(check_depth(text));
    ManifestView manifest = KESMO_TRY(read_manifest_view(text));
    const DocumentView& document = manifest.document;

    Project project;
    // 3. Current layout.
    CurrentLayout layout = current_layout(document.layout_breakpoints);
    project.responsive_mode = layout.responsive_mode;
    project.base_layout_current = layout.base_layout_current;
    project.h_current_id = layout.ids.horizontal;
    project.v_current_id = layout.ids.vertical;

    // 4. Counter floors, 5. the across-scene layer.
    project.counter_floors = read_counter_floors(document);
    if (!document.across_scenes.empty())
        project.across_scene = KESMO_TRY(build_scene_entry(text, document.across_scenes.front(),
                                                           layout.ids, layout.responsive_mode));

    // 6. Scenes.
    std::set<std::int64_t> scene_ids;
    project.scenes.reserve(document.scenes.size());
    project.scene_name_spans.reserve(document.scenes.size());
    for (const StoredScene& scene : document.scenes) {
        // Opacity keys are collected only while the base layout is current, because the collector
        // builds its records from base entries.
        if (layout.base_layout_current && scene.timelines)
            collect_opacity_keys(text, scene.id, *scene.timelines, project.opacity_keys);

        std::vector<PositionRecord> records =
            KESMO_TRY(collect_position_records(text, scene.id, scene.children, layout.ids));
        // Finding animated elements parses the scene's timelines in full, so that is skipped when
        // there is no position to filter.
        if (!records.empty()) {
            std::set<std::int64_t> animated = animated_elements(text, scene.timelines);
            for (PositionRecord& record : records)
                if (!animated.contains(record.element_id))
                    project.positions.push_back(std::move(record));
        }

        // Positions and opacity keys refer to their scene by id, so a repeated id would make them
        // ambiguous.
        if (!scene_ids.insert(scene.id).second)
            return fail("Duplicate scene ID");
        // Name spans and scenes are added in pairs, so the same index in both lists means the same
        // scene.
        project.scene_name_spans.push_back(scene.name);
        project.scenes.push_back(
            KESMO_TRY(build_scene_entry(text, scene, layout.ids, layout.responsive_mode)));
    }

    // 7. The rest of the record.
    if (!scene_ids.empty()) {
        // The set is ordered, so its last id is the largest: scenes 2, 9 and 5 give 10. At the
        // largest possible integer the id stays as it is, since adding 1 would overflow. Without
        // scenes the project's default stands.
        std::int64_t largest = *scene_ids.rbegin();
        project.next_scene_id =
            largest == std::numeric_limits<std::int64_t>::max() ? largest : largest + 1;
    }
    project.doc_version = document.doc_version;
    project.auto_keyframe_mode = document.auto_keyframe_mode;
    project.auto_keyframe_range = document.auto_keyframe_range;
    // Moved last, because the steps above still read `text`. The stored spans are offsets into
    // this exact text, so they hold only while it is unchanged.
    project.text = std::move(text);
    return project;
}

} // namespace kesmo::project

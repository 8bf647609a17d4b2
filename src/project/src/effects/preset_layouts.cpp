// Carrying one preset change through every layout of its target.
//
// Each layout of an element keeps its own copy of a preset. A change made
// in the base layout reaches every layout that does not override the
// preset; a change made in a breakpoint layout stays there (names and
// counts apart, which every layout shares) and the layout then lists the
// preset id in its `inherit`.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/effect_listings.hpp>
#include <kesmo/project/effects/effect_options.hpp>
#include <kesmo/project/effects/preset_keys.hpp>
#include <kesmo/project/effects/preset_records.hpp>
#include <kesmo/project/model/animation/animation_overrides.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/channel_record.hpp>
#include <kesmo/project/model/animation/key_units.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/animation/preset_lookups.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>
#include <kesmo/project/records/saturating.hpp>
#include <kesmo/text/unicode.hpp>

#include "preset_targets.hpp"

namespace kesmo::project::effects {
namespace {

constexpr std::int64_t last_preset_id = 2147483646;
// A preset has to end before this time; one that ends exactly on it is refused.
constexpr std::int64_t timeline_time_limit = 1000000000;

// A change to one of these in a breakpoint layout makes that layout define the preset itself. The
// row and list position are left out, so moving a preset there does not cut it off from later
// changes in the base layout.
constexpr std::string_view timing_keys[] = {"auto_morph", "auto_orient", "duration_ms",
                                            "easing",     "options",     "start_time_ms"};

bool is_new_preset(PresetWrite kind) {
    return kind == PresetWrite::Add || kind == PresetWrite::Paste;
}

// Lengths of the box, its crop, corners and clip shapes: the channels an
// effect from the dialog is fitted to the element on.
bool is_length_channel(std::int64_t code) {
    return (code >= 0 && code <= 5) || (code >= 30 && code <= 33) || (code >= 35 && code <= 38) ||
           (code >= 63 && code <= 69);
}

// Takes the larger of the highest used id plus one and the stored counter. With 7 in use and a
// counter of 12 the new id is 12, so ids freed by a removal are not handed out again while the
// counter stands.
Result<std::int64_t> new_preset_id(const json::Value& timeline) {
    const json::Value* layouts = timeline.find("respAnims");
    std::int64_t id = first_preset_id;
    // The highest id comes from the document and may be anything. The saturating sum keeps an
    // extreme one above the limit, where the check below refuses it.
    if (layouts != nullptr)
        if (std::optional<std::int64_t> highest = highest_effect_id(*layouts))
            id = saturating::add(*highest, 1);
    id = std::max(id, json::integer_at(timeline, "next_preset_id").value_or(first_preset_id));
    if (id > last_preset_id)
        return fail("No remaining preset IDs");
    return id;
}

// Tries the plain name first and then numbers it: if "Fade" and "Fade_1" are taken, the result is
// "Fade_2".
std::string unique_preset_name(const json::Value& presets, const std::string& name) {
    std::string candidate = name;
    for (std::uint64_t counter = 1; has_effect_name(presets, candidate); ++counter)
        candidate = name + "_" + std::to_string(counter);
    return candidate;
}

PixelSize stage_size(const json::Value& document) {
    return {json::number_at(&document, "width").value_or(0),
            json::number_at(&document, "height").value_or(0)};
}

// An element without text counts zero letters and words, so the record still gets both counts.
TextUnits text_counts(const json::Value& values) {
    const json::Value* html = json::member_at(json::member_at(&values, "text"), "html");
    return html != nullptr && html->is_string() ? count_text_units(html->as_string()) : TextUnits{};
}

// The size percentages of the target refer to in a layout: its parent
// group's, or the stage's.
class ReferenceSize {
public:
    // The request is kept by reference and has to outlive this object.
    ReferenceSize(const PresetWriteRequest& request, bool of_stage)
        : m_request(request), m_stage(stage_size(request.document)), m_of_stage(of_stage) {}

    // The group's sizes are worked out on first use and kept, since every fitted track in every
    // layout may ask for them. An element without a parent group is therefore an error once a size
    // is needed, not before.
    Result<PixelSize> in(LayoutPair layout) {
        if (m_of_stage || m_request.target.is_scene())
            return m_stage;
        if (!m_sizes) {
            const PresetTarget& target = m_request.target;
            std::optional<std::int64_t> group =
                find_parent_group(*target.container, target.element_id);
            if (!group)
                return fail("Missing parent");
            m_sizes = KESMO_TRY(element_rect_in_container(*target.container, *group, m_stage));
        }
        auto found = m_sizes->find(layout);
        // A layout in which the group has no size of its own falls back to the stage.
        return found != m_sizes->end() ? found->second : m_stage;
    }

private:
    const PresetWriteRequest& m_request;
    PixelSize m_stage;
    bool m_of_stage;
    std::optional<ContainerSizes> m_sizes;
};

// Converts the tracks that `fit` picks into the units the element animates
// their channels in, in this layout.
template <class Fit>
Result<void> fit_tracks(json::Value& tracks, const json::Value& element, const json::Value& values,
                        LayoutPair layout, ReferenceSize& reference, Fit&& fit) {
    if (!tracks.is_array())
        return {};
    for (json::Value& track : tracks.as_array()) {
        // The type is read before the filter is asked, so a track without one fails the call even
        // if it would not have been picked.
        const std::int64_t code = KESMO_TRY(json::integer_at_key(track, "type"));
        if (!fit(code))
            continue;
        // A channel that has no unit on this element keeps its values as they are.
        std::optional<std::string_view> unit = channel_unit(code, element, &values);
        if (!unit)
            continue;
        KESMO_TRY(convert_key_units(track, code, *unit, KESMO_TRY(reference.in(layout)), values));
    }
    return {};
}

// A track keeps one segment per pair of neighbouring keys.
void drop_extra_segments(json::Value& track) {
    json::Array* segments = json::array_at(&track, "keyframeSegments");
    if (segments == nullptr)
        return;
    const std::size_t keys = json::array_at_key(&track, "keyValues").size();
    // Four keys leave room for three segments. The case of no keys is separate because 0 - 1 would
    // wrap to a huge unsigned number and keep every segment.
    const std::size_t wanted = keys > 0 ? keys - 1 : 0;
    if (segments->size() > wanted)
        segments->resize(wanted);
}

// The record an add writes into a layout, before its change keys.
Result<json::Value> preset_from_effect(const PresetWriteRequest& request, const json::Value& effect,
                                       std::int64_t id, const json::Value& working,
                                       const json::Value& values, LayoutPair layout,
                                       ReferenceSize& reference) {
    // The tracks are a copy of the effect's: they are fitted to one layout below, while the effect
    // serves the next layouts too.
    json::Value tracks = member_or_null(&effect, "anims");
    if (tracks.is_array())
        for (json::Value& track : tracks.as_array()) {
            if (request.editor)
                KESMO_TRY(json::integer_at_key(track, "type"));
            drop_extra_segments(track);
        }
    // Fitting is done for editor requests alone, and after the types were checked; other requests
    // store the effect's tracks in their own units.
    if (request.editor)
        KESMO_TRY(fit_tracks(tracks, *request.target.record, values, layout, reference,
                             is_length_channel));

    const json::Value* name = effect.find("name");
    const TextUnits counts = text_counts(values);
    json::Object record;
    record.set("auto_morph", member_or_null(&effect, "autoMorph"));
    record.set("auto_orient", member_or_null(&effect, "autoOrient"));
    record.set("effectBitmap", member_or_null(&effect, "bitmap"));
    record.set("effectId", json::Value::integer(id));
    // A provisional row; place_record chooses the real one when the record goes into the list.
    record.set("effectLayer", json::Value::integer(0));
    // The name is made unique within this layout's list, so one preset can carry different numbers
    // in layouts whose lists differ.
    record.set("effectName",
               unique_preset_name(working, name && name->is_string() ? name->as_string() : ""));
    record.set("effectOptions", member_or_null(&effect, "opts"));
    record.set("effectOrg", member_or_null(&effect, "effectOrg"));
    record.set("element_id", request.target.id_value);
    record.set("inherit", json::Array{});
    record.set("keyframes", std::move(tracks));
    record.set("letterCount", json::Value::integer(static_cast<std::int64_t>(counts.letters)));
    record.set("preset_anims", json::Array{});
    record.set("wordCount", json::Value::integer(static_cast<std::int64_t>(counts.words)));
    return json::Value(std::move(record));
}

// The record a paste writes into a layout, before its change keys. Nothing
// when the layout is skipped.
Result<std::optional<json::Value>> preset_from_paste(const PresetWriteRequest& request,
                                                     std::int64_t id, const json::Value& working,
                                                     const json::Value& values, LayoutPair layout,
                                                     ReferenceSize& reference) {
    const json::Value* pasted = request.arguments.find("preset");
    static const json::Value none;
    // A request without a preset leaves a null record, which has no "effectName" to read. The call
    // ends there, before members are set on something that is not an object.
    json::Value record = pasted != nullptr ? *pasted : none;
    const std::string name = KESMO_TRY(json::string_at_key(record, "effectName"));
    const TextUnits counts = text_counts(values);
    record.as_object().set("effectId", json::Value::integer(id));
    record.as_object().set("effectName", unique_preset_name(working, name));
    record.as_object().set("element_id", request.target.id_value);
    record.as_object().set("letterCount",
                           json::Value::integer(static_cast<std::int64_t>(counts.letters)));
    record.as_object().set("wordCount",
                           json::Value::integer(static_cast<std::int64_t>(counts.words)));

    json::Value* tracks = record.find("keyframes");
    if (tracks == nullptr || !tracks->is_array())
        return fail("Invalid preset channels");
    for (const json::Value& track : tracks->as_array())
        KESMO_TRY(json::integer_at_key(track, "type"));
    const json::Value& element = *request.target.record;
    // The current layout has to be able to show the paste, so there the mismatch is an error. In
    // another layout it merely means that the preset is left out, which the empty result tells the
    // caller.
    if (request.target.is_scene() && !tracks_apply_in_layouts(element, values, values, *tracks)) {
        if (layout == request.current)
            return fail("The effect's properties do not apply to this scene");
        return std::optional<json::Value>();
    }
    KESMO_TRY(
        fit_tracks(*tracks, element, values, layout, reference, [](std::int64_t) { return true; }));
    return std::optional<json::Value>(std::move(record));
}

// Takes the name as given: surrounding spaces count when testing for an empty name but stay in the
// stored one, and no number is added if another preset has the name. For a new preset this
// replaces the unique name made earlier.
Result<void> apply_naming_keys(json::Value& record, const json::Value& changes) {
    json::Object& members = record.as_object();
    if (const json::Value* name = changes.find("name")) {
        if (!name->is_string() || text::trim_white_space(name->as_string()).empty())
            return fail("Invalid effect property");
        members.set("effectName", *name);
    }
    for (auto [key, stored] :
         {std::pair{"word_count", "wordCount"}, std::pair{"letter_count", "letterCount"}}) {
        const json::Value* count = changes.find(key);
        if (count == nullptr)
            continue;
        // Counts must be whole numbers of at least 0, and they are stored under a different
        // spelling than the one the request uses.
        std::optional<std::int64_t> value = count->as_integer();
        if (!value || *value < 0)
            return fail("Invalid effect property");
        members.set(stored, *count);
    }
    return {};
}

void set_every_easing(json::Value& record, std::int64_t code) {
    json::Value* tracks = record.find("keyframes");
    if (tracks == nullptr || !tracks->is_array())
        return;
    for (json::Value& track : tracks->as_array())
        if (json::Array* segments = json::array_at(&track, "keyframeSegments"))
            for (json::Value& segment : *segments)
                if (segment.is_object())
                    segment.as_object().set("easingCurve", json::Value::integer(code));
}

// Applies the change keys a layout takes to the record and puts it into the
// working list. Gives the position it went to.
Result<std::size_t> place_record(const PresetWriteRequest& request, json::Value& record,
                                 const json::Value& changes, json::Value& animation,
                                 json::Value& working, const json::Value& values,
                                 std::size_t old_position) {
    // The span is noted before anything changes. If a request gives the start or the duration
    // alone, the other is taken from here, so a new duration leaves the start where it was.
    const PresetTimeSpan noted = preset_time_span(record);

    KESMO_TRY(apply_naming_keys(record, changes));
    for (std::string_view key : {"auto_orient", "auto_morph"})
        if (const json::Value* value = changes.find(key))
            record.as_object().set(key, *value);

    if (const json::Value* options = changes.find("options"))
        KESMO_TRY(apply_effect_options(json::entry_at_key(record, "effectOptions"), *options));

    // An element that cannot run an effect over its text runs it whole.
    if (request.editor && request.kind == PresetWrite::Add &&
        !supports_text_effects(*request.target.record, values,
                               member_or_null(&record, "keyframes"))) {
        // This comes after the requested options and overrides them: a text animation asked for in
        // the same request does not stay on an element that cannot run it.
        json::Object& options = json::object_member(record, "effectOptions");
        options.set("animObject", true);
        options.set("textAnim", json::Value::integer(0));
    }

    const bool moves = changes.find("start_time_ms") != nullptr;
    if (moves || changes.find("duration_ms") != nullptr) {
        // A span read from the record may begin before 0. Such a start is raised to 0 below, since
        // the cast to unsigned would turn it into an enormous time.
        const std::int64_t start =
            moves ? KESMO_TRY(json::time_ms_at_key(changes, "start_time_ms")) : noted.start;
        const std::int64_t duration = changes.find("duration_ms") != nullptr
                                          ? KESMO_TRY(json::time_ms_at_key(changes, "duration_ms"))
                                          : noted.duration;
        KESMO_TRY(retime_preset_keys(
            record, static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0)), duration));
    }

    // One code goes to all segments of all tracks. An easing that is not a string is ignored,
    // while an unknown name is an error.
    if (const json::Value* easing = changes.find("easing"); easing && easing->is_string())
        set_every_easing(record, KESMO_TRY(easing_code_from_name(easing->as_string())));

    // Measured again because retiming may have moved the keys; the limit, the search for a row and
    // the overlap check all need the new times.
    const PresetTimeSpan span = preset_time_span(record);
    if (span.end >= timeline_time_limit)
        return fail("The effect exceeds the maximum timeline duration");

    // The row: the one asked for, else a free one for a new preset (or a new
    // row past every used one), else the row it had.
    const std::optional<std::int64_t> asked_row = json::integer_at(changes, "layer_id");
    std::int64_t row = 0;
    if (asked_row) {
        row = *asked_row;
    } else if (is_new_preset(request.kind)) {
        if (std::optional<std::int64_t> free = free_effect_row(working, span.start, span.end)) {
            row = *free;
        } else {
            // Rows read from the document may be anything: the next ones
            // saturate instead of overflowing.
            const std::optional<std::int64_t> used = max_effect_layer(working.as_array());
            // The new row lies past both the stored counter and the highest used row. With rows up
            // to 3 in use and a counter of 2, the row is 4 and the counter becomes 5.
            row = std::max(json::integer_at(animation, "next_layer_id").value_or(0),
                           used ? saturating::add(*used, 1) : 0);
            animation.as_object().set("next_layer_id",
                                      json::Value::integer(saturating::add(row, 1)));
        }
    } else {
        // An update without a requested row stays in its own, and the check below still applies,
        // since new times may run into a neighbour.
        row = KESMO_TRY(json::integer_at_key(record, "effectLayer"));
    }
    // The record is not in the working list at this point, so it cannot collide with itself. A
    // requested row that is occupied is an error; no other row is tried.
    if (row < 0 || row_overlaps(working, row, span.start, span.end))
        return fail("Effect overlaps another preset in this row");
    record.as_object().set("effectLayer", json::Value::integer(row));

    // Used when neither an index nor a new row or start is given. For an update it is where the
    // record was taken out, so putting it back there leaves the order unchanged.
    std::size_t position = old_position;
    const json::Array& list = working.as_array();
    const std::optional<std::int64_t> index = json::integer_at(changes, "index");
    if (index && *index >= 0) {
        // The index counts positions in the list without this preset, and the list's size is
        // allowed and appends. A negative index is treated as if none had been given.
        if (static_cast<std::uint64_t>(*index) > list.size())
            return fail("Invalid preset index");
        position = static_cast<std::size_t>(*index);
    } else if (is_new_preset(request.kind) || changes.find("layer_id") != nullptr || moves) {
        position = std::min(preset_insert_index(working, row, span.start), list.size());
    }
    working.as_array().insert(working.as_array().begin() + static_cast<std::ptrdiff_t>(position),
                              record);
    return position;
}

// Scenes and elements keep their animations in different places of a layout, and this choice is
// made here alone. For an element the lookup also needs its media playback.
Result<json::Value*> target_animation(const PresetWriteRequest& request, LayoutPair layout) {
    if (request.target.is_scene())
        return scene_animation_entry(request.timeline, layout.horizontal, layout.vertical,
                                     request.target.id_value);
    return layout_animations(request.timeline, layout.horizontal, layout.vertical,
                             request.target.id_value, media_playback_of(*request.target.record));
}

} // namespace

// Carries out one add, paste, update or removal in each layout it reaches. A layout's preset list
// is edited as a copy and stored once that layout's steps have succeeded. The result is filled
// from the current layout alone.
Result<void> write_preset_in_layouts(const PresetWriteRequest& request, json::Object& result) {
    const PresetWrite kind = request.kind;
    const json::Value& element = *request.target.record;
    const LayoutPair current = request.current;

    // Preparation: the id, the change keys and, for an add, the effect.
    const std::int64_t id =
        is_new_preset(kind) ? KESMO_TRY(new_preset_id(request.timeline)) : request.preset_id;
    // Static because `changes` is a reference that may refer to it until the call ends. An update
    // has its keys in a nested "changes" object, whereas the other kinds put them directly among
    // the arguments.
    static const json::Value no_changes = json::Object{};
    const json::Value* changes_member = request.arguments.find("changes");
    const json::Value& changes =
        kind == PresetWrite::Update
            ? (changes_member != nullptr && changes_member->is_object() ? *changes_member
                                                                        : no_changes)
            : request.arguments;
    // Names and counts travel to every layout, placement to layouts that
    // override the preset, timing and options only where nothing overrides.
    const json::Value naming = pick_changes(changes, {"letter_count", "name", "word_count"});
    const json::Value placement =
        pick_changes(changes, {"index", "layer_id", "letter_count", "name", "word_count"});
    // Presence is what counts: a key given with its old value, or with null, still marks the
    // change as one of timing or options.
    const bool times_or_options = std::any_of(std::begin(timing_keys), std::end(timing_keys),
                                              [&](auto key) { return changes.find(key); });

    const json::Value& current_values = element_layout_values(element, current);
    const json::Value* effect = nullptr;
    if (kind == PresetWrite::Add) {
        const std::string effect_id =
            KESMO_TRY(json::string_at_key(request.arguments, "effect_id"));
        effect =
            KESMO_TRY(find_preset_effect(request.effects, effect_id,
                                         request.editor ? EffectIds::Editor : EffectIds::Labels))
                ->effect;
        const json::Value& tracks = member_or_null(effect, "anims");
        // Checked against the current layout before anything is written. Editor requests also
        // refuse a locked target; other requests insist on at least one track.
        const bool applies = request.editor ? !request.target.is_locked() &&
                                                  tracks_apply_in_layouts(element, current_values,
                                                                          current_values, tracks)
                                            : tracks.is_array() && !tracks.as_array().empty() &&
                                                  tracks_apply(element, current_values, tracks);
        if (!applies)
            return fail("The effect's properties do not apply to this element");
    }
    // Noted before the loop, because the writes may move the end of the content. The refresh at
    // the end needs the old end to tell a duration that followed the content from one set by hand.
    const std::int64_t content_end =
        timeline_content_end(request.timeline, current, request.first_timeline);
    const bool responsive = is_responsive_mode(request.document.find("layoutBreakpoints"));
    ReferenceSize reference(request, kind == PresetWrite::Add && !request.editor);

    for (const LayoutPair layout : element_layout_props(element)) {
        const bool is_current = layout == current;
        // 1. Editing in a breakpoint layout: the others take names and counts
        // (a paste reaches every layout).
        if (!LayoutReach::from_current(current).reaches(layout) && kind != PresetWrite::Paste) {
            // Any step of this search may find nothing. The layout is then passed over, so an
            // update does not create a preset where there was none.
            if (kind == PresetWrite::Update && !naming.as_object().empty())
                if (json::Value* entry =
                        find_layout_anims(request.timeline.find("respAnims"), layout))
                    if (json::Value* animation = target_animation_entry(
                            *entry, request.target.layer, request.target.id_value))
                        if (json::Value* presets = animation->find("preset_anims"))
                            if (json::Value* preset = find_effect_id(*presets, id))
                                KESMO_TRY(apply_naming_keys(*preset, naming));
            continue;
        }
        const json::Value& values = element_layout_values(element, layout);
        // 2. The dialog leaves out layouts where the effect would mean
        // something else.
        if (request.editor && kind == PresetWrite::Add &&
            tracks_differ_in_layouts(element, current_values, values, *effect))
            continue;
        json::Value& animation = *KESMO_TRY(target_animation(request, layout));

        // 4. A layout overriding the preset keeps it, but for placement.
        const json::Value* applied = &changes;
        // The current layout takes the full set of changes even if it lists the preset as its own,
        // since that is the layout being edited.
        if (!is_current) {
            bool overrides = false;
            for (const json::Value& item : json::array_at_key(&animation, "inherit"))
                overrides = overrides || item.as_integer() == id;
            if (overrides) {
                // An overriding layout is left alone by the other kinds, so removing a preset in
                // the base layout leaves it in a layout that defines it itself.
                if (kind != PresetWrite::Update)
                    continue;
                applied = &placement;
            }
        }

        // 5, 6. The record to write, taken from the working list for an
        // update or removal.
        const json::Value* stored = animation.find("preset_anims");
        // Kept untouched beside the working copy, so the two can be compared when the result is
        // reported.
        const json::Value original =
            stored != nullptr && stored->is_array() ? *stored : json::Value(json::Array{});
        json::Value working = original;
        const EffectPosition position = find_by_effect_id(working.as_array(), id);
        json::Value record;
        if (kind == PresetWrite::Add) {
            record = KESMO_TRY(
                preset_from_effect(request, *effect, id, working, values, layout, reference));
        } else if (kind == PresetWrite::Paste) {
            std::optional<json::Value> pasted =
                KESMO_TRY(preset_from_paste(request, id, working, values, layout, reference));
            if (!pasted)
                continue;
            record = std::move(*pasted);
        } else {
            // A layout without the preset has nothing to update or remove. If it is the current
            // one, the result gets no members from it.
            if (!position.found)
                continue;
            // The record leaves the list for both kinds. An update puts it back through
            // place_record, perhaps elsewhere, while a removal simply does not.
            record = std::move(working.as_array()[position.index]);
            working.as_array().erase(working.as_array().begin() +
                                     static_cast<std::ptrdiff_t>(position.index));
        }

        if (kind == PresetWrite::Remove) {
            // 9. Keeping the keys makes them the element's own.
            const json::Value* keep = request.arguments.find("keep_as_keyframes");
            // The keys are merged into the element's tracks before the shortened list is stored,
            // so if the merge fails this layout still lists the preset. The channels are marked as
            // the layout's own in breakpoint layouts of a responsive document.
            if (keep != nullptr && keep->is_true())
                KESMO_TRY(apply_preset_keys(animation, record, element, layout,
                                            responsive && !layout.is_base() ? MarkInherited::Yes
                                                                            : MarkInherited::No));
        } else {
            // 10. The change keys, the row and the place in the list.
            const std::size_t at = KESMO_TRY(place_record(request, record, *applied, animation,
                                                          working, values, position.index));
            if (is_current) {
                // The view is built from the list entry after insertion, so it shows the final
                // row, times and position.
                const json::Value view = preset_animation_record(working.as_array()[at], at);
                for (const auto& [key, value] : view.as_object())
                    result.set(key, value);
            }
        }
        // 11. What the current layout reports of an update or removal.
        if (is_current && !is_new_preset(kind)) {
            // Both lists still exist here; the working one is moved away just below. An update
            // that ends in the same list reports false, a removal of a preset that was found
            // reports true.
            result.set("changed", working != original);
            result.set("preset_id", json::Value::integer(id));
        }
        animation.as_object().set("preset_anims", std::move(working));
        // 13. The breakpoint layout now defines the preset itself.
        if (!current.is_base() && is_current && (kind != PresetWrite::Update || times_or_options))
            KESMO_TRY(add_inherit_slot(animation, id, "Invalid inherited properties"));
    }

    // Stored once after the loop, because all layouts share the id. The limit on ids keeps the sum
    // far from overflowing.
    if (is_new_preset(kind))
        request.timeline.as_object().set("next_preset_id", json::Value::integer(id + 1));
    // A duration set by hand past the content stays.
    refresh_timeline_duration(request.timeline, content_end, current, request.first_timeline);
    return {};
}

} // namespace kesmo::project::effects

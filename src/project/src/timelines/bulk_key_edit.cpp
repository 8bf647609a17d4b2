/*
 * Applies one command to a selection of timeline keys. bulk_key_edit resolves scene, timeline and
 * layout, checks the selection and then dispatches. Moving, scaling, aligning and deleting each
 * turn the selection into an ordered list of steps, which run_steps carries out one by one through
 * keyframe_step. ContentEnd follows the end of the content between steps so that the duration can
 * keep up. Nothing here undoes earlier steps when a later one fails, so the document may be partly
 * edited after an error.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/keyframes/keyframe_operation.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/timelines/bulk_key_edit.hpp>
#include <kesmo/project/timelines/key_clipboard.hpp>
#include <kesmo/project/timelines/key_segments.hpp>

namespace kesmo::project {

namespace {

// A "scene" key must name the scene itself and has no lock check. An "across" key is searched in
// the first acrossScenes container, any other key in the scene's own tree.
Result<void> check_owner(const json::Value& document, const json::Value& scene,
                         std::int64_t scene_id, const TimelineKeyRef& ref) {
    if (ref.layer == "scene") {
        if (ref.element_id != scene_id)
            return fail("A selected element no longer exists");
        return {};
    }
    if (ref.layer == "across") {
        const json::Array& across = json::array_at_key(&document, "acrossScenes");
        if (across.empty())
            return fail("A selected element no longer exists");
        return check_key_element(across.front(), ref.element_id);
    }
    return check_key_element(scene, ref.element_id);
}

// Input that isn't an array reads as empty, and an empty selection fails like a repeated key.
// Later code relies on both: scale_keys takes the front and back key, and a repeated key would
// give two steps for one key.
Result<std::vector<TimelineKeyRef>> read_selection(const json::Value& list) {
    std::vector<TimelineKeyRef> keys;
    static const json::Array none;
    for (const json::Value& item : list.is_array() ? list.as_array() : none)
        keys.push_back(KESMO_TRY(read_key_ref(item)));
    // Sorting puts equal keys side by side for the duplicate check. It works on a copy so that the
    // caller gets the keys in the order they were selected.
    std::vector<TimelineKeyRef> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    if (keys.empty() || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return fail("Select distinct timeline keys");
    return keys;
}

// Scans all keys rather than trusting their order: times 0, 1200 and 400 give 1200. Without a
// track, or without an integer time in it, there is no latest key.
std::optional<std::int64_t> latest_key(const json::Value* track) {
    std::optional<std::int64_t> latest;
    for (const json::Value& key : json::array_at_key(track, "keyValues"))
        if (std::optional<std::int64_t> time = json::integer_at(key, "time"))
            latest = std::max(latest.value_or(*time), *time);
    return latest;
}

// The timeline's content end while only the selected channels' keys
// change: everything else is measured once, and each step re-reads only the
// track it edited. A key step then costs the same in a large timeline as in
// a small one.
class ContentEnd {
public:
    ContentEnd(json::Value& timeline, LayoutPair layout, bool first_timeline,
               std::span<const TimelineKeyRef> keys)
        : m_timeline(timeline), m_layout(layout) {
        // Clearing the time makes the ref name a channel, so selected keys at 100 and 300 on one
        // property share a single map entry.
        for (const TimelineKeyRef& key : keys) {
            TimelineKeyRef channel = key;
            channel.time_ms = 0;
            m_latest.emplace(channel, std::nullopt);
        }
        // Measure the rest with the selected tracks' keys set aside.
        std::vector<std::pair<json::Value*, json::Value>> aside;
        // Moves the keys out of each selected track and leaves an empty array in their place. The
        // timeline is changed for the length of the measurement, which is why the constructor
        // needs it mutable.
        for (auto& [channel, latest] : m_latest) {
            json::Value* track = find(channel);
            latest = latest_key(track);
            if (json::Value* keys_member = json::member_at(track, "keyValues")) {
                aside.emplace_back(keys_member, std::move(*keys_member));
                *keys_member = json::Array{};
            }
        }
        // Holds the end of everything but the selected channels' keys. Measured with those keys in
        // place, the end could never shrink when they move earlier or go away.
        m_rest = timeline_content_end(timeline, layout, first_timeline);
        for (auto& [member, keys_value] : aside)
            *member = std::move(keys_value);
    }

    // Combines the fixed part with the latest key of each channel: a rest of 2000 with channels
    // ending at 1500 and 3200 gives 3200. Channels without keys don't count.
    [[nodiscard]] std::int64_t now() const {
        std::int64_t end = m_rest;
        for (const auto& [channel, latest] : m_latest)
            if (latest)
                end = std::max(end, *latest);
        return end;
    }

    // Must follow each edit of a channel, or now() keeps answering with the old time. The track is
    // looked up afresh, so one that has appeared or gone since is handled too.
    void refresh(const TimelineKeyRef& key) {
        TimelineKeyRef channel = key;
        channel.time_ms = 0;
        m_latest[channel] = latest_key(find(channel));
    }

private:
    json::Value* entry_of(LayoutPair layout) {
        json::Array* entries = json::array_at(&m_timeline, "respAnims");
        if (entries == nullptr)
            return nullptr;
        for (json::Value& entry : *entries)
            if (integer_layout_ids(entry) == layout)
                return &entry;
        return nullptr;
    }

    // The track that the content end reads for a channel: in the layout's
    // entry, else the base layout's.
    json::Value* find(const TimelineKeyRef& channel) {
        json::Value* entry = entry_of(m_layout);
        if (entry == nullptr)
            entry = entry_of(LayoutPair{});
        // A property name that matches no channel gives no track, so it adds nothing to the
        // content end.
        const Channel* row = channel_by_name(channel.property);
        if (entry == nullptr || row == nullptr)
            return nullptr;
        // key_owner_id supplies the array form for "across" keys; a plain id would not match their
        // entries.
        json::Value* animation =
            element_animation_entry(*entry, channel.layer == "scene", key_owner_id(channel));
        return animation != nullptr && animation->is_object() ? find_track(animation, row->code)
                                                              : nullptr;
    }

    json::Value& m_timeline;
    LayoutPair m_layout;
    std::int64_t m_rest = 0;
    // Keyed by refs whose time_ms is 0; a lookup with a real key time would miss.
    std::map<TimelineKeyRef, std::optional<std::int64_t>> m_latest;
};

// Where the edit happens, held both as ids, which the keyframe operation takes, and as indices,
// from which timeline_of reaches the timeline directly.
struct Target {
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 0;
    std::size_t scene_index = 0;
    std::size_t timeline_index = 0;
    LayoutPair current;
};

// Does no checks of its own: the indices must have been resolved against this same document, as
// bulk_key_edit does before it dispatches.
json::Value& timeline_of(json::Value& document, const Target& target) {
    json::Value& scene = document.find("scenes")->as_array()[target.scene_index];
    return scene.find("timelines")->find("timelines")->as_array()[target.timeline_index];
}

// One keyframe operation. The key gives the time at which the key stands when its step runs, so
// the order of steps must not let an earlier one disturb a later one's key.
struct Step {
    TimelineKeyRef key;
    std::int64_t new_time = 0; // for moves
};

// Runs one keyframe operation per step, in order, and keeps the duration
// following the content as it would after each single operation.
Result<json::Value> run_steps(json::Value& document, const Target& target,
                              std::span<const TimelineKeyRef> selection,
                              const std::vector<Step>& steps, std::string_view operation,
                              bool from_first) {
    // The reference is kept for the whole run, here and in ContentEnd, so a step must not add or
    // remove scenes or timelines.
    json::Value& timeline = timeline_of(document, target);
    ContentEnd content(timeline, target.current, target.timeline_index == 0, selection);
    std::optional<std::int64_t> duration = json::integer_at(timeline, "duration");
    bool duration_written = false;
    const bool removing = operation == "remove_keyframe";

    json::Array moved;
    std::set<TimelineKeyRef> reported;
    for (const Step& step : steps) {
        json::Object request{{"element_id", json::Value::integer(step.key.element_id)},
                             {"layer", step.key.layer},
                             {"property", step.key.property},
                             {"scene_id", json::Value::integer(target.scene_id)},
                             {"time_ms", json::Value::integer(step.key.time_ms)},
                             {"timeline_id", json::Value::integer(target.timeline_id)}};
        if (!removing)
            request.set("changes", json::Object{{"from_first", from_first},
                                                {"time_ms", json::Value::integer(step.new_time)}});
        // Has to be read before the operation; comparing it with the end afterwards shows whether
        // this step moved the content end.
        const std::int64_t old_end = content.now();
        (void)KESMO_TRY(keyframe_step(document, operation, json::Value(std::move(request)), 0));
        content.refresh(step.key);
        const std::int64_t new_end = content.now();
        // The duration follows if it matched the old end, and grows if the content passes it. With
        // the end going from 2000 to 1500, a duration of 2000 becomes 1500, while 5000 stays. A
        // missing duration counts as 0, so an end that changes to 800 sets it to 800.
        if (old_end != new_end && (duration == old_end || duration.value_or(0) < new_end)) {
            duration = new_end;
            duration_written = true;
        }
        if (removing)
            continue;
        // Reports each key at its new place. Two keys of one channel that land on the same time
        // are reported once, which the set takes care of.
        TimelineKeyRef result = step.key;
        result.time_ms = step.new_time;
        if (reported.insert(result).second)
            moved.push_back(key_ref_value(result));
    }
    // Written once after all steps, and left alone if no step called for a change. The loop works
    // on the local value until then.
    if (duration_written && timeline.is_object())
        timeline.as_object().set("duration", json::Value::integer(*duration));
    return json::Value(json::Object{{"keys", std::move(moved)}});
}

// Stable, so keys at the same time on different channels keep the order in which they were
// selected.
std::vector<TimelineKeyRef> by_time(std::vector<TimelineKeyRef> keys) {
    std::stable_sort(
        keys.begin(), keys.end(),
        [](const TimelineKeyRef& a, const TimelineKeyRef& b) { return a.time_ms < b.time_ms; });
    return keys;
}

Result<json::Value> move_keys(json::Value& document, const Target& target,
                              std::span<const TimelineKeyRef> selection,
                              const json::Value& arguments) {
    // Ascending order suits a move to earlier times. For keys at 100 and 200 with a delta of 100
    // the order is turned round: 200 goes to 300 first, and 100 then finds 200 free.
    std::vector<TimelineKeyRef> sorted = by_time({selection.begin(), selection.end()});
    const std::int64_t delta = KESMO_TRY(json::integer_at_key(arguments, "delta_ms"));
    // Later keys go first when moving later, so none meets a selected key
    // that has not moved yet.
    if (delta > 0)
        std::reverse(sorted.begin(), sorted.end());
    std::vector<Step> steps;
    steps.reserve(sorted.size());
    // All destinations are computed before the first step runs, so an overflowing sum fails with
    // the document still untouched.
    for (const TimelineKeyRef& key : sorted) {
        std::int64_t to;
        if (__builtin_add_overflow(key.time_ms, delta, &to))
            return fail("Invalid keyframe destination");
        steps.push_back({key, to});
    }
    // Merging needs an explicit true; a missing member or any other value selects the plain
    // update.
    const json::Value* merge = arguments.find("merge_adjacent");
    const bool merging = merge != nullptr && merge->is_true();
    return run_steps(document, target, selection, steps,
                     merging ? "drag_keyframe" : "update_keyframe", false);
}

// Scales the selection linearly about one outer key. The edge is the outer key being dragged, and
// the opposite one stays fixed.
Result<json::Value> scale_keys(json::Value& document, const Target& target,
                               std::span<const TimelineKeyRef> selection,
                               const json::Value& arguments) {
    std::vector<TimelineKeyRef> sorted = by_time({selection.begin(), selection.end()});
    // The selection is never empty here, since read_selection refuses that, so front and back
    // exist.
    const std::int64_t first = sorted.front().time_ms;
    const std::int64_t last = sorted.back().time_ms;
    const std::int64_t edge = KESMO_TRY(json::time_ms_at_key(arguments, "edge_ms"));
    const std::int64_t destination = KESMO_TRY(json::time_ms_at_key(arguments, "destination_ms"));
    std::int64_t fixed;
    if (edge == first)
        fixed = last;
    else if (edge == last)
        fixed = first;
    else
        return fail("Select an outer keyframe to scale the segments");
    auto sign = [](std::int64_t x) { return (x > 0) - (x < 0); };
    // Keys that all share one time have no span, and the division below would be by zero. The edge
    // may land on the fixed key but not cross it: with 100 fixed and 300 dragged, a destination of
    // 100 is accepted and 50 is refused.
    if (first == last || (destination != fixed && sign(destination - fixed) != sign(edge - fixed)))
        return fail("The scaled keyframes must retain their order");

    // Offsets are measured from the earliest key and added to the earliest destination, so one
    // formula serves both drag directions. With 100 fixed and 300 dragged to 500, span is 200,
    // range 400 and base 100; a key at 200 becomes (100 * 400 + 100) / 200 + 100 = 300.
    const std::int64_t low = std::min(fixed, edge);
    const std::int64_t span = fixed > edge ? fixed - edge : edge - fixed;
    const std::int64_t range = fixed > destination ? fixed - destination : destination - fixed;
    const std::int64_t base = std::min(fixed, destination);
    // A destination beyond the edge means that no key moves earlier, whichever end is dragged, so
    // the latest key has to go first, as in move_keys.
    if (destination > edge)
        std::reverse(sorted.begin(), sorted.end());
    std::vector<Step> steps;
    steps.reserve(sorted.size());
    // Times are at most 999999999, so the product stays far inside 64 bits;
    // halves round up.
    for (const TimelineKeyRef& key : sorted)
        steps.push_back({key, ((key.time_ms - low) * range + span / 2) / span + base});
    // The last argument is true when the first key is the one dragged; it is passed on to each
    // operation as "from_first".
    return run_steps(document, target, selection, steps, "drag_keyframe", edge < fixed);
}

Result<json::Value> align_keys(json::Value& document, const Target& target,
                               std::span<const TimelineKeyRef> selection,
                               const json::Value& arguments) {
    const std::int64_t time = KESMO_TRY(json::time_ms_at_key(arguments, "time_ms"));
    // With the time cleared, a failed insert means two selected keys share a channel. Both would
    // end up at the same time, so the command is refused before any step.
    std::set<TimelineKeyRef> channels;
    for (TimelineKeyRef key : selection) {
        key.time_ms = 0;
        if (!channels.insert(key).second)
            return fail("Aligning would put two keys on the same channel at one time");
    }
    std::vector<Step> steps;
    for (const TimelineKeyRef& key : by_time({selection.begin(), selection.end()}))
        steps.push_back({key, time});
    return run_steps(document, target, selection, steps, "update_keyframe", false);
}

// The step's new time merely repeats the old one, as removal ignores it. Removed keys aren't
// reported, so the result's "keys" list is empty.
Result<json::Value> delete_keys(json::Value& document, const Target& target,
                                std::span<const TimelineKeyRef> selection) {
    std::vector<Step> steps;
    for (const TimelineKeyRef& key : by_time({selection.begin(), selection.end()}))
        steps.push_back({key, key.time_ms});
    return run_steps(document, target, selection, steps, "remove_keyframe", false);
}

} // namespace

// Separates a missing element from a locked one by its message. The search starts at the children,
// so the container's own id and lock play no part.
Result<void> check_key_element(const json::Value& container, std::int64_t id) {
    // Depth first, with whether a group around the element is locked.
    struct Search {
        // Carries locks downwards: if group 3 is locked and holds element 8, the search reaches 8
        // with above set and returns true, whatever 8 says itself. An empty result means the id is
        // not in this subtree.
        static std::optional<bool> locked(const json::Value& node, std::int64_t id, bool above) {
            for (const json::Value& child : json::array_at_key(&node, "children")) {
                const json::Value* lock = json::member_at(&child, "isLocked");
                const bool here = above || (lock != nullptr && lock->is_true());
                if (json::integer_at(child, "id") == id)
                    return here;
                // Tests whether there is an answer, not what it is. A found but unlocked element
                // yields false and must still end the search.
                if (std::optional<bool> inner = locked(child, id, here))
                    return inner;
            }
            return std::nullopt;
        }
    };
    const std::optional<bool> locked = Search::locked(container, id, false);
    if (!locked)
        return fail("A selected element no longer exists");
    if (*locked)
        return fail("A selected element or parent is locked");
    return {};
}

// A missing or non-string layer reads as "main", while an unknown layer name is an error. The
// other three members are required.
Result<TimelineKeyRef> read_key_ref(const json::Value& value) {
    TimelineKeyRef ref;
    const json::Value* layer = json::member_at(&value, "layer");
    ref.layer = layer != nullptr && layer->is_string() ? layer->as_string() : "main";
    if (ref.layer != "main" && ref.layer != "across" && ref.layer != "scene")
        return fail("Invalid timeline layer");
    ref.element_id = KESMO_TRY(json::integer_at_key(value, "element_id"));
    ref.property = KESMO_TRY(json::string_at_key(value, "property"));
    ref.time_ms = KESMO_TRY(json::time_ms_at_key(value, "time_ms"));
    return ref;
}

// Writes the same members that read_key_ref reads, so returned keys can be sent back as a
// selection.
json::Value key_ref_value(const TimelineKeyRef& ref) {
    return json::Object{{"element_id", json::Value::integer(ref.element_id)},
                        {"layer", ref.layer},
                        {"property", ref.property},
                        {"time_ms", json::Value::integer(ref.time_ms)}};
}

// Must give the same form as element_id_value, since lookups compare it with the stored
// "element_id": 7 in the across layer becomes [7].
json::Value key_owner_id(const TimelineKeyRef& ref) {
    json::Value id = json::Value::integer(ref.element_id);
    if (ref.layer == "across")
        return json::Array{std::move(id)};
    return id;
}

// Leaves the time out of the comparison, so two keys of one track count as the same channel.
bool same_channel(const TimelineKeyRef& a, const TimelineKeyRef& b) {
    return a.layer == b.layer && a.element_id == b.element_id && a.property == b.property;
}

Result<json::Value> bulk_key_edit(json::Value& document, const json::Value& arguments) {
    Target target;
    target.scene_id = KESMO_TRY(json::integer_at_key(arguments, "scene_id"));
    target.timeline_id = KESMO_TRY(json::integer_at_key(arguments, "timeline_id"));
    const json::Value& scenes = member_or_null(&document, "scenes");
    target.scene_index = KESMO_TRY(index_of_id(scenes, target.scene_id));
    // Used for checks alone, before any command edits the document; the editing code reaches the
    // timeline through the indices instead.
    const json::Value& scene = scenes.as_array()[target.scene_index];
    const json::Value& timelines =
        member_or_null(json::member_at(&scene, "timelines"), "timelines");
    target.timeline_index = KESMO_TRY(index_of_id(timelines, target.timeline_id));
    target.current = document_current_layout(document.find("layoutBreakpoints"));
    const std::string command = KESMO_TRY(json::string_at_key(arguments, "command"));

    // Paste takes no selected keys, so it must branch off before read_selection, which fails on an
    // empty list.
    if (command == "paste")
        return paste_key_packet(document, target.scene_index, target.timeline_index, arguments);

    const std::vector<TimelineKeyRef> keys =
        KESMO_TRY(read_selection(member_or_null(&arguments, "keys")));
    // Checks every key before the first edit, so one locked or missing element refuses the whole
    // command.
    for (const TimelineKeyRef& key : keys)
        KESMO_TRY(check_owner(document, scene, target.scene_id, key));

    if (command == "invert" || command == "easing" || command == "create-transition" ||
        command == "remove-transition")
        return edit_key_segments(document, target.scene_index, target.timeline_index, keys,
                                 arguments, command);
    if (command == "copy" || command == "cut") {
        // The packet has to be taken before a cut deletes the keys, because it is built from the
        // timeline as it stands.
        json::Value packet =
            KESMO_TRY(copy_key_packet(timeline_of(document, target), target.current, keys));
        if (command == "copy") {
            json::Array echoed;
            for (const TimelineKeyRef& key : keys)
                echoed.push_back(key_ref_value(key));
            return json::Value(
                json::Object{{"keys", std::move(echoed)}, {"packet", std::move(packet)}});
        }
        // A cut returns the delete result with the packet added. Its "keys" list is empty, whereas
        // a copy echoes the selected keys.
        json::Value result = KESMO_TRY(delete_keys(document, target, keys));
        result.as_object().set("packet", std::move(packet));
        return result;
    }
    if (command == "move")
        return move_keys(document, target, keys, arguments);
    if (command == "scale")
        return scale_keys(document, target, keys, arguments);
    if (command == "align")
        return align_keys(document, target, keys, arguments);
    if (command == "delete")
        return delete_keys(document, target, keys);
    // Comes after the selection checks, so an unknown command with a bad selection reports the
    // selection first.
    return fail("Unknown timeline edit");
}

} // namespace kesmo::project

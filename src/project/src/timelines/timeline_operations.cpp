/*
 * Adds, changes and removes the timelines of one scene inside the JSON document. The three public
 * operations copy the scene's list into a SceneTimelines, edit that copy, run duration_pass
 * against the list as it stood on entry, and write the result back after the last step that can
 * fail, so an error leaves the document as it was. Position in the list carries meaning: index 0
 * is the main timeline, and both the content end and the summary depend on it.
 */
#include <algorithm>
#include <limits>
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/timeline_display.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/timelines/timeline_operations.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::project {

namespace {

// Upper bound for timeline ids and for the durations reported here. It is held in 64 bits so that
// comparing with it and adding one to an id cannot overflow.
constexpr std::int64_t longest = 2147483647;

// The scene an operation names and a working copy of its timeline list.
struct SceneTimelines {
    // Points into the document's scenes array, so it holds only as long as that array is not
    // resized. The operations here change members of the scene and leave the array alone.
    json::Value* scene = nullptr;
    // The list as it stood on entry. duration_pass needs it to tell which durations followed their
    // content, and update_timeline to work out "changed".
    json::Array before;
    json::Array work;
};

// Callers read scene_id a second time and dereference it unchecked, relying on this function
// having failed already when it is not an integer.
Result<SceneTimelines> scene_timelines(json::Value& document, const json::Value& arguments) {
    const std::int64_t scene_id = KESMO_TRY(integer_at_key(arguments, "scene_id"));
    static const json::Value none;
    json::Value* scenes = document.find("scenes");
    // A document without scenes is searched as a null value. The lines below dereference scenes,
    // so they depend on that search failing.
    const std::size_t index = KESMO_TRY(index_of_id(scenes ? *scenes : none, scene_id));
    SceneTimelines found;
    found.scene = &scenes->as_array()[index];
    // A damaged list is refused rather than written over.
    const json::Value* holder = found.scene->find("timelines");
    const json::Value* list = holder != nullptr ? holder->find("timelines") : nullptr;
    // Absent or null passes at either level and counts as an empty list. A string in place of the
    // holder, or an object in place of the list, fails.
    if ((holder != nullptr && !holder->is_null() && !holder->is_object()) ||
        (list != nullptr && !list->is_null() && !list->is_array()))
        return fail("Malformed timeline list");
    found.before = array_at_key(found.scene->at_pointer("/timelines"), "timelines");
    found.work = found.before;
    return found;
}

// Walks the value depth first and raises highest to the largest timeline_id found in an
// action_data member. It never lowers it: starting at 4, the ids 2 and 9 give 9. Ids that actions
// still name after their timeline has gone therefore count as taken.
void collect_action_timeline_ids(const json::Value& value, std::int64_t& highest) {
    if (value.is_array()) {
        for (const json::Value& item : value.as_array())
            collect_action_timeline_ids(item, highest);
    } else if (value.is_object()) {
        if (std::optional<std::int64_t> id = integer_at(value.find("action_data"), "timeline_id"))
            highest = std::max(highest, *id);
        // This visits action_data again as an ordinary member, which reaches actions nested inside
        // it.
        for (const auto& [name, member] : value.as_object())
            collect_action_timeline_ids(member, highest);
    }
}

// Tests the children and not the node passed in, so a scene record is never a candidate itself. A
// parent is added before its descendants, and they share its layer.
void collect_playing_elements(const json::Value& node, LayerKind layer, json::Array& ids) {
    for (const json::Value& child : array_at_key(&node, "children")) {
        if (plays_media(element_type_of(child)))
            ids.push_back(element_id_value(child, layer));
        collect_playing_elements(child, layer, ids);
    }
}

// Edits timelines[index] in place, and may fail after some members are already set, so callers
// pass a working copy and drop it on error. Absent keys leave their members alone, and a source
// that is not an object succeeds without changes. index is updated when the timeline moves to the
// front.
Result<void> apply_changes(json::Array& timelines, std::size_t& index, const json::Value& source) {
    if (!source.is_object())
        return {};
    json::Object& timeline = timelines[index].as_object();
    // A name that is not a string is treated as empty and fails with the same message as one made
    // of white space.
    if (const json::Value* name = source.find("name")) {
        std::string_view trimmed =
            name->is_string() ? text::trim_white_space(name->as_string()) : std::string_view();
        if (trimmed.empty())
            return fail("Enter a timeline name");
        const json::Value* own_id = timeline.find("id");
        std::optional<std::int64_t> id = own_id ? own_id->as_integer() : std::nullopt;
        // The comparison is exact and uses the trimmed name, so " Intro " collides with "Intro"
        // but "intro" does not. Records that share this timeline's id are passed over, while a
        // record without an integer id is still compared.
        for (std::size_t i = 0; i < timelines.size(); ++i) {
            if (i == index)
                continue;
            std::optional<std::int64_t> other = integer_at(&timelines[i], "id");
            const json::Value* other_name = timelines[i].find("name");
            if ((!other || other != id) && other_name && other_name->is_string() &&
                other_name->as_string() == trimmed)
                return fail("Duplicate timeline name");
        }
        timeline.set("name", std::string(trimmed));
    }
    if (const json::Value* duration = source.find("duration_ms")) {
        std::optional<std::int64_t> ms = duration->as_integer();
        if (!ms || *ms < 0 || *ms > json::latest_time_ms)
            return fail("Invalid timeline duration");
        // Stored apart from "duration", which duration_pass maintains. Zero is a valid explicit
        // duration.
        timeline.set("explicit_duration", *duration);
    }
    if (const json::Value* loop = source.find("loop")) {
        if (!loop->is_bool())
            return fail("Invalid loop setting");
        timeline.set("loop_timeline", loop->as_bool());
    }
    // Being main is a matter of position and not a stored flag. Clearing it on the first timeline
    // has no meaning until another one is promoted, and clearing it elsewhere changes nothing.
    if (const json::Value* main = source.find("is_main"); main && main->is_bool()) {
        if (!main->as_bool() && index == 0)
            return fail("Choose another main timeline before clearing this one");
        if (main->as_bool() && index > 0) {
            // Moves the record to the front and keeps the others in order: with index 2, [A, B, C,
            // D] becomes [C, A, B, D]. The timeline reference taken above no longer stands for the
            // edited record after this, so main has to stay the last change.
            std::rotate(timelines.begin(), timelines.begin() + static_cast<std::ptrdiff_t>(index),
                        timelines.begin() + static_cast<std::ptrdiff_t>(index + 1));
            index = 0;
        }
    }
    return {};
}

// Durations that followed their content keep following it; a longer stored
// duration stays until the content outgrows it.
void duration_pass(json::Array& timelines, const json::Array& before, LayoutPair layout) {
    for (std::size_t i = 0; i < timelines.size(); ++i) {
        json::Value& timeline = timelines[i];
        if (!timeline.is_object())
            continue;
        // Uses the position in the new list, while the old end below uses the position in the old
        // list, because a timeline that became main or stopped being main may end elsewhere.
        const std::int64_t end = timeline_content_end(timeline, layout, i == 0);
        const json::Value* id = timeline.find("id");
        const json::Value* previous = nullptr;
        std::size_t previous_index = 0;
        // Matches by id, as the list may have been reordered or shortened. Two missing ids compare
        // equal as null, and the first match wins.
        for (std::size_t j = 0; j < before.size() && previous == nullptr; ++j) {
            const json::Value* old_id = before[j].find("id");
            if ((old_id ? *old_id : json::Value()) == (id ? *id : json::Value())) {
                previous = &before[j];
                previous_index = j;
            }
        }
        std::optional<std::int64_t> duration = integer_at(&timeline, "duration");
        // A new timeline takes its content end, and so does one whose content outgrew it: end 5000
        // over a stored 3000 gives 5000. A missing duration counts as 0.
        bool follow = previous == nullptr || end > duration.value_or(0);
        if (!follow) {
            // Equality with the old end shows that the duration was following. If both were 4000
            // and the end is now 2500, it becomes 2500, whereas a stored 6000 over an old end of
            // 4000 stays.
            std::optional<std::int64_t> old_duration = integer_at(previous, "duration");
            follow = old_duration &&
                     *old_duration == timeline_content_end(*previous, layout, previous_index == 0);
        }
        if (follow && duration != end)
            timeline.as_object().set("duration", json::Value::integer(end));
    }
}

// Replaces the inner list alone, so current_timeline and other members of the holder survive.
// After scene_timelines, a holder that is not an object can only be absent or null.
void write_back(json::Value& scene, json::Array timelines) {
    json::Value& holder = scene.as_object()["timelines"];
    if (!holder.is_object())
        holder = json::Object{};
    holder.as_object().set("timelines", std::move(timelines));
}

// Has to run while the working list is still filled, since it reads timelines[index]. is_current
// comes from the scene instead, so it shows the state before add_timeline changes
// current_timeline.
json::Value summary(const json::Value& scene, const json::Array& timelines, std::size_t index,
                    std::int64_t scene_id, LayoutPair layout) {
    const json::Value& timeline = timelines[index];
    auto copy = [&](std::string_view key) {
        const json::Value* member = timeline.find(key);
        return member ? *member : json::Value();
    };
    struct Label {
        json::Value name;
        json::Value time;
    };
    std::vector<Label> labels;
    for (const json::Value& label : array_at_key(&timeline, "map_label_to_ts")) {
        const json::Value* name = label.find("label_name");
        const json::Value* time = label.find("label_value");
        labels.push_back({name ? *name : json::Value(), time ? *time : json::Value()});
    }
    // A time that yields no number sorts before the numeric ones, and two such times count as
    // equal, which keeps the order consistent for the sort: 300, null, 100 becomes null, 100, 300.
    // Labels at the same time keep their stored order.
    std::stable_sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) {
        std::optional<double> x = a.time.as_double();
        std::optional<double> y = b.time.as_double();
        if (!x || !y)
            return !x && y;
        return *x < *y;
    });
    json::Array label_list;
    for (Label& label : labels)
        label_list.push_back(
            json::Object{{"name", std::move(label.name)}, {"time_ms", std::move(label.time)}});
    const json::Value* loop = timeline.find("loop_timeline");
    const json::Value* current = scene.at_pointer("/timelines/current_timeline");
    const json::Value* id = timeline.find("id");
    // duration_ms is the explicitly set value, or null when there is none, while
    // effective_duration_ms is worked out from the content.
    return json::Object{
        {"duration_ms", copy("explicit_duration")},
        {"effective_duration_ms",
         json::Value::integer(timeline_duration_in_layout(timeline, layout, index == 0))},
        {"is_current", current != nullptr && id != nullptr && *current == *id},
        {"is_main", index == 0},
        {"labels", std::move(label_list)},
        {"loop", loop != nullptr && loop->is_true()},
        {"name", copy("name")},
        {"scene_id", json::Value::integer(scene_id)},
        {"timeline_id", copy("id")},
    };
}

} // namespace

// Starts from the content end and lets the stored duration lengthen it only when there is no
// explicit duration and no entry for a layout other than the base one. Content ending at 2000 with
// a stored 5000 gives 5000, but 2000 once another layout has its own entry.
std::int64_t timeline_duration_in_layout(const json::Value& timeline, LayoutPair layout,
                                         bool main_timeline) {
    std::int64_t end = timeline_content_end(timeline, layout, main_timeline);
    // Tests for the key and not its value, so an explicit_duration of null also keeps the stored
    // duration out.
    if (!(timeline.find("explicit_duration") != nullptr)) {
        bool base_only = true;
        for (const json::Value& entry : array_at_key(&timeline, "respAnims"))
            if (integer_layout_ids(entry) != LayoutPair{})
                base_only = false;
        if (base_only)
            end = std::max(end, integer_at(&timeline, "duration").value_or(0));
    }
    return std::clamp<std::int64_t>(end, 0, longest);
}

// The record joins the list before the arguments are applied, because the duplicate name check and
// the move to the front work on the list. The duration pass comes after both, when positions are
// final.
Result<json::Value> add_timeline(json::Value& document, const json::Value& arguments) {
    SceneTimelines scene = KESMO_TRY(scene_timelines(document, arguments));
    const std::int64_t scene_id = *integer_at(&arguments, "scene_id");

    // 1. An id above the scene's timelines and every timeline an action names.
    std::int64_t highest = 0;
    // Timelines 1 and 3 with an action naming 7 give the new id 8. Actions are searched in the
    // whole document, timelines in this scene alone.
    for (const json::Value& timeline : scene.work)
        if (std::optional<std::int64_t> id = integer_at(&timeline, "id"))
            highest = std::max(highest, *id);
    collect_action_timeline_ids(document, highest);
    if (highest >= longest)
        return fail("No remaining timeline IDs");
    const std::int64_t id = highest + 1;

    // 2. The first free name.
    std::string name;
    // Ends at the latest after one more try than there are timelines. With Timeline_1 and
    // Timeline_3 present the result is Timeline_2, and a name in the arguments replaces it in step
    // 5.
    for (std::int64_t n = 1;; ++n) {
        name = "Timeline_" + std::to_string(n);
        const bool taken = std::any_of(scene.work.begin(), scene.work.end(), [&](const auto& t) {
            const json::Value* own = t.find("name");
            return own != nullptr && own->is_string() && own->as_string() == name;
        });
        if (!taken)
            break;
    }

    // 3 and 4. The record, with playback lists for what can play.
    json::Value record = init_timeline_display(id, name);
    json::Array players;
    collect_playing_elements(*scene.scene, LayerKind::Main, players);
    for (const json::Value& across : array_at_key(&document, "acrossScenes"))
        collect_playing_elements(across, LayerKind::Across, players);
    // Runs once for each pairing of layout and playable element. The record is still outside the
    // list.
    for (LayoutPair layout : element_layout_props(*scene.scene))
        for (const json::Value& player : players)
            KESMO_TRY(layout_animations(record, layout.horizontal, layout.vertical, player,
                                        MediaPlayback::With));
    scene.work.push_back(std::move(record));

    // 5. The changes the arguments ask for.
    std::size_t index = scene.work.size() - 1;
    // The settings are read from the top level of the arguments here, whereas update_timeline
    // takes them from "changes". index may come back as 0.
    KESMO_TRY(apply_changes(scene.work, index, arguments));
    const json::Value* make_current = arguments.find("make_current");
    const LayoutPair layout = document_current_layout(document.find("layoutBreakpoints"));
    duration_pass(scene.work, scene.before, layout);
    json::Value result = summary(*scene.scene, scene.work, index, scene_id, layout);
    // Leaves the timelines holder as an object, which setting current_timeline below depends on.
    // Only an explicit false for make_current skips that step.
    write_back(*scene.scene, std::move(scene.work));
    if (make_current == nullptr || !make_current->is_bool() || make_current->as_bool()) {
        scene.scene->at_pointer("/timelines")
            ->as_object()
            .set("current_timeline", json::Value::integer(id));
        result.as_object().set("is_current", true);
    }
    return result;
}

// Without "changes" the duration pass still runs. "changed" compares the whole lists, so it is
// also true when only a duration was adjusted, even on another timeline, and false when the new
// values equal the old.
Result<json::Value> update_timeline(json::Value& document, const json::Value& arguments) {
    SceneTimelines scene = KESMO_TRY(scene_timelines(document, arguments));
    const std::int64_t scene_id = *integer_at(&arguments, "scene_id");
    const std::int64_t timeline_id = KESMO_TRY(integer_at_key(arguments, "timeline_id"));
    std::size_t index = KESMO_TRY(index_of_id(json::Value(scene.work), timeline_id));
    if (const json::Value* changes = arguments.find("changes"))
        KESMO_TRY(apply_changes(scene.work, index, *changes));
    const LayoutPair layout = document_current_layout(document.find("layoutBreakpoints"));
    duration_pass(scene.work, scene.before, layout);
    json::Value result = summary(*scene.scene, scene.work, index, scene_id, layout);
    result.as_object().set("changed", !(scene.work == scene.before));
    write_back(*scene.scene, std::move(scene.work));
    return result;
}

// Refusing to remove the last timeline guarantees that front() exists below. Removing index 0
// makes the next timeline main, which duration_pass picks up through its position.
Result<json::Value> remove_timeline(json::Value& document, const json::Value& arguments) {
    SceneTimelines scene = KESMO_TRY(scene_timelines(document, arguments));
    const std::int64_t scene_id = *integer_at(&arguments, "scene_id");
    const std::int64_t timeline_id = KESMO_TRY(integer_at_key(arguments, "timeline_id"));
    const std::size_t index = KESMO_TRY(index_of_id(json::Value(scene.work), timeline_id));
    if (scene.work.size() < 2)
        return fail("A scene needs one timeline");
    const json::Value* name = scene.work[index].find("name");
    // Copied before the erase, which invalidates the name pointer.
    json::Value removed_name = name ? *name : json::Value();
    scene.work.erase(scene.work.begin() + static_cast<std::ptrdiff_t>(index));
    duration_pass(scene.work, scene.before,
                  document_current_layout(document.find("layoutBreakpoints")));
    // Copied before the list is moved into the document. It becomes the current timeline if the
    // removed one was current.
    const json::Value first_id =
        scene.work.front().find("id") ? *scene.work.front().find("id") : json::Value();
    write_back(*scene.scene, std::move(scene.work));
    json::Object& holder = scene.scene->at_pointer("/timelines")->as_object();
    const json::Value* current = holder.find("current_timeline");
    if (current != nullptr && current->as_integer() == timeline_id)
        holder.set("current_timeline", first_id);
    return json::Value(json::Object{{"changed", true},
                                    {"name", std::move(removed_name)},
                                    {"scene_id", json::Value::integer(scene_id)},
                                    {"timeline_id", json::Value::integer(timeline_id)}});
}

} // namespace kesmo::project

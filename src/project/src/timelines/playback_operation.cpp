/*
 * Lists, adds, updates, removes and pastes the playback actions of one element in one timeline,
 * and turns stored records into the API form that callers see. timeline_playback_operation finds
 * the element's list in the current layout, checks the request against it, has build_record make
 * the new record and then applies the edit to the layouts that the current one reaches. The
 * document is edited in place, so the request is checked before the first list is written. The
 * timeline's duration is refreshed last, from a content end measured before the edit.
 */
#include <algorithm>
#include <array>
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/timelines/playback_operation.hpp>

namespace kesmo::project {

namespace {

// The index in this list is the kind, and a stored action is the element type's base plus that
// index, so base + 2 is play_from. Changing the order would change what stored records mean.
constexpr std::array<std::string_view, 5> kind_names{"start", "play", "play_from", "pause",
                                                     "pause_at"};
// Entry in an animation's inherit list that marks its playback list as the layout's own. Edits
// made from another layout then pass it by.
constexpr int overridden_playback = 39;

std::string_view prefix_of(std::int64_t base) {
    return base == symbol_playback_base ? "symbol_" : "media_";
}

// Kinds are indexes into kind_names: start, play and play_from take a speed, while play_from and
// pause_at take a target.
bool takes_speed(std::size_t kind) {
    return kind <= 2;
}
bool takes_target(std::size_t kind) {
    return kind == 2 || kind == 4;
}

// Nothing is given for a record without an integer time, and since nothing doesn't equal a number,
// such a record is not found by time.
std::optional<std::int64_t> action_time(const json::Value& record) {
    return integer_at(record.find("event_value"), "action_time");
}

// Stable, ascending by time, records without an integer time first.
void sort_playbacks(json::Array& list) {
    std::stable_sort(list.begin(), list.end(), [](const json::Value& a, const json::Value& b) {
        std::optional<std::int64_t> x = action_time(a);
        std::optional<std::int64_t> y = action_time(b);
        // Two records without a time give false both ways round, so they count as equal and keep
        // their order. The sort needs this consistency: none, 500, 200 becomes none, 200, 500.
        if (!x || !y)
            return !x && y;
        return *x < *y;
    });
}

const json::Value* member_of(const json::Value* object, std::string_view key) {
    return member_at(object, key);
}

// A document without a usable width or height gets 0 here, not an error.
double stage_extent(const json::Value& document, std::string_view key) {
    return finite_number(document.find(key)).value_or(0);
}

// What is needed to build the element's source in any layout.
struct Player {
    // The pointers don't own anything and point into the document, so edits must leave the
    // elements and resources where they are. The symbol's document, in contrast, is held by value.
    const json::Value* element = nullptr;
    const json::Value* layer_root = nullptr;
    const json::Value* resource = nullptr;
    std::optional<json::Value> symbol_document;
    std::int64_t element_id = 0;
    std::int64_t base = media_playback_base;
    PixelSize stage;
};

// For a symbol, symbol_document and layer_root must be set before this is called, as both are
// dereferenced without a check. A symbol is measured for the given layout; for media the layout
// makes no difference.
Result<PlaybackSource> source_in(const Player& player, LayoutPair layout) {
    if (player.base == symbol_playback_base)
        return symbol_playback_length(*player.symbol_document, *player.layer_root,
                                      player.element_id, player.stage, layout);
    return media_duration(*player.element, player.resource);
}

bool inherit_lists(const json::Value& animation, std::int64_t slot) {
    for (const json::Value& item : array_at_key(&animation, "inherit"))
        if (item == json::Value::integer(slot))
            return true;
    return false;
}

enum class Operation { List, Add, Update, Remove, Paste };

Result<Operation> operation_of(std::string_view name) {
    if (name == "list_timeline_playbacks")
        return Operation::List;
    if (name == "add_timeline_playback")
        return Operation::Add;
    if (name == "update_timeline_playback")
        return Operation::Update;
    if (name == "remove_timeline_playback")
        return Operation::Remove;
    if (name == "paste_timeline_playback")
        return Operation::Paste;
    return fail("Unknown timeline playback operation");
}

// Step 14: the new record from the changes and the previous API form.
Result<json::Value> build_record(const Player& player, Operation operation,
                                 const json::Value& changes, const json::Value* previous,
                                 const json::Value* stored, const json::Value* wire,
                                 const json::Value& arguments, const json::Value& reference,
                                 std::int64_t new_time, LayoutPair layout) {
    // a. The action.
    const json::Value* action = changes.find("action");
    // An action that isn't text counts as not given. An update then keeps the previous action,
    // while an add has no previous form and fails.
    if (action == nullptr || !action->is_string())
        action = member_of(previous, "action");
    if (action == nullptr || !action->is_string())
        return fail("Missing playback action");
    const std::string_view prefix = prefix_of(player.base);
    const std::string& text = action->as_string();
    if (!text.starts_with(prefix))
        return fail("Playback action does not match the element type");
    // For a symbol, symbol_play_from leaves play_from, which gives kind 2. The prefix test above
    // also guarantees that substr starts within the text.
    auto kind_at = std::find(kind_names.begin(), kind_names.end(),
                             std::string_view(text).substr(prefix.size()));
    if (kind_at == kind_names.end())
        return fail("Unknown playback action");
    const auto kind = static_cast<std::size_t>(kind_at - kind_names.begin());

    // b. Its data.
    json::Value data = json::Object{};
    const json::Value* source_data = nullptr;
    // The data starts empty except in two cases: a paste begins with the copied record's data, and
    // an update with the stored data if keep_action_data is true. The members set below replace
    // those carried over.
    if (operation == Operation::Paste)
        source_data = member_of(wire, "action_data");
    const json::Value* keep = arguments.find("keep_action_data");
    if (operation == Operation::Update && keep != nullptr && keep->is_true())
        source_data = member_of(stored, "action_data");
    if (source_data != nullptr && source_data->is_object())
        data = *source_data;
    // Set after the copy, so a pasted record refers to the element it is pasted on and not to the
    // one it came from.
    data.as_object().set("element_id", reference);

    // c. The speed.
    if (takes_speed(kind)) {
        std::optional<std::int64_t> speed = integer_at(&changes, "speed_percent");
        // The previous speed stands in when the changes give none, and 100 when there is neither.
        // An update that just moves a playback running at 50 keeps 50.
        if (!speed)
            speed = integer_at(previous, "speed_percent");
        const std::int64_t percent = speed.value_or(100);
        // Negative speeds are accepted within the same bound as positive ones; zero is not.
        if (percent == 0 || percent < -1000000000 || percent > 1000000000)
            return fail("Invalid playback speed");
        data.as_object().set("speed", json::Value::integer(percent));
    } else if ((changes.find("speed_percent") != nullptr)) {
        // Just the changes are tested, so turning a play into a pause doesn't fail because the old
        // record had a speed.
        return fail("Pause does not take a speed");
    }

    // d. The target.
    const json::Value* label = changes.find("target_label");
    const json::Value* time = changes.find("target_time_ms");
    if (takes_target(kind)) {
        if (label != nullptr && time != nullptr)
            return fail("Give one playback target");
        // A target in the changes, of either sort, goes before both previous ones, so a new time
        // replaces an old label. With no target anywhere, the action aims at 0.
        const json::Value* target = label ? label : time;
        if (target == nullptr)
            target = member_of(previous, "target_label");
        if (target == nullptr)
            target = member_of(previous, "target_time_ms");
        json::Value chosen = target != nullptr ? *target : json::Value::integer(0);
        if (chosen.is_string()) {
            // Media have no labels, so any text names none.
            bool known = false;
            if (player.base == symbol_playback_base) {
                PlaybackSource source = KESMO_TRY(source_in(player, layout));
                known = source.labels.contains(chosen.as_string());
            }
            if (!known)
                return fail("Unknown symbol timeline label");
        } else {
            std::optional<std::int64_t> ms = chosen.as_integer();
            // Both 0 and latest_time_ms itself are accepted.
            if (!ms || *ms < 0 || *ms > json::latest_time_ms)
                return fail("Invalid target time");
        }
        // The type of the stored value is what tells the two sorts of target apart:
        // playback_api_form reads text back as target_label and anything else as target_time_ms.
        data.as_object().set("time", std::move(chosen));
    } else if (label != nullptr || time != nullptr) {
        return fail("This action does not take a target time");
    }

    // e. The record, merged into the stored or copied one.
    json::Value record = json::Object{
        {"action", json::Value::integer(player.base + static_cast<std::int64_t>(kind))},
        {"action_data", std::move(data)},
        {"event", json::Value::integer(201)},
        {"event_value", json::Object{{"action_time", json::Value::integer(new_time)}}},
    };
    if (operation == Operation::Update)
        return listener_action(*stored, record);
    if (operation == Operation::Paste)
        return listener_action(wire != nullptr ? *wire : json::Value(), record);
    return record;
}

} // namespace

// Undoes the numbering of build_record: with the media base, base + 3 becomes media_pause. Actions
// below the base are refused first, so the index can't be negative, and base + 5 or more is past
// the end of kind_names.
Result<json::Value> playback_api_form(const json::Value& record, std::int64_t base) {
    const std::int64_t action = KESMO_TRY(integer_at_key(record, "action"));
    if (action < base)
        return fail("Invalid playback action");
    if (action - base >= static_cast<std::int64_t>(kind_names.size()))
        return fail("Unknown playback action");
    const json::Value* time = record.at_pointer("/event_value/action_time");
    std::string name(prefix_of(base));
    name += kind_names[static_cast<std::size_t>(action - base)];
    // time_ms is present even when the record has no time, and then holds an empty value. Speed
    // and target are added only if the data has them.
    json::Object form{{"action", std::move(name)}, {"time_ms", time ? *time : json::Value()}};
    const json::Value* data = record.find("action_data");
    if (const json::Value* speed = member_of(data, "speed"))
        form.set("speed_percent", *speed);
    if (const json::Value* target = member_of(data, "time"))
        form.set(target->is_string() ? "target_label" : "target_time_ms", *target);
    return json::Value(std::move(form));
}

// files serves to read the symbol's document. A listing returns the playbacks, a removal the time,
// and the other operations the form of the new record; updates and removals also say whether the
// timeline changed.
Result<json::Value> timeline_playback_operation(const ProjectState* files, json::Value& document,
                                                std::string_view name,
                                                const json::Value& arguments) {
    const Operation operation = KESMO_TRY(operation_of(name));
    static const json::Value none;

    // 1. Scene and timeline.
    const TimelineAddress address = KESMO_TRY(timeline_address(document, arguments));
    const std::int64_t scene_id = address.scene_id;
    const std::int64_t timeline_id = address.timeline_id;
    const std::int64_t element_id = address.element_id;
    json::Value& scene = *address.scene;
    json::Value& timeline = *address.timeline;
    const std::size_t timeline_index = address.timeline_index;
    const bool main_timeline = timeline_index == 0;

    // 2 and 3. The element and how it plays.
    const json::Value* layer_member = arguments.find("layer");
    const std::string layer = layer_member != nullptr && layer_member->is_string()
                                  ? layer_member->as_string()
                                  : std::string("main");
    Player player;
    player.element_id = element_id;
    player.stage = {stage_extent(document, "width"), stage_extent(document, "height")};
    if (layer == "main") {
        player.layer_root = &scene;
    } else if (layer == "across") {
        const json::Array& across = array_at_key(&document, "acrossScenes");
        // Only the first record of acrossScenes serves as the across layer, as in
        // visit_document_elements.
        if (across.empty())
            return fail("Missing across layer");
        player.layer_root = &across.front();
    } else {
        return fail("Unknown layer");
    }
    player.element = KESMO_TRY(require_element(*player.layer_root, element_id));
    std::optional<ElementType> type = element_type_of(*player.element);
    if (type == ElementType::Symbol)
        player.base = symbol_playback_base;
    else if (!is_audio_or_video(type))
        return fail("Select an audio, video or symbol element");
    // The shape of the reference tells the layers apart: element 7 is 7 on the main layer and [7]
    // on the across layer. visit_timeline relies on the same shapes.
    json::Value reference = json::Value::integer(element_id);
    if (layer == "across")
        reference = json::Array{reference};

    // 4. The list in the current layout.
    json::Object result{{"element_id", json::Value::integer(element_id)},
                        {"layer", layer},
                        {"scene_id", json::Value::integer(scene_id)},
                        {"timeline_id", json::Value::integer(timeline_id)}};
    const json::Value* breakpoints = document.find("layoutBreakpoints");
    const LayoutPair current = document_current_layout(breakpoints);
    // These lookups leave animation null if the layout has no entry for the element;
    // layout_animations is not called until the edit is applied.
    const json::Value* entry = layout_entry(timeline.find("respAnims"), current);
    const json::Value* animation =
        entry != nullptr ? element_animation_entry(*entry, false, reference) : nullptr;
    // list and the existing record found in it refer into the document. They must not be used once
    // step 15 has begun to replace the stored arrays.
    const json::Array& list = array_at_key(animation, "playback");

    // 5. Listing.
    if (operation == Operation::List) {
        json::Array forms;
        for (const json::Value& record : list)
            forms.push_back(KESMO_TRY(playback_api_form(record, player.base)));
        result.set("playbacks", std::move(forms));
        return json::Value(std::move(result));
    }

    // 6 to 8. The playback addressed and where it goes.
    const std::int64_t old_time = KESMO_TRY(time_ms_at_key(arguments, "time_ms"));
    // The time serves as the playback's address, which is why adding at a taken time or moving
    // onto one is refused below.
    auto at_time = [&](std::int64_t t) -> const json::Value* {
        for (const json::Value& record : list)
            if (action_time(record) == t)
                return &record;
        return nullptr;
    };
    const json::Value* existing = at_time(old_time);
    const bool creating = operation == Operation::Add || operation == Operation::Paste;
    if (creating && existing != nullptr)
        return fail("A playback action exists at this time");
    if (!creating && existing == nullptr)
        return fail("Unknown playback action");
    const json::Value* changes_member = arguments.find("changes");
    // For a new playback the settings are in the arguments themselves. For an update or removal
    // they are in changes, and if that is missing or not an object, nothing is changed.
    const json::Value& changes =
        creating
            ? arguments
            : (changes_member != nullptr && changes_member->is_object() ? *changes_member : none);
    std::int64_t new_time = old_time;
    // When creating, this reads the same time_ms once more, so the two times are equal. In an
    // update, a different value moves the playback.
    if ((changes.find("time_ms") != nullptr))
        new_time = KESMO_TRY(time_ms_at_key(changes, "time_ms"));
    // Without the first test, an update that keeps its time would find the playback itself and be
    // refused.
    if (new_time != old_time && at_time(new_time) != nullptr)
        return fail("Another playback action is at that time");

    // 9 and 10. The content end before, and the symbol's document.
    const std::int64_t old_end = timeline_content_end(timeline, current, main_timeline);
    std::optional<std::int64_t> resource_id = integer_at(player.element, "resourceId");
    for (const json::Value& resource : array_at_key(&document, "resources"))
        if (resource_id && integer_at(&resource, "id") == resource_id) {
            player.resource = &resource;
            break;
        }
    if (player.base == symbol_playback_base)
        player.symbol_document =
            KESMO_TRY(symbol_playback_sidecar(files, player.resource ? *player.resource : none));

    // 11 and 12. What the caller last saw.
    const json::Value* wire = arguments.find("wire");
    std::optional<json::Value> previous;
    if (operation == Operation::Update || operation == Operation::Remove)
        previous = KESMO_TRY(playback_api_form(*existing, player.base));
    else if (operation == Operation::Paste)
        previous = KESMO_TRY(playback_api_form(wire != nullptr ? *wire : none, player.base));
    // Stops an edit that is based on an outdated listing. A paste compares with the copied record,
    // and an add has no previous form, so an expected value given there has to equal an empty one.
    // Without expected there is no comparison.
    if (const json::Value* expected = arguments.find("expected"))
        if (!(*expected == previous.value_or(json::Value())))
            return fail("The selected playback action changed");

    // 13 and 14. The new record.
    std::optional<json::Value> record;
    // record stays unset for a removal, which the layout loop takes to mean that nothing is put
    // back.
    if (operation == Operation::Remove) {
        result.set("time_ms", json::Value::integer(old_time));
    } else {
        record = KESMO_TRY(build_record(player, operation, changes, previous ? &*previous : nullptr,
                                        existing, wire, arguments, reference, new_time, current));
        // The reply is read back from the finished record, so it includes defaults: a play added
        // without a speed returns speed_percent 100.
        json::Value form = KESMO_TRY(playback_api_form(*record, player.base));
        for (const auto& [key, member] : form.as_object())
            result.set(key, member);
    }

    // 15. Every layout that takes the edit.
    const json::Value before = timeline;
    const LayoutReach reach = LayoutReach::from_current(current);
    for (LayoutPair layout : element_layout_props(scene)) {
        const bool is_current = layout == current;
        if (!reach.reaches(layout))
            continue;
        json::Value* entry_animation = KESMO_TRY(layout_animations(
            timeline, layout.horizontal, layout.vertical, reference, MediaPlayback::With));
        // Another layout that has its own playback list keeps it. The current layout is edited
        // even if it carries the mark.
        if (!is_current && inherit_lists(*entry_animation, overridden_playback))
            continue;
        json::Value& stored = entry_animation->as_object()["playback"];
        // A copy is edited and set back after describe_playback has succeeded, so a failure there
        // leaves this layout's records as they were.
        json::Array playbacks = stored.is_array() ? stored.as_array() : json::Array{};
        auto found = std::find_if(playbacks.begin(), playbacks.end(),
                                  [&](const json::Value& r) { return action_time(r) == old_time; });
        // Layouts can hold different lists. One that already has an action at the time is skipped
        // when creating, and one without it is skipped otherwise; neither is an error, as the
        // current layout was checked above.
        if (creating) {
            if (found != playbacks.end())
                continue;
        } else {
            if (found == playbacks.end())
                continue;
            // An update is a removal followed by an append, and the sort puts the record in its
            // place. Moving 200 to 900 in the list 200, 500 leaves 500, and then gives 500, 900.
            playbacks.erase(found);
        }
        if (record)
            playbacks.push_back(*record);
        sort_playbacks(playbacks);
        json::Value updated(std::move(playbacks));
        // Made anew for each layout, because a symbol is measured for one layout and the same
        // record may need different values in another.
        PlaybackSource source = KESMO_TRY(source_in(player, layout));
        KESMO_TRY(describe_playback(source, updated));
        entry_animation->as_object().set("playback", std::move(updated));
        // Editing a layout other than the base gives it a list of its own. The mark keeps later
        // edits made from other layouts from changing that list.
        if (is_current && !layout.is_base()) {
            json::Value& inherit = entry_animation->as_object()["inherit"];
            // A missing member is turned into an array, but any other value that isn't an array is
            // refused and not overwritten.
            if (inherit.is_null())
                inherit = json::Array{};
            if (!inherit.is_array())
                return fail("Invalid inheritance");
            // Keeps the mark from being added again each time the same layout is edited.
            if (!inherit_lists(*entry_animation, overridden_playback))
                inherit.as_array().push_back(json::Value::integer(overridden_playback));
        }
    }

    // 16 and 17. The timeline's duration, and whether anything changed.
    refresh_timeline_duration(timeline, old_end, current, main_timeline);
    // Compared after the duration refresh, so a different duration counts as a change too. Adding
    // and pasting don't report this member.
    if (!creating)
        result.set("changed", !(timeline == before));
    return json::Value(std::move(result));
}

} // namespace kesmo::project

/*
 * Carries out timeline pane commands on selected keyframes and on selected items such as effects,
 * triggers and playback entries. edit_timeline_keys picks the road: override removal and edits of
 * keys alone go straight to their own operations, while the rest first get an ItemEditContext that
 * locates the scene and timeline. Changes go directly into the document step by step, so an error
 * partway does not undo the steps before it. The object packet that copy and cut produce is the
 * form paste_items reads back.
 */
#include <algorithm>
#include <map>
#include <tuple>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/preset_operations.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/easing.hpp>
#include <kesmo/project/timelines/animation_override_removal.hpp>
#include <kesmo/project/timelines/bulk_key_edit.hpp>
#include <kesmo/project/timelines/effect_rows.hpp>
#include <kesmo/project/timelines/playback_operation.hpp>
#include <kesmo/project/timelines/timeline_pane.hpp>

namespace kesmo::project {

namespace {

// Null and values that are not strings give false, so the result of find can be passed in
// unchecked.
bool is_text(const json::Value* value, std::string_view text) {
    return value != nullptr && value->is_string() && value->as_string() == text;
}

// Returns a reference, so the arguments must outlive its use.
const json::Array& list_at(const json::Value& arguments, std::string_view key) {
    return json::array_at_key(&arguments, key);
}

// Follows the indexes without checks. It needs a context from item_context and a document whose
// scenes and timelines have not been reordered or removed since.
json::Value& timeline_at(json::Value& document, const ItemEditContext& context) {
    return document.find("scenes")
        ->as_array()[context.scene_index]
        .find("timelines")
        ->find("timelines")
        ->as_array()[context.timeline_index];
}

// Turns the ids in the arguments into indexes once. Indexes stay usable when an edit reallocates
// an array, where pointers would not, but they go wrong if the lists are reordered. The pane is
// kept by pointer and must outlive the context.
Result<ItemEditContext> item_context(const TimelinePaneContext& pane, const json::Value& document,
                                     const json::Value& arguments) {
    ItemEditContext context;
    context.pane = &pane;
    const std::int64_t scene_id = KESMO_TRY(json::integer_at_key(arguments, "scene_id"));
    context.scene_index = KESMO_TRY(index_of_id(member_or_null(&document, "scenes"), scene_id));
    // The search above succeeded, so scenes exists and holds this index.
    const json::Value& scene = document.find("scenes")->as_array()[context.scene_index];
    const std::int64_t timeline_id = KESMO_TRY(json::integer_at_key(arguments, "timeline_id"));
    context.timeline_index = KESMO_TRY(index_of_id(
        member_or_null(json::member_at(&scene, "timelines"), "timelines"), timeline_id));
    context.current = document_current_layout(document.find("layoutBreakpoints"));
    return context;
}

// Also true for an empty list. The commands that test it arrive with at least one item, since
// edit_timeline_keys sends a selection without items elsewhere.
bool only_effects(const json::Array& items) {
    return std::all_of(items.begin(), items.end(), [](const json::Value& item) {
        return is_text(item.find("kind"), "effect");
    });
}

// Gives one curve to the selected keys through bulk_key_edit and to the selected effects through
// the preset operation. Items of other kinds are skipped without an error. The curve is checked
// before anything changes.
Result<json::Value> easing_command(const ItemEditContext& context, json::Value& document,
                                   const json::Value& arguments) {
    const std::int64_t code = KESMO_TRY(json::integer_at_key(arguments, "curve"));
    const std::optional<std::string> name = easing_name(code);
    if (!name)
        return fail("Invalid easing curve");
    // Remains the result when no keys are selected and bulk_key_edit is not called.
    json::Value result = json::Object{{"keys", json::Array{}}};
    if (!list_at(arguments, "keys").empty())
        result = KESMO_TRY(bulk_key_edit(document, arguments));
    for (const json::Value& item : list_at(arguments, "items")) {
        if (!is_text(item.find("kind"), "effect"))
            continue;
        (void)KESMO_TRY(resolve_timeline_item(context, document, item));
        // The selector identifies the effect, and adding "changes" turns it into the update
        // request. The resolve step above matters only for its failure, so its value is dropped.
        json::Value selector = timeline_item_selector(context, document, item);
        selector.as_object().set("changes", json::Object{{"easing", *name}});
        (void)KESMO_TRY(preset_operation(document, "update_timeline_preset_animation", selector,
                                         context.pane->custom_effects, PresetCaller::Tools));
    }
    result.as_object().set("items", list_at(arguments, "items"));
    return result;
}

// The target lookup serves as a check before the document is changed, and its value is dropped.
// The returned item describes the new playback entry with values copied from the arguments, null
// where one is absent.
Result<json::Value> add_playback(const ItemEditContext& context, json::Value& document,
                                 const json::Value& arguments) {
    (void)KESMO_TRY(find_item_target(document, context.scene_index, arguments));
    (void)KESMO_TRY(timeline_playback_operation(context.pane->files, document,
                                                "add_timeline_playback", arguments));
    auto copy = [&](std::string_view key) {
        const json::Value* member = arguments.find(key);
        return member != nullptr ? *member : json::Value();
    };
    return json::Value(
        json::Object{{"items", json::Array{json::Object{{"element_id", copy("element_id")},
                                                        {"kind", "playback"},
                                                        {"layer", copy("layer")},
                                                        {"time_ms", copy("time_ms")}}}},
                     {"keys", json::Array{}}});
}

// Places the packet's items relative to time_ms, then its keys, and fails only when neither
// produced anything.
Result<void> paste_items(const ItemEditContext& context, json::Value& document,
                         const json::Value& arguments, const json::Value& packet,
                         json::Value& result) {
    const std::int64_t t0 = KESMO_TRY(json::time_ms_at_key(arguments, "time_ms"));
    const json::Array& destinations = list_at(arguments, "elements");
    json::Array out;
    json::Array dropped;
    for (const json::Value& copied : json::array_at_key(&packet, "items")) {
        const std::int64_t offset = KESMO_TRY(json::time_ms_at_key(copied, "offset_ms"));
        // Pasting at 5000 puts a trigger with offset 200 at 5200. The sum fits easily in 64 bits
        // but can still leave the allowed range, as 999999999 plus 1 does, hence the check below.
        std::int64_t t = t0 + offset; // both within 0 to 999999999
        if (t >= 1000000000)
            return fail("Pasted items exceed timeline range");
        // Effects start at the paste time itself. item_command gives them offset 0 when copying
        // for the same reason.
        if (is_text(copied.find("kind"), "effect"))
            t = t0;
        KESMO_TRY(paste_timeline_item(context, document, copied, t, destinations, out, dropped));
    }
    const json::Array& keys = json::array_at_key(&packet, "keys");
    // Keys need a destination element. Without one they are left out, and the check further down
    // decides whether the paste as a whole failed.
    if (!keys.empty() && !destinations.empty()) {
        const std::int64_t offset = KESMO_TRY(json::time_ms_at_key(packet, "key_offset"));
        // bulk_key_edit expects a bare key list as the packet, so it gets a changed copy of the
        // arguments. Adding key_offset keeps the keys at their distance from the items: with a
        // trigger copied at 1000 and the first key at 1300, a paste at 5000 asks for the keys at
        // 5300.
        json::Value request = arguments;
        request.as_object().set("packet", keys);
        request.as_object().set("time_ms", json::Value::integer(t0 + offset));
        const json::Value pasted = KESMO_TRY(bulk_key_edit(document, request));
        result.as_object().set("keys", json::array_at_key(&pasted, "keys"));
    }
    if (out.empty() && json::array_at_key(&result, "keys").empty())
        return fail("No compatible destination for timeline items");
    result.as_object().set("items", std::move(out));
    if (!dropped.empty())
        result.as_object().set("dropped_actions", std::move(dropped));
    return {};
}

// Handles items together with any keys selected beside them. The end and duration are measured
// before the edits and compared afterwards. A cut passes through both the copy block and the
// delete block, in that order, because the packet has to be built while the items still exist.
Result<json::Value> item_command(const ItemEditContext& context, json::Value& document,
                                 const json::Value& arguments, const std::string& command) {
    json::Value& timeline = timeline_at(document, context);
    const bool first = context.timeline_index == 0;
    const std::int64_t end_before = timeline_content_end(timeline, context.current, first);
    const std::int64_t duration_before = json::integer_at(timeline, "duration").value_or(0);
    json::Value result = json::Object{{"items", json::Array{}}, {"keys", json::Array{}}};
    const json::Array& items = list_at(arguments, "items");
    const json::Array& keys = list_at(arguments, "keys");

    const json::Value* packet = arguments.find("packet");
    if (command == "paste" && packet != nullptr && packet->is_object()) {
        KESMO_TRY(paste_items(context, document, arguments, *packet, result));
    } else {
        // Each item is resolved against the document as the pages saw it.
        std::vector<json::Value> resolved;
        // Resolving the whole selection before the keys are edited makes an unknown or repeated
        // item fail while the document is untouched.
        for (const json::Value& item : items) {
            for (const json::Value& earlier : resolved)
                if (*earlier.find("selection") == item)
                    return fail("Duplicate selected timeline item");
            json::Value r = KESMO_TRY(resolve_timeline_item(context, document, item));
            r.as_object().set("selection", item);
            resolved.push_back(std::move(r));
        }
        // Replaces the whole result, keeping the keys and packet that the key edit returned. An
        // items list is added below if that result has none.
        if (!keys.empty())
            result = KESMO_TRY(bulk_key_edit(document, arguments));
        if (!result.find("items"))
            result.as_object().set("items", json::Array{});

        if (command == "copy" || command == "cut") {
            std::optional<std::int64_t> first_key;
            for (const json::Value& key : keys)
                if (std::optional<std::int64_t> time = json::integer_at(key, "time_ms"))
                    first_key = std::min(first_key.value_or(*time), *time);
            // The zero point of the packet is the earliest time among keys and items, effects
            // excepted. Keys at 1500 and 2000 with a trigger at 1200 give first_key 1500 and
            // origin 1200, so the trigger gets offset 0 and key_offset is 300.
            std::optional<std::int64_t> origin = first_key;
            for (const json::Value& item : items)
                if (!is_text(item.find("kind"), "effect"))
                    if (std::optional<std::int64_t> time = json::integer_at(item, "time_ms"))
                        origin = std::min(origin.value_or(*time), *time);
            const json::Value& scene = document.find("scenes")->as_array()[context.scene_index];
            json::Array copied;
            for (json::Value& r : resolved) {
                std::int64_t offset = 0;
                if (!is_text(r.find("kind"), "effect"))
                    offset = KESMO_TRY(json::integer_at_key(r, "time_ms")) - origin.value_or(0);
                r.as_object().set("offset_ms", json::Value::integer(offset));
                // The selection was kept only for the duplicate check and does not belong in the
                // packet.
                r.as_object().erase("selection");
                // The actions are gathered now, because a cut deletes the trigger further down.
                if (is_text(r.find("kind"), "trigger"))
                    r.as_object().set("copied_actions", KESMO_TRY(copied_trigger_actions(
                                                            document, scene, *r.find("wire"))));
                copied.push_back(r);
            }
            // Points into the packet that the key edit returned. The new object is built in full,
            // copying those keys, before set replaces the old packet.
            const json::Value* key_packet = result.find("packet");
            result.as_object().set(
                "packet",
                json::Object{{"items", std::move(copied)},
                             {"key_offset", json::Value::integer(
                                                first_key ? *first_key - origin.value_or(0) : 0)},
                             {"keys", key_packet != nullptr ? *key_packet : json::Array{}}});
            // A copy leaves the selection standing, while a cut empties it below.
            if (command == "copy")
                result.as_object().set("items", items);
        }
        if (command == "delete" || command == "cut") {
            // Works on a sorted copy and not in selection order, since the document changes with
            // each deletion.
            for (const json::Value& item :
                 items_by_group_desc(std::vector<json::Value>(items.begin(), items.end())))
                KESMO_TRY(delete_timeline_item(context, document, item));
            result.as_object().set("items", json::Array{});
        } else if (command == "move") {
            const std::int64_t delta = KESMO_TRY(json::integer_at_key(arguments, "delta_ms"));
            std::vector<json::Value> ordered =
                items_by_time(std::vector<json::Value>(items.begin(), items.end()));
            // A move to later times starts with the latest item, so each one goes to a place
            // already vacated: with triggers at 100 and 200 and a delta of 100, 200 moves to 300
            // before 100 moves to 200. The other way round, the first would land on one still
            // waiting to move.
            if (delta > 0)
                std::reverse(ordered.begin(), ordered.end());
            json::Array moved;
            for (const json::Value& item : ordered)
                moved.push_back(KESMO_TRY(move_timeline_item(context, document, item, delta)));
            result.as_object().set("items", std::move(moved));
        } else if (command == "effect-up" || command == "effect-down") {
            if (!keys.empty() || !only_effects(items))
                return fail("Select effects in a row");
            // Groups the effects by layer, element and effectLayer, so that a row is edited once
            // with all its selected members. The grouping is finished before the first edit, so
            // row numbers come from the unedited document.
            std::map<std::tuple<std::string, std::int64_t, std::int64_t>, std::vector<json::Value>>
                rows;
            for (const json::Value& item : items) {
                const json::Value r = KESMO_TRY(resolve_timeline_item(context, document, item));
                const std::string layer = KESMO_TRY(json::string_at_key(r, "layer"));
                const std::int64_t element = KESMO_TRY(json::integer_at_key(r, "element_id"));
                const std::int64_t row =
                    KESMO_TRY(json::integer_at_key(*r.find("wire"), "effectLayer"));
                rows[{layer, element, row}].push_back(item);
            }
            for (const auto& [row, members] : rows) {
                // The first member is enough to locate the row, and preset_ids then names the
                // members to move, in selection order.
                json::Value request = timeline_item_selector(context, document, members.front());
                request.as_object().set("command", command == "effect-up" ? "up" : "down");
                json::Array ids;
                for (const json::Value& member : members) {
                    const json::Value* id = member.find("preset_id");
                    ids.push_back(id != nullptr ? *id : json::Value());
                }
                request.as_object().set("preset_ids", std::move(ids));
                (void)KESMO_TRY(edit_effect_row(document, request));
            }
            result.as_object().set("items", items);
        } else if (command == "convert-effects") {
            if (!keys.empty() || !only_effects(items))
                return fail("Select effects to convert");
            // Conversion is a removal that asks for the effect to be kept as keyframes. The
            // result's items list stays empty because the selected effects are removed.
            for (const json::Value& item : items) {
                json::Value request = timeline_item_selector(context, document, item);
                request.as_object().set("keep_as_keyframes", true);
                (void)KESMO_TRY(preset_operation(document, "remove_timeline_preset_animation",
                                                 request, context.pane->custom_effects,
                                                 PresetCaller::Tools));
            }
        } else if (command != "copy") {
            // Copy did its work above and needs no branch, so what arrives here is a command that
            // none of the branches knows.
            return fail("Unsupported command for the selected timeline items");
        }
    }

    // A duration that followed the content goes on following it.
    json::Value& edited = timeline_at(document, context);
    // Say the end was 4000. If it drops to 3000, a duration of 4000 becomes 3000 and one of 6000
    // stays; if it grows to 7000, both become 7000. An unchanged end or a negative stored duration
    // leaves the member alone.
    const std::int64_t end_after = timeline_content_end(edited, context.current, first);
    if (duration_before >= 0 && end_after != end_before &&
        (duration_before == end_before || end_after > duration_before))
        edited.as_object().set("duration", json::Value::integer(end_after));
    return result;
}

} // namespace

// Override removal is tested first because it needs neither the item context nor a selection test.
Result<json::Value> edit_timeline_keys(const TimelinePaneContext& pane, json::Value& document,
                                       const json::Value& arguments) {
    const std::string command = KESMO_TRY(json::string_at_key(arguments, "command"));
    if (command == "remove-override")
        return remove_animation_override(document, arguments);
    const json::Value* packet = arguments.find("packet");
    // For paste the form of the packet decides: an object holds items, and anything else goes to
    // bulk_key_edit. Other commands take the item road once an item is selected. Deleting two keys
    // goes to bulk_key_edit directly, but with an effect selected as well it goes to item_command,
    // which calls bulk_key_edit for the keys itself.
    const bool item_road = (command == "paste" && packet != nullptr && packet->is_object()) ||
                           (command != "paste" && !list_at(arguments, "items").empty()) ||
                           command == "easing" || command == "add-playback";
    if (!item_road)
        return bulk_key_edit(document, arguments);
    // easing and add-playback branch off before item_command, so they do not pass through its
    // duration adjustment.
    const ItemEditContext context = KESMO_TRY(item_context(pane, document, arguments));
    if (command == "easing")
        return easing_command(context, document, arguments);
    if (command == "add-playback")
        return add_playback(context, document, arguments);
    return item_command(context, document, arguments, command);
}

} // namespace kesmo::project

#include <algorithm>
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/action_clipboard.hpp>
#include <kesmo/project/behaviours/action_records.hpp>
#include <kesmo/project/effects/preset_operations.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/timelines/bulk_key_edit.hpp>
#include <kesmo/project/timelines/playback_operation.hpp>
#include <kesmo/project/timelines/timeline_items.hpp>
#include <kesmo/project/timelines/timeline_markers.hpp>

namespace kesmo::project {

namespace {

constexpr std::int64_t trigger_event = 200;

json::Value& scene_at(json::Value& document, const ItemEditContext& context) {
    return document.find("scenes")->as_array()[context.scene_index];
}
const json::Value& scene_at(const json::Value& document, const ItemEditContext& context) {
    return document.find("scenes")->as_array()[context.scene_index];
}

json::Value& timeline_at(json::Value& document, const ItemEditContext& context) {
    return scene_at(document, context)
        .find("timelines")
        ->find("timelines")
        ->as_array()[context.timeline_index];
}
const json::Value& timeline_at(const json::Value& document, const ItemEditContext& context) {
    return scene_at(document, context)
        .find("timelines")
        ->find("timelines")
        ->as_array()[context.timeline_index];
}

json::Value member_copy(const json::Value& object, std::string_view key) {
    const json::Value* member = json::member_at(&object, key);
    return member != nullptr ? *member : json::Value();
}

bool is_text(const json::Value* value, std::string_view text) {
    return value != nullptr && value->is_string() && value->as_string() == text;
}

Result<void> run_markers(const ItemEditContext& context, json::Value& document,
                         std::string_view operation, const json::Value& selector) {
    (void)KESMO_TRY(timeline_marker_operation(document, operation, selector, context.pane->role));
    return {};
}

Result<json::Value> run_presets(const ItemEditContext& context, json::Value& document,
                                std::string_view operation, const json::Value& selector) {
    return preset_operation(document, operation, selector, context.pane->custom_effects,
                            PresetCaller::Tools);
}

Result<json::Value> run_playbacks(const ItemEditContext& context, json::Value& document,
                                  std::string_view operation, const json::Value& selector) {
    return timeline_playback_operation(context.pane->files, document, operation, selector);
}

Result<std::vector<std::string>> effect_edges(const json::Value& item, bool& from_drag) {
    const json::Value* edges = json::present_at(&item, "drag_edges");
    from_drag = edges != nullptr;
    if (edges == nullptr)
        edges = json::present_at(&item, "edges");
    std::vector<std::string> listed;
    if (edges == nullptr)
        return listed;
    if (!edges->is_array())
        return fail("Invalid effect edges");
    for (const json::Value& edge : edges->as_array()) {
        if (!is_text(&edge, "start") && !is_text(&edge, "text") && !is_text(&edge, "end"))
            return fail("Invalid effect edge");
        listed.push_back(edge.as_string());
    }
    return listed;
}

Result<std::int64_t> drag_effect_edges(const ItemEditContext& context, json::Value& document,
                                       const json::Value& item, json::Value selector,
                                       const std::vector<std::string>& edges, std::int64_t delta) {
    auto listed = [&](std::string_view edge) {
        return std::find(edges.begin(), edges.end(), edge) != edges.end();
    };
    const json::Value resolved = KESMO_TRY(resolve_timeline_item(context, document, item));
    const json::Value& preset = *resolved.find("wire");
    const PresetTimeSpan span = preset_time_span(preset);
    const std::int64_t ds = listed("start") ? delta : 0;
    const std::int64_t de = listed("end") ? delta : 0;
    const std::int64_t s2 = span.start + ds;
    const std::int64_t f2 = span.start + span.duration + de;
    if (s2 < 0 || f2 < s2 || f2 >= 1000000000)
        return fail("Item exceeds timeline range");
    json::Object changes;
    if (ds != 0)
        changes.set("start_time_ms", json::Value::integer(s2));
    if (ds != 0 || de != 0)
        changes.set("duration_ms", json::Value::integer(f2 - s2));
    if (listed("text")) {
        const std::uint64_t units = text_unit_count(preset);
        if (units >= 1) {
            double delay = 0;
            if (units > 1) {
                std::int64_t spread = (span.end + delta) - (span.start + span.duration);
                const json::Value* whole = preset.at_pointer("/effectOptions/animObject");
                if (whole != nullptr && whole->is_true())
                    spread -= f2 - s2;
                spread = std::max<std::int64_t>(spread, 0);
                const double per_unit =
                    static_cast<double>(spread) / static_cast<double>(units - 1);
                delay = f2 == s2 ? per_unit : per_unit * 100 / static_cast<double>(f2 - s2);
            }
            changes.set("options", json::Object{{"text_delay", json::Value::from_double(delay)}});
        }
    }
    if (!changes.empty()) {
        selector.as_object().set("changes", std::move(changes));
        (void)KESMO_TRY(
            run_presets(context, document, "update_timeline_preset_animation", selector));
    }
    return s2;
}

std::string free_label_name(const json::Value& timeline, const std::string& wanted) {
    std::string name = wanted;
    std::int64_t k = 0;
    auto taken = [&](const std::string& candidate) {
        for (const json::Value& label : json::array_at_key(&timeline, "map_label_to_ts"))
            if (is_text(label.find("label_name"), candidate))
                return true;
        return false;
    };
    while (taken(name))
        name = wanted + "_" + std::to_string(++k);
    return name;
}

Result<void> paste_trigger(const ItemEditContext& context, json::Value& document,
                           const json::Value& copied, std::int64_t t, json::Array& out,
                           json::Array& dropped) {
    const json::Value* wire = copied.find("wire");
    if (wire == nullptr || !wire->is_array() || wire->as_array().empty())
        return fail("Invalid trigger clipboard");
    json::Value& scene = scene_at(document, context);
    // Actions copied with what they name are bound again here by name; one
    // that finds nothing here is left out and reported.
    const json::Array* named = json::array_at(&copied, "copied_actions");
    json::Array actions;
    for (std::size_t i = 0; i < wire->as_array().size(); ++i) {
        json::Value action = wire->as_array()[i];
        if (named != nullptr && i < named->size()) {
            std::optional<json::Value> rebound = rebind_copied_action(
                document, &scene, (*named)[i], trigger_event, t, context.pane->role);
            if (!rebound) {
                auto api = action_to_api(action);
                dropped.push_back(json::Object{{"action", api ? *api : json::Value()},
                                               {"time_ms", json::Value::integer(t)}});
                continue;
            }
            action = std::move(*rebound);
        }
        if (action.is_object())
            json::object_member(action, "event_value").set("action_time", json::Value::integer(t));
        actions.push_back(std::move(action));
    }
    json::Value& timeline = timeline_at(document, context);
    json::Value& triggers = timeline.as_object()["triggers"];
    if (triggers.is_null())
        triggers = json::Array{};
    if (!triggers.is_array())
        return fail("Invalid triggers");
    if (actions.size() > trigger_action_limit)
        return fail("A trigger accepts at most 100 actions");
    if (actions.empty())
        return {};
    const std::int64_t group = static_cast<std::int64_t>(triggers.as_array().size());
    triggers.as_array().push_back(std::move(actions));
    out.push_back(json::Object{{"group_index", json::Value::integer(group)},
                               {"kind", "trigger"},
                               {"time_ms", json::Value::integer(t)}});
    return {};
}

} // namespace

Result<const json::Value*> find_item_target(const json::Value& document, std::size_t scene_index,
                                            const json::Value& item) {
    const json::Value& scene = document.find("scenes")->as_array()[scene_index];
    const json::Value* layer = item.find("layer");
    if (is_text(layer, "scene")) {
        const json::Value* locked = scene.find("isLocked");
        if (member_copy(scene, "id") != member_copy(item, "element_id") ||
            (locked != nullptr && locked->is_true()))
            return fail("Unknown or locked scene");
        return &scene;
    }
    if (!is_text(layer, "across") && !is_text(layer, "main"))
        return fail("Invalid timeline layer");
    const json::Value* container = &scene;
    if (layer->as_string() == "across") {
        const json::Array& across = json::array_at_key(&document, "acrossScenes");
        container = across.empty() ? nullptr : &across.front();
    }
    const std::int64_t id = KESMO_TRY(json::integer_at_key(item, "element_id"));
    if (container == nullptr)
        return fail("A selected element no longer exists");
    KESMO_TRY(check_key_element(*container, id));
    return find_element_by_id(*container, id);
}

json::Value timeline_item_selector(const ItemEditContext& context, const json::Value& document,
                                   const json::Value& item) {
    const json::Value& scene = scene_at(document, context);
    json::Object selector{{"scene_id", member_copy(scene, "id")},
                          {"timeline_id", member_copy(timeline_at(document, context), "id")}};
    for (std::string_view key :
         {"element_id", "layer", "time_ms", "preset_id", "name", "group_index"})
        if (const json::Value* member = json::member_at(&item, key))
            selector.set(key, *member);
    return selector;
}

Result<json::Value> resolve_timeline_item(const ItemEditContext& context,
                                          const json::Value& document, const json::Value& item) {
    const std::int64_t t = KESMO_TRY(json::time_ms_at_key(item, "time_ms"));
    const json::Value& timeline = timeline_at(document, context);
    json::Value resolved = item;
    const std::string kind = KESMO_TRY(json::string_at_key(item, "kind"));
    std::optional<json::Value> wire;
    if (kind == "label") {
        for (const json::Value& label : json::array_at_key(&timeline, "map_label_to_ts"))
            if (member_copy(label, "label_name") == member_copy(item, "name") &&
                json::integer_at(label, "label_value") == t) {
                wire = label;
                break;
            }
    } else if (kind == "trigger") {
        const TriggerGroup selector = KESMO_TRY(trigger_group_index(item));
        const std::vector<json::Value> actions =
            KESMO_TRY(find_trigger(selector, KESMO_TRY(timeline_trigger_groups(timeline)), t));
        if (!actions.empty())
            wire = json::Array(actions.begin(), actions.end());
    } else if (kind == "playback" || kind == "effect") {
        const json::Value* target =
            KESMO_TRY(find_item_target(document, context.scene_index, item));
        const bool scene = is_text(item.find("layer"), "scene");
        json::Value owner = member_copy(*target, "id");
        if (is_text(item.find("layer"), "across"))
            owner = json::Array{std::move(owner)};
        const json::Value* entry = nullptr;
        for (const json::Value& candidate : json::array_at_key(&timeline, "respAnims"))
            if (integer_layout_ids(candidate) == context.current) {
                entry = &candidate;
                break;
            }
        const json::Value* animation =
            entry != nullptr ? element_animation_entry(*entry, scene, owner) : nullptr;
        if (animation == nullptr)
            return fail("Missing timeline track");
        resolved.as_object().set("element_type", member_copy(*target, "type"));
        if (kind == "playback") {
            for (const json::Value& playback : json::array_at_key(animation, "playback"))
                if (json::integer_at(json::member_at(&playback, "event_value"), "action_time") ==
                    t) {
                    wire = playback;
                    break;
                }
        } else {
            for (const json::Value& preset : json::array_at_key(animation, "preset_anims"))
                if (member_copy(preset, "effectId") == member_copy(item, "preset_id") &&
                    preset_time_span(preset).start == t) {
                    wire = preset;
                    break;
                }
        }
    } else {
        return fail("Unknown timeline item");
    }
    if (!wire)
        return fail("The selected timeline item changed");
    resolved.as_object().set("wire", std::move(*wire));
    return resolved;
}

Result<void> delete_timeline_item(const ItemEditContext& context, json::Value& document,
                                  const json::Value& item) {
    const json::Value selector = timeline_item_selector(context, document, item);
    const std::string kind = KESMO_TRY(json::string_at_key(item, "kind"));
    if (kind == "label")
        return run_markers(context, document, "remove_timeline_label", selector);
    if (kind == "trigger")
        return run_markers(context, document, "remove_timeline_trigger", selector);
    if (kind == "effect") {
        (void)KESMO_TRY(
            run_presets(context, document, "remove_timeline_preset_animation", selector));
        return {};
    }
    if (kind == "playback") {
        (void)KESMO_TRY(run_playbacks(context, document, "remove_timeline_playback", selector));
        return {};
    }
    return fail("Unknown timeline item");
}

Result<json::Value> move_timeline_item(const ItemEditContext& context, json::Value& document,
                                       const json::Value& item, std::int64_t delta) {
    json::Value selector = timeline_item_selector(context, document, item);
    const std::int64_t t = KESMO_TRY(json::integer_at_key(item, "time_ms"));
    std::int64_t moved;
    if (__builtin_add_overflow(t, delta, &moved) || moved < 0 || moved > json::latest_time_ms)
        return fail("Item exceeds timeline range");
    selector.as_object().set("changes", json::Object{{"time_ms", json::Value::integer(moved)}});
    const std::string kind = KESMO_TRY(json::string_at_key(item, "kind"));
    if (kind == "label") {
        KESMO_TRY(run_markers(context, document, "update_timeline_label", selector));
    } else if (kind == "trigger") {
        KESMO_TRY(run_markers(context, document, "update_timeline_trigger", selector));
    } else if (kind == "playback") {
        (void)KESMO_TRY(run_playbacks(context, document, "update_timeline_playback", selector));
    } else if (kind == "effect") {
        bool from_drag = false;
        const std::vector<std::string> edges = KESMO_TRY(effect_edges(item, from_drag));
        const bool both = std::find(edges.begin(), edges.end(), "start") != edges.end() &&
                          std::find(edges.begin(), edges.end(), "end") != edges.end();
        const bool whole = both || (edges.empty() && !from_drag);
        if (whole) {
            selector.as_object().set("changes",
                                     json::Object{{"start_time_ms", json::Value::integer(moved)}});
            (void)KESMO_TRY(
                run_presets(context, document, "update_timeline_preset_animation", selector));
        } else if (!edges.empty()) {
            moved = KESMO_TRY(drag_effect_edges(context, document, item, selector, edges, delta));
        } else {
            moved = t; // an empty drag moves nothing
        }
    } else {
        return fail("Unknown timeline item");
    }
    json::Value result = item;
    result.as_object().set("time_ms", json::Value::integer(moved));
    result.as_object().erase("drag_edges");
    return result;
}

Result<json::Value> copied_trigger_actions(const json::Value& document, const json::Value& scene,
                                           const json::Value& wire) {
    json::Array named;
    if (wire.is_array())
        for (const json::Value& action : wire.as_array())
            named.push_back(KESMO_TRY(build_action_params(document, &scene, action)));
    return json::Value(std::move(named));
}

Result<void> paste_timeline_item(const ItemEditContext& context, json::Value& document,
                                 const json::Value& copied, std::int64_t t,
                                 const json::Array& destinations, json::Array& out,
                                 json::Array& dropped) {
    json::Value selector = timeline_item_selector(context, document, copied);
    selector.as_object().set("time_ms", json::Value::integer(t));
    const json::Value wire = member_copy(copied, "wire");
    const json::Value* kind = copied.find("kind");

    if (is_text(kind, "label")) {
        const std::string wanted = KESMO_TRY(json::string_at_key(wire, "label_name"));
        const std::string name = free_label_name(timeline_at(document, context), wanted);
        selector.as_object().set("name", name);
        KESMO_TRY(run_markers(context, document, "add_timeline_label", selector));
        // The stored label keeps the copied label's other members.
        json::Value label = wire;
        if (label.is_object()) {
            label.as_object().set("label_name", name);
            label.as_object().set("label_value", json::Value::integer(t));
            timeline_at(document, context).find("map_label_to_ts")->as_array().back() = label;
        }
        out.push_back(
            json::Object{{"kind", "label"}, {"name", name}, {"time_ms", json::Value::integer(t)}});
        return {};
    }
    if (is_text(kind, "trigger"))
        return paste_trigger(context, document, copied, t, out, dropped);

    const bool effect = is_text(kind, "effect");
    if (destinations.empty()) {
        if (!effect || !is_text(copied.find("layer"), "scene"))
            return {};
        selector.as_object().set("element_id", member_copy(scene_at(document, context), "id"));
        selector.as_object().set("layer", "scene");
        (void)KESMO_TRY(find_item_target(document, context.scene_index, selector));
        selector.as_object().set("preset", wire);
        selector.as_object().set("start_time_ms", json::Value::integer(t));
        const json::Value pasted =
            KESMO_TRY(run_presets(context, document, "paste_timeline_preset", selector));
        out.push_back(json::Object{{"element_id", member_copy(selector, "element_id")},
                                   {"kind", "effect"},
                                   {"layer", "scene"},
                                   {"preset_id", member_copy(pasted, "preset_id")},
                                   {"time_ms", json::Value::integer(t)}});
        return {};
    }
    for (const json::Value& destination : destinations) {
        json::Value request = selector;
        const json::Array* pair = destination.is_array() ? &destination.as_array() : nullptr;
        const bool across = pair != nullptr && pair->size() >= 2 && (*pair)[1].as_integer() == 1;
        request.as_object().set("layer", across ? "across" : "main");
        request.as_object().set("element_id",
                                pair != nullptr && !pair->empty() ? (*pair)[0] : json::Value());
        const json::Value* target =
            KESMO_TRY(find_item_target(document, context.scene_index, request));
        json::Object pasted{{"element_id", member_copy(request, "element_id")},
                            {"kind", member_copy(copied, "kind")},
                            {"layer", member_copy(request, "layer")},
                            {"time_ms", json::Value::integer(t)}};
        if (effect) {
            request.as_object().set("preset", wire);
            request.as_object().set("start_time_ms", json::Value::integer(t));
            const json::Value done =
                KESMO_TRY(run_presets(context, document, "paste_timeline_preset", request));
            pasted.set("preset_id", member_copy(done, "preset_id"));
            out.push_back(std::move(pasted));
            continue;
        }
        // Audio and video take each other's playbacks; other kinds only their own.
        const std::int64_t target_type = KESMO_TRY(json::integer_at_key(*target, "type"));
        const std::int64_t copied_type = KESMO_TRY(json::integer_at_key(copied, "element_type"));
        const bool media =
            (target_type == 1 || target_type == 2) && (copied_type == 1 || copied_type == 2);
        if (target_type != copied_type && !media)
            continue;
        const json::Value listed =
            KESMO_TRY(run_playbacks(context, document, "list_timeline_playbacks", request));
        for (const json::Value& playback : json::array_at_key(&listed, "playbacks"))
            if (json::integer_at(playback, "time_ms") == t) {
                (void)KESMO_TRY(
                    run_playbacks(context, document, "remove_timeline_playback", request));
                break;
            }
        request.as_object().set("wire", wire);
        (void)KESMO_TRY(run_playbacks(context, document, "paste_timeline_playback", request));
        out.push_back(std::move(pasted));
    }
    return {};
}

std::vector<json::Value> items_by_time(std::vector<json::Value> items) {
    std::stable_sort(items.begin(), items.end(), [](const json::Value& a, const json::Value& b) {
        const std::optional<std::int64_t> x = json::integer_at(a, "time_ms");
        const std::optional<std::int64_t> y = json::integer_at(b, "time_ms");
        return x.has_value() != y.has_value() ? !x.has_value() : x.value_or(0) < y.value_or(0);
    });
    return items;
}

std::vector<json::Value> items_by_group_desc(std::vector<json::Value> items) {
    auto group = [](const json::Value& item) -> std::int64_t {
        const std::optional<std::int64_t> index = json::integer_at(item, "group_index");
        return index && *index >= 0 ? *index : -1;
    };
    std::stable_sort(items.begin(), items.end(), [&](const json::Value& a, const json::Value& b) {
        return group(a) > group(b);
    });
    return items;
}

} // namespace kesmo::project

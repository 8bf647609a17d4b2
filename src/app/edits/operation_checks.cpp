/*
 * Compares the JSON arguments of an edit with the selection, the current scene and the session's
 * recorded effects, and derives lists of effect targets from them. The selection holds pairs of
 * element id and across flag, and an effect target adds a preset id as a third number, so
 * across_flag must supply the flag wherever a row meets either. The two outside-selection checks
 * answer false for a missing list and stop at the first row that falls outside. The session
 * functions feed one another: the recorded targets become JSON rows, which are then compared with
 * the rows an edit brings.
 */
#include <algorithm>
#include <cmath>

#include <kesmo/app/edits/operation_checks.hpp>
#include <kesmo/json/json_members.hpp>

namespace kesmo::app {
namespace {

// A missing or non-string layer matches no name, so such a row is handled as an ordinary element
// of the scene.
bool on_layer(const json::Value& row, std::string_view layer) {
    const json::Value* value = row.find("layer");
    return value != nullptr && value->is_string() && value->as_string() == layer;
}

// Both numbers must match: with {5, 0} selected, element 5 on the across layer, {5, 1}, is not.
bool selected(std::span<const ElementPair> selection, std::int64_t id, std::int64_t across) {
    return std::find(selection.begin(), selection.end(), ElementPair{id, across}) !=
           selection.end();
}

bool finite_number(const json::Value& value) {
    const std::optional<double> number = value.as_double();
    return number && std::isfinite(*number);
}

const json::Array* rows_of(const json::Value* rows) {
    return rows != nullptr && rows->is_array() ? &rows->as_array() : nullptr;
}

} // namespace

std::int64_t across_flag(const json::Value& row) {
    return on_layer(row, "across") ? 1 : 0;
}

// A row on the "scene" layer stands for the scene itself, so its id is held against scene instead
// of the selection.
bool key_rows_outside_selection(const json::Value* rows, std::optional<std::int64_t> scene,
                                std::span<const ElementPair> selection) {
    const json::Array* list = rows_of(rows);
    if (list == nullptr)
        return false;
    for (const json::Value& row : *list) {
        // A row without an id is looked up as -1 below, so it counts as outside unless the
        // selection holds that number.
        const std::optional<std::int64_t> id = json::integer_at(row, "element_id");
        if (on_layer(row, "scene")) {
            // The test for a missing id comes first because two empty optionals compare equal:
            // without it, a row with no id would pass when scene is empty too.
            if (!id || id != scene)
                return true;
        } else if (!selected(selection, id.value_or(-1), across_flag(row))) {
            return true;
        }
    }
    return false;
}

bool items_outside_selection(const json::Value* items, std::optional<std::int64_t> scene,
                             std::span<const ElementPair> selection) {
    const json::Array* list = rows_of(items);
    if (list == nullptr)
        return false;
    for (const json::Value& item : *list) {
        const std::optional<std::int64_t> id = json::integer_at(item, "element_id");
        // Unlike key rows, an item that names no element is passed over, not reported.
        if (!id)
            continue;
        if (on_layer(item, "scene")) {
            const json::Value* kind = item.find("kind");
            const bool effect = kind && kind->is_string() && kind->as_string() == "effect";
            // On the scene layer just effects of the given scene are accepted. The id is known to
            // be present here, so an empty scene never equals it.
            if (!effect || id != scene)
                return true;
        } else if (!selected(selection, *id, across_flag(item))) {
            return true;
        }
    }
    return false;
}

// Keeps the order of the items and any repeats. Effects on the scene layer are left out, since
// they belong to no selected element.
std::vector<EffectTarget> collect_preset_targets(const json::Value& items,
                                                 std::span<const ElementPair> selection) {
    std::vector<EffectTarget> targets;
    const json::Array* list = rows_of(&items);
    if (list == nullptr)
        return targets;
    for (const json::Value& item : *list) {
        const json::Value* kind = item.find("kind");
        if (!kind || !kind->is_string() || kind->as_string() != "effect" || on_layer(item, "scene"))
            continue;
        const std::optional<std::int64_t> id = json::integer_at(item, "element_id");
        const std::optional<std::int64_t> preset = json::integer_at(item, "preset_id");
        if (!id || !preset || !selected(selection, *id, across_flag(item)))
            continue;
        targets.push_back({*id, across_flag(item), *preset});
    }
    return targets;
}

// Without both ids in the arguments nothing can be matched and the full copy is returned.
std::vector<EffectTarget> drop_preset_targets(std::span<const EffectTarget> targets,
                                              const json::Value& arguments) {
    std::vector<EffectTarget> kept(targets.begin(), targets.end());
    const std::optional<std::int64_t> id = json::integer_at(arguments, "element_id");
    const std::optional<std::int64_t> preset = json::integer_at(arguments, "preset_id");
    if (!id || !preset)
        return kept;
    const EffectTarget removed{*id, across_flag(arguments), *preset};
    // Removes every equal triple. With targets {4, 0, 7} and {4, 1, 7}, arguments naming element 4
    // and preset 7 without a layer drop just the first.
    std::erase(kept, removed);
    return kept;
}

// Needs at least two rows, each of 6 or 7 finite numbers; one bad row rejects the whole value.
bool is_point_rows(const json::Value& value) {
    if (!value.is_array() || value.as_array().size() < 2)
        return false;
    for (const json::Value& row : value.as_array()) {
        if (!row.is_array() || (row.as_array().size() != 6 && row.as_array().size() != 7))
            return false;
        if (!std::all_of(row.as_array().begin(), row.as_array().end(), finite_number))
            return false;
    }
    return true;
}

bool is_numeric_rect(const json::Value& value) {
    if (!value.is_array() || value.as_array().size() != 4)
        return false;
    const json::Array& rect = value.as_array();
    if (!std::all_of(rect.begin(), rect.end(), finite_number))
        return false;
    // The dereferences rely on the finite_number pass above. Zero is accepted for the third and
    // fourth numbers, a negative is not.
    return *rect[2].as_double() >= 0 && *rect[3].as_double() >= 0;
}

bool keyframes_has_key(const json::Value* record, std::string_view field) {
    const json::Value* keyframes = json::member_at(record, "keyframes");
    return keyframes != nullptr && keyframes->is_object() && keyframes->find(field) != nullptr;
}

bool overrides_contain(const json::Value* record, const json::Value& field) {
    const json::Array& overrides = json::array_at_key(record, "overrides");
    return std::find(overrides.begin(), overrides.end(), field) != overrides.end();
}

// Tells whether "changes" would alter the value given beside it under the same key. A key absent
// from "changes" alters nothing.
bool member_differs(const json::Value& arguments, std::string_view key) {
    const json::Value* changed = json::member_at(json::member_at(&arguments, "changes"), key);
    if (changed == nullptr)
        return false;
    const json::Value* given = arguments.find(key);
    // A null change equals an absent value, so clearing something that was not given is no
    // difference.
    return given == nullptr ? !changed->is_null() : *changed != *given;
}

// The recorded rows count just while they belong to the current scene and the timeline shown for
// it still equals the one they were recorded with; otherwise the list is empty.
std::vector<EffectTarget> session_effect_targets(const Session& session) {
    if (session.presets && session.current_scene &&
        session.presets->scene == *session.current_scene)
        if (auto shown = session_scene(session, *session.current_scene);
            shown && *shown == session.presets->timeline)
            return session.presets->rows;
    return {};
}

json::Value session_effect_rows(const Session& session) {
    json::Array rows;
    for (const EffectTarget& row : session_effect_targets(session))
        rows.push_back(json::Array{json::Value::integer(row[0]), json::Value::integer(row[1]),
                                   json::Value::integer(row[2])});
    return json::Value(std::move(rows));
}

// Arrays compare in order, so the same rows rearranged count as a change. When the session's rows
// no longer apply, any non-empty list does too.
bool effect_rows_changed(const json::Value* effects, const Session& session) {
    return effects != nullptr && *effects != session_effect_rows(session);
}

// The returned view points into the argument's storage, so it must not outlive that text.
std::optional<std::string_view> shape_path_action(std::string_view action) {
    if (action == "key" || action == "edit")
        return action;
    return std::nullopt;
}

} // namespace kesmo::app

/*
 * Turns a list of Canvas actions into typed edits and applies them to a project. Each action names
 * its element in the first parameter, which must be part of the current selection, and its command
 * code picks the parser for the rest. Anchor edits are collected in order, while geometry edits
 * are merged per element, so several actions on one element end up in a single edit. The whole
 * list is parsed before the project is touched, which means one malformed action rejects
 * everything. The undo name is worked out separately from the raw actions.
 */
#include <algorithm>
#include <optional>

#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/properties/canvas_actions.hpp>

namespace kesmo::project {
namespace {

// Actions with this code are dropped before their parameters are looked at, so they may lack
// parameters or name an unselected element.
constexpr std::int64_t skipped_cmd = 115;

// Null means either that the index is past the end or that the parameter has no `value`. Parsers
// that report an incomplete action differently from a bad value test the size first.
const json::Value* param(const json::Array& params, std::size_t i) {
    return i < params.size() ? params[i].find("value") : nullptr;
}

std::optional<std::int64_t> integer_param(const json::Array& params, std::size_t i) {
    const json::Value* value = param(params, i);
    return value != nullptr ? value->as_integer() : std::nullopt;
}

Result<std::int64_t> anchor_integer(const json::Array& params, std::size_t i) {
    auto value = integer_param(params, i);
    if (!value)
        return fail("Invalid motion path anchor");
    return *value;
}

// Expects command 29, 30 or 32; any other code would be taken for a move. Parameter 1 is the
// anchor index and, except for a removal, 2 to 7 are the six coordinates. Parameter 8 is the time
// of an insertion, which may be followed by an effect id at 9, but for a move 8 is itself the
// effect id.
Result<MotionAnchorEdit> parse_anchor(std::int64_t cmd, const json::Array& params, std::int64_t id,
                                      std::int64_t layer) {
    MotionAnchorEdit edit;
    edit.element_id = id;
    edit.layer = layer;
    edit.kind = cmd == 29 ? AnchorEditKind::insert
                          : (cmd == 30 ? AnchorEditKind::remove : AnchorEditKind::move);
    if (params.size() < 2)
        return fail("Incomplete Canvas action");
    const std::int64_t index = KESMO_TRY(anchor_integer(params, 1));
    // Tested before the cast, because -1 would turn into a huge unsigned index.
    if (index < 0)
        return fail("Invalid motion path anchor");
    edit.index = static_cast<std::size_t>(index);
    if (cmd == 30) {
        // The effect id of a removal is optional; without it the edit keeps its initial value.
        if (params.size() > 2)
            edit.effect_id = KESMO_TRY(anchor_integer(params, 2));
        return edit;
    }
    // The array order is the parameter order: parameter 2 goes to x, parameter 7 to y2.
    double* numbers[] = {&edit.x, &edit.y, &edit.x1, &edit.y1, &edit.x2, &edit.y2};
    for (std::size_t i = 0; i < 6; ++i) {
        if (2 + i >= params.size())
            return fail("Incomplete Canvas action");
        auto number = finite_number(param(params, 2 + i));
        if (!number)
            return fail("Invalid motion path anchor");
        *numbers[i] = *number;
    }
    // The loop has already secured eight parameters, so this catches a list that ends right after
    // the coordinates.
    if (params.size() < 9)
        return fail("Incomplete Canvas action");
    const std::int64_t p8 = KESMO_TRY(anchor_integer(params, 8));
    if (cmd == 32) {
        edit.effect_id = p8;
        return edit;
    }
    edit.time = p8;
    if (params.size() > 9)
        edit.effect_id = KESMO_TRY(anchor_integer(params, 9));
    return edit;
}

// Parameter 4 lists property codes and the values follow from parameter 5 in the same order. Codes
// [0, 2] therefore need exactly seven parameters, with the value for 0 at index 5 and the value
// for 2 at index 6.
Result<void> parse_geometry(const json::Array& params, ElementGeometryEdit& edit) {
    if (params.size() <= 4)
        return fail("Incomplete Canvas action");
    const json::Value* codes = param(params, 4);
    if (codes == nullptr || !codes->is_array() || codes->as_array().empty() ||
        params.size() != codes->as_array().size() + 5)
        return fail("Incomplete geometry properties");
    for (std::size_t i = 0; i < codes->as_array().size(); ++i) {
        auto code = codes->as_array()[i].as_integer();
        if (!code)
            return fail("Invalid geometry property");
        // Called for its failure alone: an unknown code is refused during parsing, before any
        // document is edited.
        KESMO_TRY(geometry_property_keys(*code));
        auto value = finite_number(param(params, 5 + i));
        // Codes 4 and 5 are width and height, which may be zero but not negative.
        if (!value || ((*code == 4 || *code == 5) && *value < 0))
            return fail("Invalid geometry value");
        // The edit is shared by all actions on this element, so a code that comes again overwrites
        // the earlier value.
        edit.values[*code] = *value;
    }
    return {};
}

Result<void> parse_adjustments(const json::Array& params, ElementGeometryEdit& edit) {
    if (params.size() < 2)
        return fail("Incomplete Canvas action");
    const json::Value* count = param(params, 1);
    auto n = count != nullptr ? count->as_integer() : std::nullopt;
    // The sign is tested first so that the cast cannot wrap. A count of 2 needs four parameters:
    // the element, the count and two adjustments.
    if (!n || *n < 0 || static_cast<std::size_t>(*n) != params.size() - 2)
        return fail("Invalid shape adjustment count");
    json::Array values;
    for (std::size_t i = 2; i < params.size(); ++i) {
        const json::Value* value = param(params, i);
        // A parameter without a value still takes up a slot, because adjustments are told apart by
        // position and skipping one would shift the rest.
        values.push_back(value != nullptr ? *value : json::Value());
    }
    edit.object.as_object().set("shape_adjustments", json::Value(std::move(values)));
    return {};
}

// The points arrive as JSON text inside a string, so they are parsed a second time here. One bad
// point refuses the whole path, while an empty list of points is accepted.
Result<void> parse_freeform(const json::Array& params, ElementGeometryEdit& edit) {
    if (params.size() < 2)
        return fail("Incomplete Canvas action");
    const json::Value* text = param(params, 1);
    if (text == nullptr || !text->is_string())
        return fail("Missing freeform points");
    const json::Value points = KESMO_TRY(json::parse(text->as_string()));
    if (!points.is_array())
        return fail("Invalid freeform point");
    if (params.size() < 3)
        return fail("Incomplete Canvas action");
    const json::Value* size = param(params, 2);
    if (size == nullptr || !size->is_array() || size->as_array().size() < 2)
        return fail("Missing path width and height");
    json::Array written;
    for (const json::Value& point : points.as_array()) {
        if (!point.is_array() || point.as_array().size() < 6 || point.as_array().size() > 7)
            return fail("Invalid freeform point");
        const json::Array& p = point.as_array();
        if (!std::all_of(p.begin(), p.begin() + 6, [](auto& v) { return v.is_number(); }))
            return fail("Invalid freeform point");
        // The optional seventh number marks the point: 1 starts a subpath, 2 closes it. Without
        // it, or with another value, both flags are written as false.
        const std::int64_t kind = p.size() == 7 ? p[6].as_integer().value_or(0) : 0;
        written.push_back(json::Object{{"x", p[0]},
                                       {"y", p[1]},
                                       {"x1", p[2]},
                                       {"y1", p[3]},
                                       {"x2", p[4]},
                                       {"y2", p[5]},
                                       {"startpoint", json::Value(kind == 1)},
                                       {"closepath", json::Value(kind == 2)}});
    }
    edit.object.as_object().set("path", json::Object{{"points", json::Value(std::move(written))},
                                                     {"path_width", size->as_array()[0]},
                                                     {"path_height", size->as_array()[1]}});
    // This parameter may be absent. It does not go into the element's stored path; run_element
    // passes it on as the `_canvas_path` change.
    const json::Value* stage_path = param(params, 3);
    edit.stage_path = stage_path != nullptr ? *stage_path : json::Value();
    return {};
}

} // namespace

Result<ParsedCanvasCommand> parse_canvas_actions(const json::Value& actions,
                                                 CanvasSelection selection) {
    ParsedCanvasCommand parsed;
    // Something other than an array counts as no actions and succeeds with an empty command.
    if (!actions.is_array())
        return parsed;
    for (const json::Value& action : actions.as_array()) {
        const json::Value* cmd_value = action.find("cmd");
        // -1: no integer code, which no action uses.
        const std::int64_t cmd = cmd_value != nullptr ? cmd_value->as_integer().value_or(-1) : -1;
        if (cmd == skipped_cmd)
            continue;
        const json::Value* params_value = action.find("params");
        if (params_value == nullptr || !params_value->is_array())
            return fail("Missing Canvas parameters");
        const json::Array& params = params_value->as_array();
        if (params.empty())
            return fail("Incomplete Canvas action");
        const json::Value* element = param(params, 0);
        if (element == nullptr || !element->is_array() || element->as_array().size() != 2)
            return fail("Missing Canvas element");
        const auto id = element->as_array()[0].as_integer();
        const auto layer = element->as_array()[1].as_integer();
        if (!element->as_array()[1].is_number() || !id || !layer)
            return fail("Invalid Canvas element");
        // Id and layer are compared together, since the same id can occur in both layers. A
        // selected pair (7, 0) does not allow an action on (7, 1).
        if (std::find(selection.begin(), selection.end(), std::pair{*id, *layer}) ==
            selection.end())
            return fail("The Canvas selection changed");
        if (cmd == 29 || cmd == 30 || cmd == 32) {
            parsed.anchors.push_back(KESMO_TRY(parse_anchor(cmd, params, *id, *layer)));
            continue;
        }
        if (cmd != 1000 && cmd != 1009 && cmd != 1038)
            return fail("Unsupported Canvas edit");
        // The first action on an element creates its edit and later ones add to it, so geometry,
        // adjustments and a freeform path can travel together.
        ElementGeometryEdit& edit = parsed.elements[{*id, *layer}];
        if (cmd == 1000)
            KESMO_TRY(parse_geometry(params, edit));
        else if (cmd == 1009)
            KESMO_TRY(parse_adjustments(params, edit));
        else
            KESMO_TRY(parse_freeform(params, edit));
    }
    return parsed;
}

Result<EditOutcome<NoResult>> canvas_geometry_action(const Project& project,
                                                     const CanvasContext& context,
                                                     const json::Value& actions,
                                                     std::string_view text) {
    const ParsedCanvasCommand parsed = KESMO_TRY(parse_canvas_actions(actions, context.selection));
    const SceneEntry* at = KESMO_TRY(require_scene_entry(project, context.scene_id));
    // The scene index is the distance of the found entry from the start of the project's scenes,
    // so `at` must point into that same vector.
    const CanvasGeometryRequest request{context.scene_id, context.timeline_id, context.time,
                                        static_cast<std::size_t>(at - project.scenes->data()),
                                        text};
    return apply_canvas_geometry(project, request, parsed.anchors, parsed.elements);
}

// Anchor and adjustment actions override the given text, and the last of them in the list wins.
// Command 1000 names the step just when nothing else has so far: 1000 followed by 29 gives "Insert
// Anchor Point", and 1000 with the text "Paste Path" keeps "Paste Path".
std::string canvas_geometry_undo_name(const json::Value& actions, std::string_view text) {
    std::string name;
    if (text == "Paste Path" || text == "Change Path" || text == "Fit Size to Path")
        name = text;
    if (actions.is_array())
        for (const json::Value& action : actions.as_array()) {
            const json::Value* cmd_value = action.find("cmd");
            const auto cmd = cmd_value != nullptr ? cmd_value->as_integer() : std::nullopt;
            if (cmd == 29)
                name = "Insert Anchor Point";
            else if (cmd == 30)
                name = "Remove Anchor Point";
            else if (cmd == 32)
                name = "Move Anchor Point";
            else if (cmd == 1009)
                name = "Change Shape Adjustment";
            else if (cmd == 1000 && name.empty())
                name = "Change Geometry";
        }
    return name.empty() ? "Change Geometry" : name;
}

} // namespace kesmo::project

/*
 * Turns a list of Canvas actions into one named manifest edit, if it is a single breakpoint move
 * or holds nothing but container sizes. canvas_layout_edit recognises actions by their cmd number,
 * converts their parameters into operation arguments and passes them to layout_edit, which runs
 * the operation inside apply_manifest_edit. An empty optional means the list is of another kind;
 * an error means it was recognised but could not be applied.
 */
#include <kesmo/project/layouts/canvas_layout_edit.hpp>
#include <kesmo/project/layouts/layout_operation.hpp>

namespace kesmo::project {
namespace {

constexpr std::int64_t width_cmd = 59;
constexpr std::int64_t height_cmd = 60;
constexpr std::int64_t breakpoint_cmd = 91;
constexpr std::int64_t largest_container = 10000;

// A missing or non-integer cmd gives -1, which matches none of the commands above.
std::int64_t cmd_of(const json::Value& action) {
    const json::Value* cmd = action.find("cmd");
    return cmd != nullptr ? cmd->as_integer().value_or(-1) : -1;
}

// The parameters of an action, exactly `count` of them.
Result<const json::Array*> params_of(const json::Value& action, std::size_t count) {
    const json::Value* params = action.find("params");
    if (params == nullptr || !params->is_array() || params->as_array().size() != count)
        return fail("Invalid Canvas layout parameters");
    return &params->as_array();
}

// Both the type tag 1 and an integer value are required; either one alone is refused.
Result<std::int64_t> integer_param(const json::Value& param) {
    const json::Value* type = param.find("type");
    const json::Value* value = param.find("value");
    const auto number = value != nullptr ? value->as_integer() : std::nullopt;
    if (type == nullptr || type->as_integer() != 1 || !number)
        return fail("Expected Canvas integer");
    return *number;
}

// Carries the error over to the other Result type, or wraps the outcome with its name.
Result<std::optional<CanvasLayoutEdit>> named(Result<EditOutcome<json::Value>> outcome,
                                              std::string name) {
    if (!outcome)
        return fail(std::move(outcome.error()));
    return std::optional<CanvasLayoutEdit>(CanvasLayoutEdit{std::move(*outcome), std::move(name)});
}

} // namespace

Result<EditOutcome<json::Value>> layout_edit(const Project& project, std::string_view operation,
                                             const json::Value& arguments) {
    return apply_manifest_edit(project, [&](json::Value& document) {
        return apply_layout_operation(operation, arguments, project, document);
    });
}

Result<std::optional<CanvasLayoutEdit>> canvas_layout_edit(const Project& project,
                                                           const json::Value& actions) {
    if (!actions.is_array() || actions.as_array().empty())
        return std::optional<CanvasLayoutEdit>();
    const json::Array& list = actions.as_array();
    // A breakpoint move counts only when it is alone. Next to other actions it reaches the loop
    // below, which declines the whole list.
    if (list.size() == 1 && cmd_of(list.front()) == breakpoint_cmd) {
        const json::Array& params = *KESMO_TRY(params_of(list.front(), 3));
        const std::int64_t axis = KESMO_TRY(integer_param(params[0]));
        const std::int64_t id = KESMO_TRY(integer_param(params[1]));
        const std::int64_t value = KESMO_TRY(integer_param(params[2]));
        if (axis != 0 && axis != 1)
            return fail("Unknown breakpoint axis");
        // Only the axis is checked here; update_breakpoint checks the id and range and may shift
        // the value to fit between its neighbours.
        const json::Value arguments = json::Object{
            {"direction", json::Value(std::string(axis == 0 ? "horizontal" : "vertical"))},
            {"breakpoint_id", json::Value::integer(id)},
            {"changes", json::Object{{"value", json::Value::integer(value)}}}};
        return named(layout_edit(project, "update_breakpoint", arguments), "Update Breakpoint");
    }
    // The whole list is checked before any parameter is read, so a list with a foreign action is
    // declined rather than reported as malformed.
    for (const json::Value& action : list)
        if (const std::int64_t cmd = cmd_of(action); cmd != width_cmd && cmd != height_cmd)
            return std::optional<CanvasLayoutEdit>();

    json::Value changes = json::Object{};
    for (const json::Value& action : list) {
        const json::Array& params = *KESMO_TRY(params_of(action, 1));
        const std::int64_t size = KESMO_TRY(integer_param(params[0]));
        const std::string_view member = cmd_of(action) == width_cmd ? "width" : "height";
        // Finding the member already set means a second width or height in the same list, which is
        // refused instead of letting the last one win.
        if (size < 1 || size > largest_container || changes.find(member) != nullptr)
            return fail("Invalid container size");
        changes.as_object().set(member, json::Value::integer(size));
    }
    // Width 800 and height 600 become {"changes": {"width": 800, "height": 600}}, so both sizes
    // land in one edit.
    const json::Value arguments = json::Object{{"changes", std::move(changes)}};
    return named(layout_edit(project, "update_project", arguments), "Change Container Size");
}

} // namespace kesmo::project

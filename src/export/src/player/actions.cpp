#include <array>
#include <cmath>
#include <map>
#include <string>

#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/player/actions.hpp>
#include <kesmo/json/json_members.hpp>

#include "stored_values.hpp"

namespace kesmo::html_export {

namespace {

enum class OperandKind : std::uint8_t {
    Copy,        // a copy of the `action_data` member
    Speed,       // the speed's magnitude, then 1 when it is negative, else 0
    SignedSpeed, // the speed as it is
};

struct Operand {
    OperandKind kind = OperandKind::Copy;
    std::string_view key;
};

constexpr Operand copy(std::string_view key) {
    return {OperandKind::Copy, key};
}
constexpr Operand speed{OperandKind::Speed, {}};
constexpr Operand signed_speed{OperandKind::SignedSpeed, {}};

struct ActionRow {
    int code = 0;
    std::array<Operand, 3> operands{};
    int count = 0;
};

// Jumps to scenes and links have operands that depend on other operands;
// they are written apart.
constexpr int jump_to_scene = 100;
constexpr int go_to_url = 101;

constexpr ActionRow rows[] = {
    {1, {copy("timeline_id"), speed}, 2},
    {2, {copy("timeline_id"), speed}, 2},
    {3, {copy("timeline_id"), copy("time"), speed}, 3},
    {4, {copy("timeline_id")}, 1},
    {5, {copy("timeline_id"), copy("time")}, 2},
    {6, {copy("timeline_id")}, 1},
    {7, {copy("timeline_id"), copy("time")}, 2},
    {20, {copy("element_id"), speed}, 2},
    {21, {copy("element_id"), speed}, 2},
    {22, {copy("element_id"), copy("time"), speed}, 3},
    {23, {copy("element_id")}, 1},
    {24, {copy("element_id"), copy("time")}, 2},
    {25, {copy("element_id")}, 1},
    {26, {copy("element_id"), copy("time")}, 2},
    {40, {copy("element_id"), signed_speed}, 2},
    {41, {copy("element_id"), signed_speed}, 2},
    {42, {copy("element_id"), copy("time"), signed_speed}, 3},
    {43, {copy("element_id")}, 1},
    {44, {copy("element_id"), copy("time")}, 2},
    {45, {copy("element_id")}, 1},
    {46, {copy("element_id"), copy("volume")}, 2},
    {47, {copy("element_id")}, 1},
    {48, {}, 0},
    {49, {copy("element_id")}, 1},
    {50, {copy("element_id"), copy("time")}, 2},
    {51, {copy("element_id")}, 1},
    {70, {copy("element_id")}, 1},
    {71, {copy("element_id")}, 1},
    {72, {copy("element_id")}, 1},
    {jump_to_scene, {copy("scene_id")}, 1},
    {go_to_url, {copy("url"), copy("new_window")}, 2},
    {102, {copy("element_id"), copy("text")}, 2},
    {103, {copy("function_id")}, 1},
    {104, {copy("element_id"), copy("resourceId")}, 2},
};

const ActionRow* find_row(std::int64_t code) {
    for (const ActionRow& row : rows)
        if (row.code == code)
            return &row;
    return nullptr;
}

const json::Value& empty_data() {
    static const json::Value empty = json::Object{};
    return empty;
}

} // namespace

Result<json::Value> export_action(const json::Value& entry) {
    const std::int64_t code = KESMO_TRY(require_integer(entry, "action"));
    const ActionRow* row = find_row(code);
    if (row == nullptr)
        return std::unexpected(export_error("Unsupported action " + std::to_string(code)));
    const json::Value* stored = json::present_at(&entry, "action_data");
    const json::Value& data = stored != nullptr ? *stored : empty_data();
    const double speed_value = scaled_number(data.find("speed"), -2).value_or(0);

    json::Array action = array_of(json::Value::integer(code));
    for (int i = 0; i < row->count; ++i) {
        const Operand& operand = row->operands[static_cast<std::size_t>(i)];
        switch (operand.kind) {
        case OperandKind::Copy:
            action.push_back(copy_member(data, operand.key));
            break;
        case OperandKind::Speed:
            action.push_back(json::Value::from_double(std::fabs(speed_value)));
            action.push_back(json::Value::integer(speed_value < 0 ? 1 : 0));
            break;
        case OperandKind::SignedSpeed:
            action.push_back(json::Value::from_double(speed_value));
            break;
        }
    }
    if (code == jump_to_scene && !is_true_member(data, "trans_default")) {
        for (std::string_view key : {"trans_type", "trans_duration", "trans_easing"})
            action.push_back(copy_member(data, key));
        if (json::integer_at(data, "trans_type") == 2)
            action.push_back(copy_member(data, "trans_direction"));
    }
    if (code == go_to_url && is_true_member(data, "use_click_tag"))
        action.push_back(true);
    return json::Value(std::move(action));
}

Result<void> export_events(const json::Value& owner, json::Object& record) {
    const json::Value* events = json::present_at(&owner, "events");
    if (events == nullptr)
        return {};
    if (!events->is_array())
        return std::unexpected(export_error("Expected an array"));
    std::map<std::int64_t, json::Array> groups;
    for (const json::Value& handler : events->as_array()) {
        const std::int64_t event = KESMO_TRY(require_integer(handler, "event"));
        json::Value action = KESMO_TRY(export_action(handler));
        json::Array& group = groups[event];
        if (group.empty())
            group.push_back(json::Value::integer(event));
        group.push_back(std::move(action));
    }
    if (groups.empty())
        return {};
    json::Array grouped;
    grouped.reserve(groups.size());
    for (auto& [event, group] : groups)
        grouped.push_back(std::move(group));
    record.set("e", std::move(grouped));
    return {};
}

} // namespace kesmo::html_export

#pragma once

// The shapes of the edit command's arguments that the edits read as they
// came: a keyframe edit of a number-valued property and a stage position.

#include <cstdint>
#include <optional>
#include <string>

namespace kesmo::app {

// One keyframe edit of a number-valued property.
struct ScalarEdit {
    enum class Action { add, update, remove };
    Action action = Action::add;
    std::string property;
    std::uint32_t time = 0;
    std::optional<double> value;
    std::optional<double> minus;
    std::optional<std::uint32_t> new_time;
    std::optional<std::int64_t> easing;
    std::optional<bool> transition;
};

struct Position {
    double x = 0;
    double y = 0;
};

} // namespace kesmo::app

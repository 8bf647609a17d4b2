// Applied presets from anywhere through their time span, their retiming and
// the writing of their keys into an element's own: nothing crashes or
// overflows (the fuzz build traps undefined behaviour), spans never run
// backwards, retimed keys keep their order, and no number that was finite
// comes out infinite or NaN.
//
// The input is one JSON value. Its members "preset", "destination",
// "source", "element", "start" and "duration" are used when it is an
// object; otherwise the whole value plays every part.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/preset_keys.hpp>
#include <kesmo/project/model/animation/text_effects.hpp>

#include "fuzz_checks.hpp"

namespace json = kesmo::json;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;
using kesmo::fuzzing::part;

bool all_finite(const json::Value& value) {
    switch (value.kind()) {
    case json::Kind::number:
        return std::isfinite(*value.as_double());
    case json::Kind::array:
        for (const json::Value& element : value.as_array())
            if (!all_finite(element))
                return false;
        return true;
    case json::Kind::object:
        for (const auto& [name, member] : value.as_object())
            if (!all_finite(member))
                return false;
        return true;
    default:
        return true;
    }
}

void check_retimed(const json::Value& preset) {
    for (const json::Value& track : json::array_at_key(&preset, "keyframes")) {
        std::int64_t previous = INT64_MIN;
        for (const json::Value& key : json::array_at_key(&track, "keyValues")) {
            std::optional<std::int64_t> time = json::integer_at(key, "time");
            check(time && *time >= previous);
            previous = *time;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!input)
        return 0;
    const json::Value& preset = part(*input, "preset");
    const json::Value* start = input->is_object() ? input->find("start") : nullptr;
    const json::Value* duration = input->is_object() ? input->find("duration") : nullptr;

    const project::PresetTimeSpan span = project::preset_time_span(preset);
    check(span.duration >= 0);
    const project::KeySpan keys = project::preset_key_span(preset);
    check(keys.min <= keys.max && span.start == keys.min);

    json::Value retimed = preset;
    const std::int64_t start_ms = start ? start->as_integer().value_or(1000) : 1000;
    const std::int64_t duration_ms = duration ? duration->as_integer().value_or(500) : 500;
    if (project::retime_preset_keys(retimed, static_cast<std::uint64_t>(start_ms), duration_ms))
        check_retimed(retimed);

    json::Value destination = part(*input, "destination");
    const bool finite = all_finite(*input);
    for (auto mark : {project::MarkInherited::No, project::MarkInherited::Yes}) {
        json::Value copy = destination;
        if (project::apply_preset_keys(copy, part(*input, "source"), part(*input, "element"), {},
                                       mark))
            check(!finite || all_finite(copy));
    }
    return 0;
}

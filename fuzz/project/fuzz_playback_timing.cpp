// Stored tracks, playback lists and symbol documents from anywhere, through
// the sampling and timing readers: they never crash or overflow (the fuzz
// build traps undefined behaviour), a sample is finite, segments stay in the
// timeline range, and a symbol's length is one the timing model accepts.
//
// The input is one JSON value. Its members "track", "playbacks", "symbol"
// and "time" are used when it is an object; otherwise the whole value plays
// every part.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/motion_path.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>

#include "fuzz_checks.hpp"

namespace json = kesmo::json;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;
using kesmo::fuzzing::part;

void check_segments(const json::Array& segments) {
    for (const json::Value& segment : segments) {
        auto t = segment.find("t")->as_integer();
        auto d = segment.find("d")->as_integer();
        check(t && *t >= 0 && *t <= 2147483647);
        check(d.has_value());
    }
}

void run_source(const project::PlaybackSource& source, const json::Value& playbacks) {
    auto segments = project::playback_timestamp(source, playbacks);
    if (segments)
        check_segments(*segments);
    json::Value copy = playbacks;
    auto described = project::describe_playback(source, copy);
    check(described.has_value() == segments.has_value());
    if (described && !*described)
        check(copy == playbacks);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!input)
        return 0;
    const json::Value& track = part(*input, "track");
    const json::Value& playbacks = part(*input, "playbacks");
    const json::Value& symbol = part(*input, "symbol");
    const json::Value* time = input->is_object() ? input->find("time") : nullptr;
    const std::int64_t t = time != nullptr ? time->as_integer().value_or(500) : 500;

    if (auto sample = project::sample_track_at(track, t)) {
        check(std::isfinite(sample->x) && std::isfinite(sample->y));
        check(sample->fraction >= 0 && sample->fraction <= 1);
    }

    for (std::int64_t length : {std::int64_t{0}, std::int64_t{1000}, std::int64_t{2147483647}})
        for (bool looping : {false, true})
            run_source({length, {}, project::media_playback_base, looping}, playbacks);

    auto source = project::symbol_playback_length(symbol, symbol, 1, {800, 600}, {});
    if (source) {
        check(source->length >= 0 && source->length <= 2147483647);
        for (const auto& [name, label] : source->labels)
            check(label >= 0 && label <= 2147483647);
        run_source(*source, playbacks);
    }
    return 0;
}

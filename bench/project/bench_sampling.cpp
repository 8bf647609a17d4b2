// Sampling every animated property of 5,000 elements, frame by frame, at 60
// frames per second over a 10-second timeline. One iteration samples one
// frame of all elements; "frames_per_second" is how many such frames the
// sampler produces in a second (60 would keep up with playback). The second
// run samples one scene of 250 elements, what the stage shows at a time.
// The "entries found once" runs look each element's animation entry up once
// per timeline and sample through it, as a caller sampling a whole scene
// frame after frame can.
//
// The document is generated here: 20 scenes of 250 elements, each element
// animated by eight channels of four keys spread over the 10 seconds (opacity,
// rotation, both scales, width, height, border colour and the motion path
// with its anchors) and, on every third element, an effect preset's channel,
// eased with every curve in turn.

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <kesmo/json/json.hpp>
#include <kesmo/project/model/animation/sampling.hpp>

namespace {

using kesmo::json::Array;
using kesmo::json::Object;
using kesmo::json::Value;

constexpr int scene_count = 20;
constexpr int elements_per_scene = 250;
constexpr int frames = 600; // 10 s at 60 frames per second
constexpr std::uint32_t key_times[] = {0, 3000, 6500, 10000};

Value number(double x) {
    return Value::from_double(x);
}

Value channel(int type, std::string unit, int seed, bool colour = false) {
    Array keys;
    Array segments;
    for (int k = 0; k < 4; ++k) {
        const double x = (seed * 7 + k * 13) % 97;
        Value side = colour ? Value(Object{{"rgba", Value::integer(-16777216 + seed * 4099 + k)}})
                            : Value(Object{{"val", number(x / 100.0)}});
        keys.push_back(Object{{"time", Value::integer(key_times[k])},
                              {"type", Value::integer(colour ? 67 : 6)},
                              {"value", side},
                              {"valueMinus", side}});
        if (k < 3)
            segments.push_back(
                Object{{"easingCurve", Value::integer((seed + k) % 41)}, {"hasTransition", true}});
    }
    return Object{{"keyValues", std::move(keys)},
                  {"keyframeSegments", std::move(segments)},
                  {"type", Value::integer(type)},
                  {"unit", std::move(unit)}};
}

Value motion_channel(int seed) {
    Array keys;
    Array segments;
    Array anchors;
    for (int k = 0; k < 4; ++k) {
        const double x = 100.0 * k + seed % 50;
        const double y = 40.0 * ((k + seed) % 3);
        const Value point = Object{{"x", number(x)}, {"y", number(y)}};
        keys.push_back(Object{{"time", Value::integer(key_times[k])},
                              {"type", Value::integer(26)},
                              {"value", point},
                              {"valueMinus", point}});
        if (k < 3)
            segments.push_back(
                Object{{"easingCurve", Value::integer(seed % 41)}, {"hasTransition", true}});
        anchors.push_back(Object{{"time", Value::integer(key_times[k])},
                                 {"x", number(x)},
                                 {"x1", number(x - 30)},
                                 {"x2", number(x + 30)},
                                 {"y", number(y)},
                                 {"y1", number(y + 20)},
                                 {"y2", number(y - 20)}});
    }
    return Object{{"keyValues", std::move(keys)},
                  {"keyframeSegments", std::move(segments)},
                  {"motionPath", Object{{"points", std::move(anchors)}}},
                  {"type", Value::integer(6)},
                  {"unit", ""}};
}

struct Element {
    Value record;
    Value values;
};

struct Scene {
    Value timeline;
    std::vector<Element> elements;
};

std::vector<Scene> animated_scenes() {
    std::vector<Scene> scenes;
    int id = 1000;
    for (int s = 0; s < scene_count; ++s) {
        Scene scene;
        Array animations;
        for (int e = 0; e < elements_per_scene; ++e, ++id) {
            Array channels{channel(14, "%", id),           channel(11, "deg", id),
                           channel(7, "%", id + 1),        channel(8, "%", id + 2),
                           channel(4, "px", id + 3),       channel(5, "px", id + 4),
                           channel(17, "color", id, true), motion_channel(id)};
            Array presets;
            if (id % 3 == 0)
                presets.push_back(Object{{"keyframes", Array{channel(76, "deg", id + 5)}}});
            animations.push_back(Object{{"element_id", Value::integer(id)},
                                        {"keyframes", std::move(channels)},
                                        {"preset_anims", std::move(presets)}});
            Value values = Object{
                {"border", Object{{"color", Value::integer(-1)}, {"style", Value::integer(1)}}},
                {"filter", Object{{"h", Value::integer(0)}}},
                {"opacity", Value::integer(1)},
                {"path", Object{{"h", Value::integer(50)},
                                {"l", Value::integer(10)},
                                {"t", Value::integer(20)},
                                {"w", Value::integer(100)}}},
                {"transform", Object{{"rotate", Value::integer(0)},
                                     {"scaleX", Value::integer(1)},
                                     {"scaleY", Value::integer(1)}}},
            };
            scene.elements.push_back(
                {Object{{"id", Value::integer(id)}, {"type", Value::integer(5)}},
                 std::move(values)});
        }
        scene.timeline = Object{{"respAnims", Array{Object{{"animations", std::move(animations)},
                                                           {"hLayoutId", Value::integer(0)},
                                                           {"vLayoutId", Value::integer(0)}}}}};
        scenes.push_back(std::move(scene));
    }
    return scenes;
}

// Samples the first `state.range(0)` scenes per frame.
void BM_SampleEveryElementPerFrame(benchmark::State& state) {
    static const std::vector<Scene> scenes = animated_scenes();
    const auto sampled_scenes = static_cast<std::size_t>(state.range(0));
    int frame = 0;
    for (auto _ : state) {
        const auto time = static_cast<std::uint32_t>(frame * 1000 / 60);
        for (std::size_t s = 0; s < sampled_scenes; ++s)
            for (const Element& element : scenes[s].elements) {
                const Scene& scene = scenes[s];
                auto sampled = kesmo::project::sample_properties(
                    scene.timeline, {}, kesmo::project::ElementLayer::Main, element.record,
                    element.values, time);
                benchmark::DoNotOptimize(sampled);
            }
        frame = (frame + 1) % frames;
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["elements_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations() * sampled_scenes * elements_per_scene),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleEveryElementPerFrame)
    ->ArgName("scenes")
    ->Arg(scene_count)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

void BM_SampleThroughEntriesFoundOnce(benchmark::State& state) {
    static const std::vector<Scene> scenes = animated_scenes();
    const auto sampled_scenes = static_cast<std::size_t>(state.range(0));
    // Element i of a scene is animated by entry i of its timeline.
    std::vector<std::vector<const Value*>> entries(sampled_scenes);
    for (std::size_t s = 0; s < sampled_scenes; ++s)
        for (const Value& entry :
             scenes[s].timeline.at_pointer("/respAnims/0/animations")->as_array())
            entries[s].push_back(&entry);
    int frame = 0;
    for (auto _ : state) {
        const auto time = static_cast<std::uint32_t>(frame * 1000 / 60);
        for (std::size_t s = 0; s < sampled_scenes; ++s)
            for (std::size_t e = 0; e < scenes[s].elements.size(); ++e) {
                auto sampled = kesmo::project::sample_animation_entry(
                    *entries[s][e], scenes[s].elements[e].values, time);
                benchmark::DoNotOptimize(sampled);
            }
        frame = (frame + 1) % frames;
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["elements_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations() * sampled_scenes * elements_per_scene),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleThroughEntriesFoundOnce)
    ->ArgName("scenes")
    ->Arg(scene_count)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

} // namespace

BENCHMARK_MAIN();

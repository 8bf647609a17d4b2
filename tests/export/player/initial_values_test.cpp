// The values the export writes for time 0 are the values the editor shows
// at time 0: for every channel of the fixtures animated by one track, the
// base value written equals what sample_properties gives for the source.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/export/player/channels.hpp>
#include <kesmo/export/player/scenes.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/scene_layer.hpp>

#include "golden_fixtures.hpp"

namespace kesmo::html_export {
namespace {

using project::LayerKind;

const json::Value* first_animating_timeline(const json::Value& scene) {
    for (const json::Value& timeline : json::array_at_key(scene.find("timelines"), "timelines"))
        for (const json::Value& entry : json::array_at_key(&timeline, "respAnims"))
            for (const json::Value& animation : json::array_at_key(&entry, "animations"))
                for (std::string_view list : {"keyframes", "preset_anims", "playback"})
                    if (!json::array_at_key(&animation, list).empty())
                        return &timeline;
    return nullptr;
}

// The tracks of an animation, its own and its presets', by channel.
std::map<std::int64_t, std::vector<const json::Value*>>
tracks_by_channel(const json::Value& animation) {
    std::map<std::int64_t, std::vector<const json::Value*>> tracks;
    auto add = [&](const json::Value& track) {
        if (auto code = json::integer_at(track, "type"))
            tracks[*code].push_back(&track);
    };
    for (const json::Value& track : json::array_at_key(&animation, "keyframes"))
        add(track);
    for (const json::Value& preset : json::array_at_key(&animation, "preset_anims"))
        for (const json::Value& track : json::array_at_key(&preset, "keyframes"))
            add(track);
    return tracks;
}

// The members a channel's value at time 0 lives in.
std::vector<const json::Value*> places(const AnimatedChannel& channel, const json::Value& values,
                                       const json::Value* volume) {
    const json::Value* transform = values.find(project::transform_key(values));
    switch (channel.place) {
    case ChannelPlace::Values:
    case ChannelPlace::ShapePath:
        return {values.find(channel.member)};
    case ChannelPlace::Group:
    case ChannelPlace::Size:
        return {json::member_at(values.find(channel.container), channel.member)};
    case ChannelPlace::Transform:
        return {json::member_at(transform, channel.member)};
    case ChannelPlace::Position:
        return {json::member_at(transform, "translateX"), json::member_at(transform, "translateY")};
    case ChannelPlace::Volume:
        return {volume};
    }
    return {};
}

bool same_value(const json::Value* a, const json::Value* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->is_number() && b->is_number())
        return a->as_double() == b->as_double();
    return *a == *b;
}

std::string text_of(const json::Value* value) {
    return value != nullptr ? json::write_compact(*value) : "(none)";
}

TEST(InitialValues, AgreeWithTheEditorsSampleAtTimeZero) {
    std::vector<std::string> differences;
    int compared = 0;
    for (const testing::GoldenCase& golden : testing::golden_cases()) {
        const json::Value document = golden.document();
        std::vector<std::pair<LayerKind, const json::Value*>> layers;
        for (const json::Value& scene : json::array_at_key(&document, "scenes"))
            layers.emplace_back(LayerKind::Main, &scene);
        for (const json::Value& scene : json::array_at_key(&document, "acrossScenes"))
            layers.emplace_back(LayerKind::Across, &scene);

        for (const auto& [layer, scene] : layers) {
            const json::Value* timeline = first_animating_timeline(*scene);
            if (timeline == nullptr)
                continue;
            auto at_zero = scene_at_time_zero(*scene, layer);
            ASSERT_TRUE(at_zero) << at_zero.error().message;
            const json::Value& exported = *at_zero;
            for (const json::Value& entry : json::array_at_key(timeline, "respAnims")) {
                const project::LayoutPair layout = project::layout_ids(entry);
                for (const json::Value& animation : json::array_at_key(&entry, "animations")) {
                    const json::Value* target = animation.find("element_id");
                    std::optional<std::int64_t> id = target->as_integer();
                    if (layer == LayerKind::Across && target->is_array())
                        id = target->as_array().front().as_integer();
                    if (!id)
                        continue;
                    const json::Value* element = project::find_element_by_id(*scene, *id);
                    const json::Value* written = project::find_element_by_id(exported, *id);
                    if (element == nullptr)
                        continue;
                    const json::Value* values = json::member_at(
                        project::layout_entry(element->find("respProps"), layout), "values");
                    const json::Value* written_values = json::member_at(
                        project::layout_entry(written->find("respProps"), layout), "values");
                    // Without its entry for the layout the element takes nothing.
                    if (values == nullptr)
                        continue;
                    const project::SampledValues sampled =
                        project::sample_properties(*timeline, layout, layer, *element, *values, 0);
                    for (const auto& [code, tracks] : tracks_by_channel(animation)) {
                        if (tracks.size() != 1 ||
                            json::array_at_key(tracks.front(), "keyValues").empty())
                            continue;
                        const AnimatedChannel& channel = **animated_channel(code);
                        const auto ours = places(channel, *written_values, written->find("volume"));
                        const auto theirs = places(channel, sampled.values,
                                                   sampled.volume ? &*sampled.volume : nullptr);
                        for (std::size_t i = 0; i < ours.size(); ++i) {
                            ++compared;
                            if (!same_value(ours[i], theirs[i]))
                                differences.push_back(
                                    golden.name + " element " + std::to_string(*id) + " channel " +
                                    std::to_string(code) + ": export " + text_of(ours[i]) +
                                    ", editor " + text_of(theirs[i]));
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
    EXPECT_EQ(differences, std::vector<std::string>{});
}

} // namespace
} // namespace kesmo::html_export

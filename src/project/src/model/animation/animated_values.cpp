#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/animation/animated_values.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/sampling.hpp>

namespace kesmo::project {

AnimatedValues sample_animated_values(const json::Value& animation_entry, std::uint32_t time) {
    AnimatedValues values;
    const GoverningChannels channels = governing_channels(animation_entry, time);
    for (const GoverningChannels::Entry& entry : channels.entries())
        if (std::optional<json::Value> value = sample_key_values(*entry.channel, time))
            values.insert_or_assign(entry.type, std::move(*value));
    return values;
}

std::optional<AnimatedValues> animated_values_of_element(const json::Value* scene,
                                                         ElementLayer layer,
                                                         std::int64_t element_id,
                                                         std::optional<std::int64_t> timeline_id,
                                                         LayoutPair layout, std::uint32_t time) {
    if (scene == nullptr)
        return std::nullopt;
    const json::Value* timeline = timeline_id ? find_scene_timeline(*scene, *timeline_id) : nullptr;
    const json::Value* entry =
        timeline != nullptr ? layout_entry(timeline->find("respAnims"), layout) : nullptr;
    if (entry == nullptr)
        return AnimatedValues{};

    // An across-scene element is known by [id] so that it never takes the
    // animation of a scene element with the same id.
    json::Value matcher = json::Value::integer(element_id);
    if (layer == ElementLayer::Across)
        matcher = json::Array{std::move(matcher)};
    const json::Value* animation = element_animation_entry(*entry, false, matcher);
    return animation != nullptr ? sample_animated_values(*animation, time) : AnimatedValues{};
}

} // namespace kesmo::project

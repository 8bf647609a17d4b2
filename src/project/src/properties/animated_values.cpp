/*
 * Finds the animation of one element in a scene and samples its values at a given time. The search
 * narrows from the timeline to the entries of the wanted layout and then to the animation whose id
 * matches; that animation's governing channels are sampled one by one into a map keyed by type.
 */
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/keyframes/sampling.hpp>
#include <kesmo/project/properties/animated_values.hpp>

namespace kesmo::project {

// A channel that yields no value at this time leaves no entry, so callers must not expect each
// type to be present. If two entries share a type, the later one wins.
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
    // No scene gives an empty optional, whereas a scene in which nothing matches gives an empty
    // map.
    if (scene == nullptr)
        return std::nullopt;
    const json::Value* timeline = nullptr;
    if (timeline_id)
        for (const json::Value& candidate :
             json::array_at_key(json::member_at(scene, "timelines"), "timelines"))
            if (json::integer_at(candidate, "id") == timeline_id) {
                timeline = &candidate;
                break;
            }
    if (timeline == nullptr)
        return AnimatedValues{};

    // An across-scene element is known by [id] so that it never takes the
    // animation of a scene element with the same id.
    json::Value matcher = json::Value::integer(element_id);
    // Element 7 of the across layer is searched as [7], element 7 of the scene as 7.
    if (layer == ElementLayer::Across)
        matcher = json::Array{std::move(matcher)};
    for (const json::Value& entry : json::array_at_key(timeline, "respAnims")) {
        if (layout_ids(entry) != layout)
            continue;
        for (const json::Value& animation : json::array_at_key(&entry, "animations")) {
            const json::Value* id = animation.find("element_id");
            if (id != nullptr && *id == matcher)
                return sample_animated_values(animation, time);
        }
    }
    return AnimatedValues{};
}

} // namespace kesmo::project

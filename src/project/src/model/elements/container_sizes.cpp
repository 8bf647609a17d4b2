/*
 * Works out, for each layout, the pixel size of the box that a group's children are placed in. The
 * route from the root down to the group is collected first as a chain. Then, starting from the
 * stage, each box on the chain that has a path is resolved against the size left by the one before
 * it. When sampling applies, the path at the given time on the timeline takes the place of the
 * stored one.
 */
#include <optional>

#include <kesmo/project/model/animation/sampling.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {

namespace {

bool is_group(const json::Value& element) {
    const json::Value* type = element.find("type");
    return type && type->as_integer() == static_cast<std::int64_t>(ElementType::Group);
}

// The values a box of the chain shows in a layout.
const json::Value& layout_values(const json::Value& member, LayoutPair layout) {
    const json::Value* entries = member.find("respProps");
    if (!entries || !entries->is_array())
        return member;
    // An entry for exactly this layout wins, then the base entry, then the member itself. An exact
    // match without values does not end the search, so the base can still stand in for it.
    const json::Value* base = nullptr;
    for (const json::Value& entry : entries->as_array()) {
        LayoutPair pair = layout_ids(entry);
        if (pair == layout)
            if (const json::Value* values = entry.find("values"))
                return *values;
        if (!base && pair.is_base())
            base = entry.find("values");
    }
    return base ? *base : member;
}

bool samples(const RectSamplingOptions& options, const json::Value& member) {
    if (options.timeline == nullptr || options.mode == RectSampling::Stored)
        return false;
    const json::Value* type = member.find("type");
    const bool scene_record =
        type && type->as_integer() == static_cast<std::int64_t>(ElementType::Scene);
    // MainLayer samples the scene record as well; in the other sampling mode the scene keeps its
    // stored box.
    return options.mode == RectSampling::MainLayer || !scene_record;
}

} // namespace

// On success the chain ends with the wanted group; the caller must have put the starting node in
// already. An id of 0 stands for that node, so the chain stays as it was.
bool find_group_chain(const json::Value& node, std::int64_t group_id,
                      std::vector<const json::Value*>& chain) {
    if (group_id == 0)
        return true;
    if (integer_id(node) == group_id && is_group(node))
        return true;
    const json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return false;
    for (const json::Value& child : children->as_array()) {
        if (!is_group(child))
            continue;
        chain.push_back(&child);
        if (find_group_chain(child, group_id, chain))
            return true;
        // A branch without the group must leave no trace, or its boxes would count in the size.
        chain.pop_back();
    }
    return false;
}

Result<ContainerSizes> element_rect_in_container(const json::Value& root, std::int64_t group_id,
                                                 PixelSize stage,
                                                 const RectSamplingOptions& options) {
    std::vector<const json::Value*> chain{&root};
    if (!find_group_chain(root, group_id, chain))
        return fail("Missing parent group");

    std::vector<LayoutPair> layouts;
    if (const json::Value* entries = root.find("respProps"); entries && entries->is_array())
        for (const json::Value& entry : entries->as_array())
            layouts.push_back(layout_ids(entry));
    // Gives a root without respProps one result too. If the root already lists this pair,
    // insert_or_assign just replaces the earlier size.
    layouts.push_back(LayoutPair{});

    ContainerSizes sizes;
    for (LayoutPair layout : layouts) {
        PixelSize size = stage;
        for (const json::Value* member : chain) {
            const json::Value& values = layout_values(*member, layout);
            const json::Value* path = values.find("path");
            if (!path || !path->is_object())
                continue;
            // Declared outside the `if` because path may point into it until the box is computed.
            std::optional<SampledValues> sampled;
            if (samples(options, *member))
                sampled = sample_properties(*options.timeline, layout,
                                            options.mode == RectSampling::AcrossLayer
                                                ? ElementLayer::Across
                                                : ElementLayer::Main,
                                            *member, values, options.time);
            if (sampled)
                if (const json::Value* at_time = sampled->values.find("path");
                    at_time && at_time->is_object())
                    path = at_time;
            PixelRect box = element_rect_pixels(*path, size);
            // If the root comes out at 800 by 600, the next group is measured against 800 by 600
            // and no longer against the stage.
            size = PixelSize{box.width, box.height};
        }
        sizes.insert_or_assign(layout, size);
    }
    return sizes;
}

} // namespace kesmo::project

/*
 * Computes the pixel size of a group's box in each layout the root lists. find_group_chain
 * collects the nodes from the root down to the group, and element_rect_in_container walks them
 * once per layout, measuring each box against the size of the one around it, starting from the
 * stage.
 */
#include <kesmo/project/layouts/container_sizes.hpp>
#include <kesmo/project/organisation/element_tree.hpp>

namespace kesmo::project {

namespace {

constexpr std::int64_t group_type = 6;

bool is_group(const json::Value& element) {
    const json::Value* type = element.find("type");
    return type && type->as_integer() == group_type;
}

// The values a box of the chain shows in a layout.
const json::Value& layout_values(const json::Value& member, LayoutPair layout) {
    const json::Value* entries = member.find("respProps");
    if (!entries || !entries->is_array())
        return member;
    // The exact layout wins, then the first base entry, then the member's own values. An exact
    // entry without "values" does not end the search.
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

} // namespace

// The caller puts `node` in the chain first; only its descendants are added here. Group id 0 means
// the starting node itself.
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
        // Undoes the push of a branch without the group, so a failed search leaves the chain as it
        // was.
        chain.pop_back();
    }
    return false;
}

Result<ContainerSizes> element_rect_in_container(const json::Value& root, std::int64_t group_id,
                                                 PixelSize stage) {
    std::vector<const json::Value*> chain{&root};
    if (!find_group_chain(root, group_id, chain))
        return fail("Missing parent group");

    std::vector<LayoutPair> layouts;
    if (const json::Value* entries = root.find("respProps"); entries && entries->is_array())
        for (const json::Value& entry : entries->as_array())
            layouts.push_back(layout_ids(entry));
    // The base layout is measured even when the root has no entries. If it is listed twice, the
    // later result replaces an equal one.
    layouts.push_back(LayoutPair{});

    ContainerSizes sizes;
    for (LayoutPair layout : layouts) {
        PixelSize size = stage;
        for (const json::Value* member : chain) {
            const json::Value* path = layout_values(*member, layout).find("path");
            // A member without a path takes no part in the measuring, and the size around it
            // passes through.
            if (!path || !path->is_object())
                continue;
            PixelRect box = element_rect_pixels(*path, size);
            size = PixelSize{box.width, box.height};
        }
        sizes.insert_or_assign(layout, size);
    }
    return sizes;
}

} // namespace kesmo::project

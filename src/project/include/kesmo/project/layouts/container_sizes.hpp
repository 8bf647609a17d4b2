#pragma once

// The size of an element's container (the stage, or the group it sits in)
// in every layout of its layer, for resolving percentages.

#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/layouts/element_rect.hpp>

namespace kesmo::project {

// Completes a chain that holds the node with the groups (type 6) leading
// from it down to the group with the id, each the parent of the next; only
// groups are searched. Group id 0 is the node itself. Gives whether the
// group was found; on failure the chain is as it was.
bool find_group_chain(const json::Value& node, std::int64_t group_id,
                      std::vector<const json::Value*>& chain);

// The container size of a group inside a layer root (0 for the root itself)
// in each layout of the root's `respProps` and in the base layout: starting
// from the stage size, each box of the chain from the root down to the group
// resolves within the one around it, with its values as stored (the entry of
// the layout, else of the base layout, else the record itself; a box without
// a `path` object passes the size through). Fails with "Missing parent
// group".
[[nodiscard]] Result<ContainerSizes>
element_rect_in_container(const json::Value& root, std::int64_t group_id, PixelSize stage);

} // namespace kesmo::project

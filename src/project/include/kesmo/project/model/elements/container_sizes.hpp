#pragma once

// The size of an element's container (the stage, or the group it sits in)
// in every layout of its layer, for resolving percentages.

#include <cstdint>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>

namespace kesmo::project {

// Completes a chain that holds the node with the groups (type 6) leading
// from it down to the group with the id, each the parent of the next; only
// groups are searched. Group id 0 is the node itself. Gives whether the
// group was found; on failure the chain is as it was.
bool find_group_chain(const json::Value& node, std::int64_t group_id,
                      std::vector<const json::Value*>& chain);

// How element_rect_in_container reads the boxes of the chain.
enum class RectSampling : std::uint8_t {
    MainLayer = 0,   // every box as animated at the time, as main-layer elements
    AcrossLayer = 1, // as across-scene elements ([id] in the timeline); scene records as stored
    Stored = 2,      // every box as stored
};

struct RectSamplingOptions {
    const json::Value* timeline = nullptr; // needed unless Stored
    std::uint32_t time = 0;                // ms
    RectSampling mode = RectSampling::Stored;
};

// The container size of a group inside a layer root (0 for the root itself)
// in each layout of the root's `respProps` and in the base layout: starting
// from the stage size, each box of the chain from the root down to the group
// resolves within the one around it, with its values (the entry of the
// layout, else of the base layout, else the record itself) as stored or
// sampled at the options' time; a box without a `path` object passes the
// size through. Fails with "Missing parent group".
[[nodiscard]] Result<ContainerSizes>
element_rect_in_container(const json::Value& root, std::int64_t group_id, PixelSize stage,
                          const RectSamplingOptions& options = {});

} // namespace kesmo::project

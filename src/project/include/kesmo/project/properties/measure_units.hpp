#pragma once

// Switching a corner, clip or crop measure between pixels and a fraction of
// its reference length without moving anything: the stored number is
// converted in the layouts the change reaches, and so are the keys of its
// channel.

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/properties/unit_changes.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// One conversion made in a layout: the channel, the unit it now has and
// the reference length in pixels that a fraction of 1 stands for.
struct UnitConversion {
    std::int64_t channel_type = 0;
    LengthUnit unit = LengthUnit::Px;
    double reference = 0;

    friend bool operator==(const UnitConversion&, const UnitConversion&) = default;
};

// By layout pair, in pair order.
using UnitConversions = std::map<LayoutPair, std::vector<UnitConversion>>;

// Converts the requested measures of the element in place: in the current
// layout and, from the base layout, in every layout whose `inherit` does
// not list the channel; a breakpoint layout whose measure changed lists it
// afterwards. An element without `respProps` converts its own members as
// the base layout. A measure already in the target unit is left alone.
// Fails with "Missing current element layout", "Invalid inheritance
// flags", "Cannot convert keyframes for this dimension" (a fraction of a
// zero length), "Invalid measure values" (the group is no object) or "Unit
// conversion produced a non-finite value".
[[nodiscard]] Result<UnitConversions> convert_measure_units(json::Value& element,
                                                            LayoutPair current,
                                                            std::span<const UnitChange> requests,
                                                            const ContainerSizes& sizes);

// Converts the keys of the converted channels in the element's animations:
// of every scene for an across-scene element, else of the scene; a
// breakpoint layout's animation lists the channel while responsive mode
// is on. Fails with convert_channel_keys's messages.
[[nodiscard]] Result<void> apply_unit_conversions(json::Value& document, std::int64_t scene_id,
                                                  bool across, const json::Value& element,
                                                  LayoutPair current,
                                                  const UnitConversions& conversions);

// Whether some pair of `respProps` entries at the same position differs in
// `path`.`key` (a missing value reads as null); only the common prefix is
// compared.
[[nodiscard]] bool size_channel_changed(const json::Value& before, const json::Value& after,
                                        std::string_view key);

} // namespace kesmo::project

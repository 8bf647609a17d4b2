#pragma once

// What the preset operations and the preview share: reading and resolving
// effect targets, and the writer that carries one preset change through
// every layout of a target.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/preset_catalog.hpp>

namespace kesmo::project::effects {

// A target as an operation names it: `element_id` and `layer` ("main" when
// missing or no text).
struct TargetArgument {
    std::int64_t element_id = 0;
    std::string layer;
};

// "Expected integer element_id".
[[nodiscard]] Result<TargetArgument> parse_preset_target(const json::Value& arguments);

// `targets`: "Choose effect targets" unless a non-empty array, each item as
// above, "Choose distinct effect targets" for a repeated (id, layer), and
// "Choose a scene or elements as effect targets" for the scene among
// several.
[[nodiscard]] Result<std::vector<TargetArgument>> parse_preset_targets(const json::Value& targets);

enum class TargetKind : std::uint8_t { Main, Across, Scene };

// A target found in the document copy.
struct PresetTarget {
    std::int64_t element_id = 0;
    std::string layer;
    TargetKind kind = TargetKind::Main;
    json::Value* record = nullptr;    // the element, or the scene itself
    json::Value* container = nullptr; // the layer the element lies in
    json::Value id_value;             // the id, [id] on the across-scene layer

    [[nodiscard]] bool is_scene() const { return kind == TargetKind::Scene; }
    [[nodiscard]] bool is_locked() const;
};

// Messages: "Unknown element", "No across layer", "The scene target
// changed", "Unknown layer".
[[nodiscard]] Result<PresetTarget> resolve_preset_target(json::Value& document, json::Value& scene,
                                                         const TargetArgument& argument);

enum class PresetWrite : std::uint8_t { Add, Paste, Update, Remove };

// One write of a preset into a timeline, resolved by the operation.
struct PresetWriteRequest {
    json::Value& document;
    json::Value& timeline;
    bool first_timeline = false;
    const PresetTarget& target;
    LayoutPair current;
    PresetWrite kind = PresetWrite::Add;
    const json::Value& arguments;
    std::span<const PresetEffectEntry> effects;
    bool editor = false;
    std::int64_t preset_id = 0; // of an update or removal
};

// Writes the change into every layout of the target that takes it, keeps
// `next_preset_id` and `duration` in step, and adds the current layout's
// members to `result`.
[[nodiscard]] Result<void> write_preset_in_layouts(const PresetWriteRequest& request,
                                                   json::Object& result);

} // namespace kesmo::project::effects

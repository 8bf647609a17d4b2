#pragma once

// Fitting a copied element layer to the scene it is pasted into: one
// per-layout entry for each layout of that scene, a spot on its stage,
// animations on its timeline (moved to the playhead for a paste with
// animation), empty playback lists for playable elements and references to
// elements left behind cut. Element ids are kept; the asset paste renumbers.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/clipboard/clipboard_assets.hpp>
#include <kesmo/project/elements/copied_elements.hpp>
#include <kesmo/project/model/geometry/element_rect.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// Absolute stage positions of copied elements that sat inside a group,
// keyed by (element id, layout).
using NestedPositions = std::map<std::pair<std::int64_t, LayoutPair>, StagePoint>;

// The element entry of the editor clipboard.
struct CopiedElements {
    CopiedLayer layer;
    std::int64_t timeline_id = 1; // whose animations decided the assets
    LayoutPair source_layout;     // current at copy time, base when not responsive
    CopiedAssets assets;
    NestedPositions nested_positions;
};

struct VisibleRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct PasteOptions {
    std::optional<std::int64_t> timeline;  // else the scene's current one
    std::optional<StagePoint> paste_point; // top-left of the pasted group
    std::optional<VisibleRect> visible;    // stage pixels of the current layout
    double offset = 0;                     // repeated pastes, without a point
    bool with_animation = false;
};

struct PasteContext {
    const json::Value& scene;
    const json::Value& document;
    LayoutPair current_layout;
    std::uint32_t playhead = 0; // ms
    bool same_document = false;
    PasteOptions options;
};

// The placed layer. A keep mask (one byte per element, in order) leaves out
// the elements whose byte is 0 and their animations. Messages: "Missing
// destination timeline", "Missing <key> in clipboard data", "Missing copied
// layout", "Invalid animation time", "Animation time exceeds the timeline
// range", "Cannot move a percentage coordinate in a zero-sized parent",
// "Invalid canvas paste coordinates", "Invalid inherited properties" and
// those of the geometry it measures with.
[[nodiscard]] Result<CopiedLayer>
place_pasted_elements(const CopiedElements& copy, const PasteContext& context,
                      std::optional<std::span<const std::uint8_t>> keep = std::nullopt);

// Gives the element and its descendants one `respProps` entry per layout,
// in order: its own entry for that layout when `keep_own`, else a copy of
// its entry for `source` (or the base entry) with an empty `inherit`.
// Fails with "Missing copied layout".
[[nodiscard]] Result<void> rebuild_pasted_layouts(json::Value& element,
                                                  const std::set<LayoutPair>& layouts,
                                                  bool keep_own, LayoutPair source);

// The element's `respProps` entry for the layout, else its base entry.
[[nodiscard]] const json::Value* element_entry_or_base(const json::Value& element,
                                                       LayoutPair layout);

struct AcrossLayerIds {
    std::set<std::int64_t> all;
    std::set<std::int64_t> playable;
};

// The ids of every element of the document's across-scene layers.
[[nodiscard]] AcrossLayerIds across_layer_ids(const json::Value& document);

// The scene's current timeline, 1 when it names none.
[[nodiscard]] std::int64_t current_timeline_id(const json::Value& scene);

// The scene's stage size in each of its layouts and in the base layout.
[[nodiscard]] Result<ContainerSizes> scene_stage_sizes(const json::Value& document,
                                                       const json::Value& scene);

// Moves a layout's box by a pixel delta, following its pin and units.
[[nodiscard]] Result<void> move_layout_position(json::Value& values, PixelSize parent, double dx,
                                                double dy);

// The earliest key, preset or playback time of an animation, if any.
[[nodiscard]] Result<std::optional<std::int64_t>>
earliest_animation_time(const json::Value& animation);

// Moves every time of an animation by `delta`, each staying in 0..2^31-1.
[[nodiscard]] Result<void> shift_animation_times(json::Value& animation, std::int64_t delta);

// Cuts `element_id` references to elements that are not pasted (`pasted`),
// not in the destination scene (`scene`) and, for [id] references, not in
// the across-scene layer (`across`): they become -20. A `speechSource`
// whose target was cut goes.
void detach_foreign_references(json::Value& value, const std::set<std::int64_t>& pasted,
                               const std::set<std::int64_t>& scene,
                               const std::set<std::int64_t>& across);

} // namespace kesmo::project

#pragma once

// The values animated properties hold at time 0, as writes planned for the
// layout values of a scene's elements. The scene record applies them to a
// copy of each layout it converts, so the scene itself is never copied
// whole.

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/export/player/channels.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/scene_layer.hpp>

namespace kesmo::html_export {

// One value for time 0: the track's first key and the value in force then.
struct InitialWrite {
    const AnimatedChannel* channel = nullptr;
    const json::Value* track = nullptr;
    const json::Value* key = nullptr;
    const json::Value* value = nullptr;
};

// The writes into one element, in the order they are made.
struct ElementInitialValues {
    // By the index of the element's `respProps` entry they go into.
    std::map<std::size_t, std::vector<InitialWrite>> layouts;
    // The value the last write of the volume channel gives the element.
    std::optional<json::Value> volume;
};

// The writes of a scene by element. The pointers refer into the scene the
// plan was made of, which must outlive it.
class InitialValuePlan {
public:
    [[nodiscard]] bool empty() const { return m_elements.empty(); }
    // The writes into an element of the scene, or nullptr.
    [[nodiscard]] const ElementInitialValues* find(const json::Value& element) const;
    // Makes the writes in the scene the plan was made of, which must be that
    // very object, given containers of its own (json::Value::make_own)
    // before the plan was made.
    void apply_to(json::Value& scene) const;

private:
    friend Result<InitialValuePlan> plan_initial_values(const json::Value&, project::LayerKind);
    std::map<const json::Value*, ElementInitialValues> m_elements;
};

// The writes the first timeline that animates anything makes, checked
// whole: every failure a write could meet ("Expected an array", "Expected
// an object", "Missing integer type", "Unsupported animated property
// <code>") is met here.
[[nodiscard]] Result<InitialValuePlan> plan_initial_values(const json::Value& scene,
                                                           project::LayerKind layer);

// A copy of a layout entry's values with the writes made.
[[nodiscard]] json::Value values_at_time_zero(const json::Value* values,
                                              const std::vector<InitialWrite>& writes);

} // namespace kesmo::html_export

/*
 * Keeps scene and element names distinct and makes default scene names. A rename normalises the
 * text, searches the project state for a clash and then writes the name into the manifest
 * document. For an edit in a scene, the clashes are all scene names, the elements of that scene
 * and the across layer; for an edit on the across layer, the elements of every scene count as
 * well.
 */
#include <algorithm>

#include <kesmo/project/scenes/scene_edits.hpp>
#include <kesmo/project/scenes/scene_names.hpp>

namespace kesmo::project {

namespace {

// An empty exempt differs from every id, so then no element is left out.
bool names_element(const SceneEntry& entry, std::string_view name,
                   std::optional<std::int64_t> exempt) {
    return std::any_of(
        entry.element_name_map.begin(), entry.element_name_map.end(),
        [&](const auto& element) { return element.second == name && element.first != exempt; });
}

} // namespace

// The renamed thing must not clash with itself, so a scene or the across layer skips its own name
// and an element its own id. Renaming scene 1 to "Box" clashes with an element "Box" in scene 1,
// but not with one in scene 2.
bool find_scene_by_name(const ProjectState& project, std::int64_t scene_id, NamedLayer layer,
                        NamedThing thing, std::int64_t element_id, std::string_view name) {
    bool across = layer == NamedLayer::Across;
    bool element = thing == NamedThing::Element;
    for (const SceneEntry& scene : project.scenes) {
        if (across || scene.id == scene_id) {
            if (scene.name == name && (element || across))
                return true;
            // The id of an across element isn't exempt here, because in a scene's own map the same
            // number would name a scene element.
            auto exempt = element && !across ? std::optional(element_id) : std::nullopt;
            if (names_element(scene, name, exempt))
                return true;
        } else if (scene.name == name) {
            return true;
        }
    }
    if (const auto& layer_entry = project.across_scene) {
        if (layer_entry->name == name && !(across && !element))
            return true;
        auto exempt = element && across ? std::optional(element_id) : std::nullopt;
        if (names_element(*layer_entry, name, exempt))
            return true;
    }
    return false;
}

// Without a base the stem is numbered from the start, giving Scene_1, then Scene_2. A base "Intro"
// is used as it is while free, and becomes Intro_1 once taken.
std::string default_scene_name(std::span<const std::string> scene_names, std::string_view base) {
    auto taken = [&](const std::string& candidate) {
        return std::find(scene_names.begin(), scene_names.end(), candidate) != scene_names.end();
    };
    const std::string stem = base.empty() ? std::string("Scene") : std::string(base);
    if (!base.empty() && !taken(stem))
        return stem;
    for (std::uint64_t number = 1;; ++number) {
        std::string candidate = stem + "_" + std::to_string(number);
        if (!taken(candidate))
            return candidate;
    }
}

Result<EditOutcome<NoResult>> rename_scene(const Project& project, std::int64_t scene_id,
                                           std::int64_t layer, std::string_view name) {
    const SceneEntry* scene = KESMO_TRY(require_scene_entry(project, scene_id));
    // Layer 0 is the scene and 1 the across layer, which must be present before it is dereferenced
    // below.
    if ((layer != 0 && layer != 1) || (layer == 1 && !project.across_scene))
        return fail("Unknown scene layer");
    const SceneEntry& target = layer == 0 ? *scene : *project.across_scene;
    std::string normalised = normalize_scene_name(name);
    // Tested before the empty check, so an empty name for a record that already has none counts as
    // no change.
    if (normalised == target.name)
        return EditOutcome<NoResult>{};
    if (normalised.empty())
        return fail("Invalid scene name");
    if (find_scene_by_name(project, scene_id, layer == 0 ? NamedLayer::Scene : NamedLayer::Across,
                           NamedThing::Layer, 0, normalised))
        return fail("The scene name already exists.\nPlease enter another name.");
    const std::int64_t target_id = target.id;
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        json::Value* records = document.find(layer == 0 ? "scenes" : "acrossScenes");
        if (!records || !records->is_array())
            return fail("Unknown scene");
        for (json::Value& record : records->as_array()) {
            const json::Value* id = record.find("id");
            if (record.is_object() && id && id->as_integer() == target_id) {
                record.as_object().set("name", json::Value(normalised));
                return {};
            }
        }
        return fail("Unknown scene");
    });
}

Result<std::vector<std::pair<std::int64_t, std::string>>>
scene_name_list(const json::Array& scenes) {
    std::vector<std::pair<std::int64_t, std::string>> names;
    for (const json::Value& scene : scenes) {
        const std::int64_t id = KESMO_TRY(required_id_member(scene, "id"));
        const json::Value* name = scene.find("name");
        // A missing or non-string name becomes an empty string, so the scene still gets its entry.
        names.emplace_back(id, name != nullptr && name->is_string() ? name->as_string()
                                                                    : std::string());
    }
    return names;
}

} // namespace kesmo::project

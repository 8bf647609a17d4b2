/*
 * Reports how the selected images are drawn and converts them to another image kind, removing crop
 * animation when the new kind is not background. Both operations resolve the selection through
 * collect_image_targets, which yields ids and layers, not pointers. convert_images writes the kind
 * and gathers the affected elements in a set; clean_timeline then hands each matching animation to
 * clean_animation. Timelines of other scenes are visited only when an across-scene image was
 * converted.
 */
#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/project_layout.hpp>
#include <kesmo/project/elements/image_kinds.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/overrides.hpp>
#include <kesmo/project/records/resource_table.hpp>

namespace kesmo::project {
namespace {

// The position in this array is the number stored as imageType, so the order must stay: "img" is
// 1, and inline_svg_kind must match the place of "inline_svg".
constexpr std::string_view kind_names[] = {"background", "img", "inline_svg"};
constexpr std::int64_t inline_svg_kind = 2;

bool is_crop_channel(const json::Value& value) {
    // Both ends count: 30 and 33 are crop channels, 29 and 34 are not, and neither is a value that
    // is no integer.
    const auto code = value.as_integer();
    return code && *code >= 30 && *code <= 33;
}

// True if the animation or a preset nested in it has a crop track. Levels beyond the cap are not
// searched and count as having none.
bool holds_crop_track(const json::Value& animation, int depth) {
    // Presets nest a level or two; the cap keeps a crafted document from
    // exhausting the stack.
    if (depth > 64 || !animation.is_object())
        return false;
    if (const json::Value* tracks = animation.find("keyframes"); tracks && tracks->is_array())
        for (const json::Value& track : tracks->as_array())
            if (const json::Value* type = track.is_object() ? track.find("type") : nullptr;
                type && is_crop_channel(*type))
                return true;
    if (const json::Value* presets = animation.find("preset_anims"); presets && presets->is_array())
        for (const json::Value& preset : presets->as_array())
            if (holds_crop_track(preset, depth + 1))
                return true;
    return false;
}

// Cutting to the last path part first keeps a dot in a folder name out of it: "pics/logo.svg"
// gives "svg", "a.b/photo" gives an empty string.
std::string extension_of(const std::string& file_name) {
    const std::size_t slash = file_name.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

const json::Value& layer_record(const json::Value& document, const json::Value& scene,
                                LayerKind layer) {
    // Static because the function returns a reference. Lookups in it find nothing, so a missing
    // across-scene layer turns into an element that is not found.
    static const json::Value empty = json::Object{};
    if (layer == LayerKind::Main)
        return scene;
    const json::Value* across = find_layer_container(document, 0, LayerKind::Across);
    return across ? *across : empty;
}

// The element an animation's `element_id` names: a plain integer on the
// scene's layer, a one-integer array on the across-scene layer.
std::optional<std::pair<std::int64_t, LayerKind>> animated_element(const json::Value& animation) {
    const json::Value* id = animation.is_object() ? animation.find("element_id") : nullptr;
    if (id == nullptr)
        return std::nullopt;
    if (const auto plain = id->as_integer())
        return std::pair{*plain, LayerKind::Main};
    if (id->is_array() && id->as_array().size() == 1)
        if (const auto across = id->as_array().front().as_integer())
            return std::pair{*across, LayerKind::Across};
    return std::nullopt;
}

using ConvertedSet = std::set<std::pair<std::int64_t, LayerKind>>;
using PresetTable = std::set<std::tuple<std::int64_t, LayerKind, std::int64_t>>;

// Lists which effects each element has in the base layouts, keyed by id and layer because both
// layers can use the same id. clean_animation uses it to decide if a removed effect goes back into
// inherit.
PresetTable base_presets(const json::Array& entries) {
    PresetTable table;
    for (const json::Value& entry : entries) {
        const json::Value* animations =
            entry.is_object() && layout_ids(entry).is_base() ? entry.find("animations") : nullptr;
        if (animations == nullptr || !animations->is_array())
            continue;
        for (const json::Value& animation : animations->as_array()) {
            const auto element = animated_element(animation);
            const json::Value* presets = element ? animation.find("preset_anims") : nullptr;
            if (presets == nullptr || !presets->is_array())
                continue;
            for (const json::Value& preset : presets->as_array())
                if (const json::Value* id = preset.is_object() ? preset.find("effectId") : nullptr)
                    if (const auto effect = id->as_integer())
                        table.emplace(element->first, element->second, *effect);
        }
    }
    return table;
}

// Drops the crop tracks and presets of one animation; whether it changed.
bool clean_animation(json::Value& animation, bool rebuild_inherit, const PresetTable& base,
                     std::pair<std::int64_t, LayerKind> element) {
    bool changed = false;
    if (json::Value* tracks = animation.find("keyframes"); tracks && tracks->is_array()) {
        json::Array& list = tracks->as_array();
        const auto removed = std::remove_if(list.begin(), list.end(), [](const json::Value& t) {
            const json::Value* type = t.is_object() ? t.find("type") : nullptr;
            return type && is_crop_channel(*type);
        });
        // The iterator must be compared with the end before erase invalidates it.
        changed = changed || removed != list.end();
        list.erase(removed, list.end());
    }
    std::set<std::int64_t> removed_effects;
    if (json::Value* presets = animation.find("preset_anims"); presets && presets->is_array()) {
        json::Array& list = presets->as_array();
        // The predicate also records the effect ids it removes; std::remove_if calls it exactly
        // once for each item. A preset goes as a whole even if the crop track sits in a nested
        // preset.
        const auto removed = std::remove_if(list.begin(), list.end(), [&](const json::Value& p) {
            if (!has_crop_track(p))
                return false;
            if (const json::Value* id = p.find("effectId"))
                if (const auto effect = id->as_integer())
                    removed_effects.insert(*effect);
            return true;
        });
        changed = changed || removed != list.end();
        list.erase(removed, list.end());
    }
    if (!rebuild_inherit)
        return changed;
    const json::Value* inherit = animation.find("inherit");
    if (inherit == nullptr || !inherit->is_array())
        return changed;
    // The list loses crop channels and removed effects, then regains the removed effects that the
    // base layouts had. With inherit [5, 31, 7], effect 7 removed and 7 known to the base, the
    // loop leaves [5] and the result is [5, 7]; if the base lacks 7 it stays [5].
    json::Array rebuilt;
    for (const json::Value& item : inherit->as_array()) {
        const auto number = item.as_integer();
        if (is_crop_channel(item) || (number && removed_effects.contains(*number)))
            continue;
        rebuilt.push_back(item);
    }
    for (std::int64_t effect : removed_effects)
        if (base.contains({element.first, element.second, effect}))
            rebuilt.push_back(json::Value::integer(effect));
    // Writing only on a difference keeps an unaffected animation from counting as changed. Order
    // matters in the comparison, so [7, 5] becoming [5, 7] is a change.
    if (json::Value(rebuilt) != *inherit) {
        animation.as_object().set("inherit", json::Value(std::move(rebuilt)));
        changed = true;
    }
    return changed;
}

void clean_timeline(json::Value& timeline, const ConvertedSet& converted, bool edited_scene,
                    bool responsive, LayoutPair current, bool first) {
    json::Value* entries = timeline.is_object() ? timeline.find("respAnims") : nullptr;
    if (entries == nullptr || !entries->is_array())
        return;
    // Measured before any track is removed, for the comparison with duration at the end.
    const std::int64_t before = timeline_content_end(timeline, current, first);
    // The table must be built before the loop, since the loop removes crop presets from the base
    // entries too and their effect ids would then be missing.
    const PresetTable base = responsive ? base_presets(entries->as_array()) : PresetTable{};
    bool changed = false;
    for (json::Value& entry : entries->as_array()) {
        json::Value* animations = entry.is_object() ? entry.find("animations") : nullptr;
        if (animations == nullptr || !animations->is_array())
            continue;
        const bool rebuild_inherit = responsive && !layout_ids(entry).is_base();
        for (json::Value& animation : animations->as_array()) {
            const auto element = animated_element(animation);
            // A plain id can mean a different element in another scene, so only across-scene
            // elements are cleaned there: with element 12 of the edited scene converted, a plain
            // 12 elsewhere is left alone.
            if (!element || !converted.contains(*element) ||
                (!edited_scene && element->second != LayerKind::Across))
                continue;
            if (clean_animation(animation, rebuild_inherit, base, *element))
                changed = true;
        }
    }
    const json::Value* duration = timeline.find("duration");
    // The duration follows the content only if it matched the old end. With content and duration
    // both at 4000, removing tracks so that the content ends at 2500 sets 2500; a duration of 6000
    // would stay.
    if (changed && duration && duration->as_integer() == before)
        timeline.as_object().set(
            "duration", json::Value::integer(timeline_content_end(timeline, current, first)));
}

} // namespace

bool has_crop_track(const json::Value& animation) {
    return holds_crop_track(animation, 0);
}

Result<std::vector<ImageTarget>> collect_image_targets(const json::Value& document,
                                                       std::int64_t scene_id,
                                                       std::span<const SelectedEntry> selection) {
    const json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
    std::vector<ImageTarget> targets;
    for (const SelectedEntry& selected : selection) {
        // Layer 1 is the across-scene layer, and every other number is taken as the scene's own.
        const LayerKind layer = selected.layer == 1 ? LayerKind::Across : LayerKind::Main;
        const json::Value* element =
            find_element_by_id(layer_record(document, *scene, layer), selected.element_id);
        if (element == nullptr)
            return fail("The selection changed");
        const json::Value* type = element->find("type");
        // Elements of another type, or without an integer type, are passed over, so a mixed
        // selection still yields its images. An id that is not found fails the whole call instead.
        if (type == nullptr || type->as_integer() != 0)
            continue;
        const json::Value* resource_id = element->find("resourceId");
        const json::Value* resources = document.find("resources");
        const json::Value* entry = nullptr;
        if (resource_id != nullptr && resources != nullptr && resources->is_array())
            for (const json::Value& candidate : resources->as_array()) {
                const json::Value* id = candidate.is_object() ? candidate.find("id") : nullptr;
                // A deleted entry with the same id is skipped and the search goes on; the first
                // remaining match wins.
                if (id && *id == *resource_id && !is_deleted_resource(candidate)) {
                    entry = &candidate;
                    break;
                }
            }
        if (entry == nullptr)
            return fail("Missing image resource");
        const json::Value* kind = element->find("imageType");
        // Missing, non-integer and, through the std::max below, negative kinds all become 0, so
        // kind can index kind_names once its upper bound is checked.
        const std::int64_t kind_number = kind ? kind->as_integer().value_or(0) : 0;
        targets.push_back(ImageTarget{extension_of(resource_file_name(*entry)), selected.element_id,
                                      layer, std::max<std::int64_t>(kind_number, 0)});
    }
    if (targets.empty())
        return fail("Select an image");
    return targets;
}

Result<json::Value> list_image_conversion(const Project& project, std::int64_t scene_id,
                                          std::span<const SelectedEntry> selection) {
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    const std::vector<ImageTarget> targets =
        KESMO_TRY(collect_image_targets(document, scene_id, selection));
    // front() is valid because collect_image_targets fails when it finds no image.
    const auto same = [&](auto member) {
        return std::all_of(targets.begin(), targets.end(), [&](const ImageTarget& target) {
            return member(target) == member(targets.front());
        });
    };
    const std::int64_t kind = targets.front().kind;
    json::Value current;
    // current keeps its default value when the images differ in kind or the shared kind has no
    // name here.
    if (same([](const ImageTarget& t) { return t.kind; }) && kind <= inline_svg_kind)
        current = json::Value(kind_names[kind]);
    // Mixed extensions leave this true: a png with an svg qualifies, and convert_images then
    // passes over the png. One shared extension must be svg, or all images inline already, so two
    // png files of kind 0 give false.
    bool inline_svg = true;
    if (same([](const ImageTarget& t) { return t.extension; }))
        inline_svg = targets.front().extension == "svg" ||
                     std::all_of(targets.begin(), targets.end(),
                                 [](const ImageTarget& t) { return t.kind == inline_svg_kind; });
    return json::Value(
        json::Object{{"current", std::move(current)}, {"inline_svg", json::Value(inline_svg)}});
}

Result<EditOutcome<NoResult>> convert_images(const Project& project, std::int64_t scene_id,
                                             std::span<const SelectedEntry> selection,
                                             std::string_view kind_name) {
    const auto* named = std::find(std::begin(kind_names), std::end(kind_names), kind_name);
    if (named == std::end(kind_names))
        return fail("Unknown image type");
    const auto kind = static_cast<std::int64_t>(named - std::begin(kind_names));
    const LayoutPair current = project_layout(project);
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        const std::vector<ImageTarget> targets =
            KESMO_TRY(collect_image_targets(document, scene_id, selection));
        ConvertedSet converted;
        bool across = false;
        for (const ImageTarget& target : targets) {
            // An image that is already inline SVG passes whatever its extension.
            if (kind == inline_svg_kind && target.kind != inline_svg_kind &&
                target.extension != "svg")
                continue;
            if (target.kind != kind) {
                json::Value* layer = find_layer_container(document, scene_id, target.layer);
                if (json::Value* element =
                        layer ? find_element_by_id(*layer, target.element_id) : nullptr)
                    element->as_object().set("imageType", json::Value::integer(kind));
            }
            // Images that already had this kind are added too, so crop tracks still on their
            // timelines are removed.
            converted.emplace(target.element_id, target.layer);
            across = across || target.layer == LayerKind::Across;
        }
        // Kind 0, background, keeps its crop animation, so the timelines stay untouched.
        if (kind == 0 || converted.empty())
            return {};

        const bool responsive = is_responsive_mode(document.find("layoutBreakpoints"));
        json::Value* scenes = document.find("scenes");
        if (scenes == nullptr || !scenes->is_array())
            return {};
        for (json::Value& scene : scenes->as_array()) {
            const bool edited = integer_id(scene) == scene_id;
            if (!edited && !across)
                continue;
            json::Value* timelines = scene.at_pointer("/timelines/timelines");
            if (timelines == nullptr || !timelines->is_array())
                continue;
            for (std::size_t i = 0; i < timelines->as_array().size(); ++i)
                clean_timeline(timelines->as_array()[i], converted, edited, responsive, current,
                               i == 0);
        }
        return {};
    });
}

} // namespace kesmo::project

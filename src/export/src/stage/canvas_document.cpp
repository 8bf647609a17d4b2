/*
 * Turns a project's manifest into a JSON array with one entry per scene, holding the converted
 * scene, the shared across-scene layer, an audio preview and the document's resources, fonts, CSS
 * and view settings. A scene is copied, cut down to the current layout and timeline, run through
 * the export conversion and then completed from the prepared copy, which still has the flags and
 * paths the canvas needs. Converted and prepared nodes are paired by position, so both must keep
 * the same order. The first failure ends the whole build.
 */
#include <kesmo/export/export_errors.hpp>
#include <kesmo/export/player/player_document.hpp>
#include <kesmo/export/player/scenes.hpp>
#include <kesmo/export/stage/canvas_document.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/timelines/scene_timing.hpp>
#include <kesmo/project/timelines/timeline_operations.hpp>

#include "stage/canvas_media.hpp"
#include "stage/stage_defaults.hpp"

namespace kesmo::html_export {

namespace {

using project::LayoutPair;

constexpr std::int64_t position_channel = 6;

Error failure(std::string message) {
    return export_error(std::move(message));
}

// A member that must be an array when it is there (null counts as there).
Result<const json::Array*> optional_array(const json::Value* object, std::string_view key) {
    const json::Value* member = json::member_at(object, key);
    if (member == nullptr)
        return nullptr;
    if (!member->is_array())
        return fail(failure("Expected an array"));
    return &member->as_array();
}

Result<json::Array*> optional_array(json::Value* object, std::string_view key) {
    json::Value* member = json::member_at(object, key);
    if (member == nullptr)
        return nullptr;
    if (!member->is_array())
        return fail(failure("Expected an array"));
    return &member->as_array();
}

bool is_true_at(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member != nullptr && member->is_true();
}

// Keeps a missing or non-boolean member apart from false, so the caller can choose the default:
// `isVisible` falls back to true, `isSelected` to false.
std::optional<bool> flag_at(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    if (member == nullptr || !member->is_bool())
        return std::nullopt;
    return member->as_bool();
}

// The entry of the current layout, else the base one, relabelled as the
// base and kept alone.
void select_layout_entry(json::Value* list, LayoutPair layout) {
    if (list == nullptr || !list->is_array() || list->as_array().empty())
        return;
    json::Array& entries = list->as_array();
    auto at = [&](LayoutPair pair) -> json::Value* {
        for (json::Value& entry : entries)
            if (json::integer_at(entry, "hLayoutId") == pair.horizontal &&
                json::integer_at(entry, "vLayoutId") == pair.vertical)
                return &entry;
        return nullptr;
    };
    json::Value* found = at(layout);
    // The default LayoutPair is the base layout.
    if (found == nullptr)
        found = at(LayoutPair{});
    // With neither entry usable the list is emptied, so an entry of some other layout can't be
    // taken for the current one.
    if (found == nullptr || !found->is_object()) {
        entries.clear();
        return;
    }
    // Moved out before the clear, which destroys the entry that `found` points to.
    json::Value kept = std::move(*found);
    kept.as_object().set("hLayoutId", json::Value::integer(0));
    kept.as_object().set("vLayoutId", json::Value::integer(0));
    entries.clear();
    entries.push_back(std::move(kept));
}

// Works on the scene itself and on its children at any depth. Children are prepared in place, so
// their order stays the one canvas_element relies on.
Result<void> prepare_node(json::Value& node, LayoutPair layout) {
    if (!node.is_object())
        return fail(failure("Invalid scene element"));
    node.as_object().erase("events");
    select_layout_entry(node.find("respProps"), layout);
    if (json::Array* children = json::array_at(&node, "children"))
        for (json::Value& child : *children)
            KESMO_TRY(prepare_node(child, layout));
    return {};
}

// The scene's own changes before conversion: what the editor reads in
// place of missing values, layouts, handlers, and only its current
// timeline, with its length in the layout.
Result<void> prepare_canvas_scene(json::Value& scene, LayoutPair layout, const json::Array& media) {
    fill_stage_defaults(scene, media);
    KESMO_TRY(prepare_node(scene, layout));
    json::Value* holder = scene.find("timelines");
    json::Value* list = json::member_at(holder, "timelines");
    if (list == nullptr || !list->is_array())
        return {};
    json::Array& timelines = list->as_array();
    const json::Value* first = timelines.empty() ? nullptr : timelines.front().find("id");
    // A copy, because the loop below can move the first timeline into `kept`, after which `first`
    // would point into an emptied value.
    const json::Value first_id = first != nullptr ? *first : json::Value();
    const bool has_first_id = first != nullptr;
    const json::Value* current = json::member_at(holder, "current_timeline");
    json::Array kept;
    for (std::size_t i = 0; i < timelines.size(); ++i) {
        const json::Value* id = json::member_at(&timelines[i], "id");
        // Without a `current_timeline` the first timeline stays. Otherwise the id decides: for ids
        // 1, 2, 3 and a current one of 2, just the second is kept, and if no id matches the list
        // ends up empty.
        const bool keep = current == nullptr ? i == 0 : id != nullptr && *id == *current;
        if (keep)
            kept.push_back(std::move(timelines[i]));
    }
    for (json::Value& timeline : kept) {
        if (!timeline.is_object())
            return fail(failure("Invalid timeline"));
        const json::Value* id = timeline.find("id");
        // The main timeline is the first one of the original list, not the first one kept, so a
        // kept second timeline is measured as not main.
        const bool main = has_first_id && id != nullptr && *id == first_id;
        // Measured before select_layout_entry relabels the animation entry as the base, while the
        // entries still carry the layout ids that `layout` refers to.
        timeline.as_object().set(
            "duration",
            json::Value::integer(project::timeline_duration_in_layout(timeline, layout, main)));
        timeline.as_object().erase("events");
        timeline.as_object().erase("triggers");
        select_layout_entry(timeline.find("respAnims"), layout);
    }
    *list = std::move(kept);
    return {};
}

// What an element inherits from those above it. The defaults are for the root, which nothing locks
// or hides.
struct Ancestry {
    bool locked = false;
    bool visible = true;
};

// Completes a converted element from its source and then does the same for its children. `source`
// must be the node that `converted` was made from, as nothing here compares their ids.
Result<void> canvas_element(json::Value& converted, const json::Value& source, Ancestry above) {
    if (!converted.is_object())
        return fail(failure("Invalid Canvas element"));
    json::Object& element = converted.as_object();
    // The properties sit in the third field of the first `rp` entry and are lifted onto the
    // element, replacing members of the same name. The taken member is owned by `layouts`, so its
    // values can be moved out. An entry of another shape is dropped without an error.
    if (std::optional<json::Value> layouts = json::take_member(converted, "rp"))
        if (layouts->is_array() && !layouts->as_array().empty()) {
            json::Value& first = layouts->as_array().front();
            if (first.is_array() && first.as_array().size() >= 3 && first.as_array()[2].is_object())
                for (auto& [key, value] : first.as_array()[2].as_object())
                    element.set(key, std::move(value));
        }
    // Comes after the lifting, so members with these names that came out of `rp` go as well.
    for (std::string_view key : {"c", "e", "tb", "tl"})
        element.erase(key);
    set_media_flags(converted);

    // A locked ancestor locks everything below it and a hidden one hides everything below it: a
    // child with `isVisible` true under a hidden group gets `visible` false. Selection and the
    // aspect ratio lock are the element's own and aren't inherited.
    const Ancestry own{above.locked || is_true_at(source, "isLocked"),
                       above.visible && flag_at(source, "isVisible").value_or(true)};
    element.set("selected", json::Value(flag_at(source, "isSelected").value_or(false)));
    element.set("locked", json::Value(own.locked));
    element.set("visible", json::Value(own.visible));
    element.set("aspectRatioLocked",
                json::Value(flag_at(source, "isAspectRatioLocked").value_or(false)));
    // prepare_node has left one layout entry at most, so index 0 is the current layout. A missing
    // height or one that isn't a number reads as -1 and is left out, while 0 is kept.
    if (const json::Value* height = source.at_pointer("/respProps/0/values/text/minHeight");
        height != nullptr && height->as_double().value_or(-1) >= 0)
        element.set("textMinH", *height);

    const json::Array* children = KESMO_TRY(optional_array(&source, "children"));
    json::Array* elements = json::array_at(&converted, "elems");
    // The shorter list sets the end, so neither index can run past its array.
    if (children != nullptr && elements != nullptr)
        for (std::size_t i = 0; i < std::min(children->size(), elements->size()); ++i)
            KESMO_TRY(canvas_element((*elements)[i], (*children)[i], own));
    return {};
}

// Appends to each control point of a position track's keys the index of
// the motion-path anchor it belongs to and that anchor's time.
Result<void> tag_motion_anchors(json::Value* keys, const json::Value* source_track) {
    // Without keys or a source track there is nothing to tag, which isn't an error.
    if (keys == nullptr || !keys->is_array() || source_track == nullptr)
        return {};
    const json::Array* points =
        KESMO_TRY(optional_array(source_track->find("motionPath"), "points"));
    // Gives `anchors` an empty array to refer to when the track has no path. A key that has a `cp`
    // list then fails below, since there is no anchor to count from.
    static const json::Array none;
    const json::Array& anchors = points != nullptr ? *points : none;
    for (json::Value& key : keys->as_array()) {
        if (!key.is_object())
            continue;
        const std::optional<std::int64_t> t = json::integer_at(key, "t");
        // Two missing times count as equal; a missing one and a present one don't.
        auto matches = [&](const json::Value& anchor) {
            const std::optional<std::int64_t> time = json::integer_at(anchor, "time");
            return time.has_value() == t.has_value() && (!time || *time == *t);
        };
        std::optional<std::size_t> found;
        // Anchors can share a time, and `d` chooses between them. With anchor times 0, 500, 500,
        // 900 and a key at 500, `d` 0 takes index 1, the first match, and any other or missing `d`
        // takes index 2, the last.
        if (json::integer_at(key, "d") == 0) {
            for (std::size_t i = 0; i < anchors.size() && !found; ++i)
                if (matches(anchors[i]))
                    found = i;
        } else {
            for (std::size_t i = anchors.size(); i-- > 0 && !found;)
                if (matches(anchors[i]))
                    found = i;
        }
        json::Array* points_of_key = json::array_at(&key, "cp");
        if (points_of_key == nullptr)
            continue;
        if (!found)
            return fail(failure("Missing motion path anchor"));
        // Control points follow the anchors from the found one onwards. If the key's anchor is
        // index 2 in the times 0, 500, 500, 900, its first point gets 2 and 500 appended and its
        // second gets 3 and 900; a third would need index 4 and fails.
        for (std::size_t n = 0; n < points_of_key->size(); ++n) {
            const std::size_t index = *found + n;
            if (index >= anchors.size())
                return fail(failure("Invalid motion path anchor index"));
            json::Value& point = (*points_of_key)[n];
            if (!point.is_array())
                return fail(failure("Invalid motion path anchor"));
            point.as_array().push_back(json::Value::integer(static_cast<std::int64_t>(index)));
            // An anchor without a time is marked with -1.
            point.as_array().push_back(
                json::Value::integer(json::integer_at(anchors[index], "time").value_or(-1)));
        }
    }
    return {};
}

// `holder` is an element's animation or one of its presets. Success with null means that it has no
// position track; a failure means that `keyframes` isn't an array. The pointer leads into
// `holder`.
Result<const json::Value*> first_position_track(const json::Value& holder) {
    const json::Array* tracks = KESMO_TRY(optional_array(&holder, "keyframes"));
    if (tracks != nullptr)
        for (const json::Value& track : *tracks)
            if (json::integer_at(track, "type") == position_channel)
                return &track;
    return nullptr;
}

// The converted timeline's animation list as `anims`, its control points
// tagged, and `motionElems` for the elements that move along a path.
Result<void> convert_timeline_tracks(json::Value& converted, const json::Value& source) {
    // Taken out of the timeline, so `anims` replaces `ra` instead of standing beside it.
    std::optional<json::Value> layouts = json::take_member(converted, "ra");
    // The conversion leaves `ra` out of a timeline that animates nothing.
    if (!layouts) {
        converted.as_object().set("anims", json::Value(json::Array{}));
        return {};
    }
    json::Value* first = layouts && layouts->is_array() && !layouts->as_array().empty()
                             ? &layouts->as_array().front()
                             : nullptr;
    // Unlike `rp` in canvas_element, a malformed `ra` is an error: its third field must hold the
    // list of animations.
    if (first == nullptr || !first->is_array() || first->as_array().size() < 3 ||
        !first->as_array()[2].is_array())
        return fail(failure("Invalid timeline tracks"));
    json::Value animations = std::move(first->as_array()[2]);

    // prepare_canvas_scene has cut `respAnims` down to the current layout, so the front entry
    // belongs to the same layout as the converted tracks.
    const json::Array* source_layouts = KESMO_TRY(optional_array(&source, "respAnims"));
    const json::Array* source_animations =
        source_layouts != nullptr && !source_layouts->empty()
            ? KESMO_TRY(optional_array(&source_layouts->front(), "animations"))
            : nullptr;

    json::Array motion;
    for (json::Value& entry : animations.as_array()) {
        if (!entry.is_array() || entry.as_array().empty())
            continue;
        // Stays valid through the loop, because the changes below go into the second field of the
        // entry and not into this first one.
        const json::Value& element_id = entry.as_array().front();
        const json::Value* own = nullptr;
        if (source_animations != nullptr)
            for (const json::Value& candidate : *source_animations)
                if (const json::Value* id = candidate.find("element_id"); id && *id == element_id) {
                    own = &candidate;
                    break;
                }
        // An entry without a source animation stays in `anims` with its tracks untagged.
        if (own == nullptr)
            continue;
        if (entry.as_array().size() < 2 || !entry.as_array()[1].is_array())
            return fail(failure("Invalid animation tracks"));
        const json::Array* presets = KESMO_TRY(optional_array(own, "preset_anims"));
        for (json::Value& track : entry.as_array()[1].as_array()) {
            // A track is a list of its name, its keys and its effects. Just the position tracks,
            // named "pos", have control points to tag.
            if (!track.is_array() || track.as_array().empty() || !track.as_array()[0].is_string() ||
                track.as_array()[0].as_string() != "pos")
                continue;
            json::Array& fields = track.as_array();
            // Added once for each position track, so the list can repeat an id.
            motion.push_back(element_id);
            KESMO_TRY(tag_motion_anchors(fields.size() > 1 ? &fields[1] : nullptr,
                                         KESMO_TRY(first_position_track(*own))));
            if (fields.size() < 3 || !fields[2].is_array())
                continue;
            // An effect starts with its id, followed by its keys. These belong to the path of the
            // preset with the same `effectId`, not to the element's own path tagged above.
            for (json::Value& effect : fields[2].as_array()) {
                if (!effect.is_array() || effect.as_array().empty() || presets == nullptr)
                    continue;
                for (const json::Value& preset : *presets)
                    if (const json::Value* id = preset.find("effectId");
                        id && *id == effect.as_array().front()) {
                        KESMO_TRY(tag_motion_anchors(
                            effect.as_array().size() > 1 ? &effect.as_array()[1] : nullptr,
                            KESMO_TRY(first_position_track(preset))));
                        break;
                    }
            }
        }
    }
    converted.as_object().set("anims", std::move(animations));
    // `motionElems` is left out when no position track was found, while `anims` is set even if it
    // is empty.
    if (!motion.empty())
        converted.as_object().set("motionElems", std::move(motion));
    return {};
}

// What the conversion of any scene needs. `document` and `resources` are references, so both must
// outlive the context; the conversion settings are its own copy.
struct CanvasContext {
    const json::Value& document;
    LayoutPair layout;
    const EditorResources& resources;
    ExportContext conversion;
};

Result<json::Value> convert_canvas_scene(const json::Value& scene, const CanvasContext& context,
                                         project::LayerKind layer) {
    // Preparation erases and moves members, so it works on a copy. The document stays whole for
    // the audio preview, which reads the scene with its layouts and timelines intact.
    json::Value prepared = scene;
    KESMO_TRY(
        prepare_canvas_scene(prepared, context.layout, context.resources.conversion_resources));
    json::Value converted = KESMO_TRY(
        build_scene_record(prepared, context.resources.image_facts, layer, context.conversion));
    // Takes the prepared copy as the source rather than `scene`, because its defaults are filled
    // in and its layout entries are already selected.
    KESMO_TRY(canvas_element(converted, prepared, Ancestry{}));
    converted.as_object().erase("st");
    json::Array* timelines = json::array_at(&converted, "timelines");
    // Also from the prepared copy: its list was cut to the current timeline before the conversion,
    // so equal positions mean the same timeline. In `scene`, position 0 could be a different one.
    const json::Array& sources = json::array_at_key(prepared.find("timelines"), "timelines");
    if (timelines != nullptr)
        for (std::size_t i = 0; i < std::min(timelines->size(), sources.size()); ++i)
            KESMO_TRY(convert_timeline_tracks((*timelines)[i], sources[i]));
    return converted;
}

// Gives null when the scene has no timeline or its timing has no audio, so callers needn't tell
// these apart.
Result<json::Value> audio_preview(const CanvasContext& context, const json::Value& scene) {
    const json::Array* timelines = KESMO_TRY(optional_array(scene.find("timelines"), "timelines"));
    if (timelines == nullptr || timelines->empty())
        return json::Value();
    const json::Value* current = scene.at_pointer("/timelines/current_timeline");
    // The first timeline is the fallback both when no current one is named and when the named id
    // isn't in the list.
    const json::Value* timeline = &timelines->front();
    if (current != nullptr)
        for (const json::Value& candidate : *timelines)
            if (const json::Value* id = candidate.find("id"); id && *id == *current) {
                timeline = &candidate;
                break;
            }
    project::AutoplayTiming timing =
        project::list_timelines_with_timing(context.document, scene, *timeline, context.layout);
    if (timing.audio.empty())
        return json::Value();
    json::Array tracks;
    for (json::Value& audio : timing.audio) {
        json::Value id = json::take_member(audio, "element_id").value_or(json::Value());
        json::Value segments = json::take_member(audio, "segments").value_or(json::Array{});
        // Each track is a pair of element id and segments. A missing id becomes null and missing
        // segments an empty list, so the pair keeps its two places.
        tracks.push_back(json::Array{std::move(id), std::move(segments)});
    }
    return json::Value(json::Object{{"duration", json::Value::integer(timing.duration)},
                                    {"tracks", std::move(tracks)}});
}

// Lets an entry carry its key with null when the document lacks the member, so the entries have
// the same keys throughout.
json::Value copy_or_null(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member != nullptr ? *member : json::Value();
}

// Removes each placeholder and keeps the text around it: "a{$systemFonts}b" becomes "ab". A
// `cssDoc` that is missing or not a string gives empty text.
std::string output_css(const json::Value& document) {
    const json::Value* css = document.find("cssDoc");
    std::string text = css != nullptr && css->is_string() ? css->as_string() : std::string();
    constexpr std::string_view placeholder = "{$systemFonts}";
    // The search goes on from the same position, since the text after the placeholder has moved up
    // to it.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at))
        text.erase(at, placeholder.size());
    return text;
}

} // namespace

Result<json::Value> build_canvas_document(const EditorResources& resources,
                                          const project::ProjectState& project) {
    // 1. to 4.
    json::Value manifest = KESMO_TRY(project::read_manifest(project));
    json::Value document = json::take_member(manifest, "document").value_or(json::Value());
    // Done before any scene is read, because the conversion and the audio preview both work from
    // this `document`.
    if (document.is_object())
        remap_widget_resources(document, resources.widget_map);
    const json::Value* breakpoints = document.find("layoutBreakpoints");
    // Outside responsive mode the base layout is used for everything, whatever ids the breakpoints
    // hold.
    const LayoutPair layout = project::is_responsive_mode(breakpoints)
                                  ? project::read_layout_ids(*breakpoints)
                                  : LayoutPair{};
    CanvasContext context{document, layout, resources, {}};
    context.conversion.resources = resources.conversion_resources;
    // A missing width or height counts as 0 for the conversion, while `containerW` and
    // `containerH` below carry null for it.
    context.conversion.stage = {json::number_at(&document, "width").value_or(0),
                                json::number_at(&document, "height").value_or(0)};

    // 5. The across-scene layer.
    json::Value across;
    const json::Value* layers = document.find("acrossScenes");
    // Null means no layer here, so optional_array can't be used: it would refuse null.
    if (layers != nullptr && !layers->is_null() && !layers->is_array())
        return fail(failure("Expected an array"));
    if (layers != nullptr && layers->is_array() && !layers->as_array().empty()) {
        // Of several across-scene layers, the first is the one converted.
        across = KESMO_TRY(
            convert_canvas_scene(layers->as_array().front(), context, project::LayerKind::Across));
    } else {
        across = default_across_layer();
        // The default layer has no source node, so a small one stands in and the layer gets the
        // same flags as a converted one: selected and visible, not locked.
        KESMO_TRY(
            canvas_element(across, json::Object{{"isSelected", json::Value(true)}}, Ancestry{}));
        // convert_canvas_scene does this for a real layer; the default one doesn't pass through
        // it.
        across.as_object().erase("st");
    }

    // 6. One entry per scene.
    const json::Array* scenes = KESMO_TRY(optional_array(&document, "scenes"));
    // Built once before the loop and copied into each entry, like `across` and the CSS, so that an
    // entry is complete by itself.
    const json::Value shared_resources(resources.resources);
    const json::Value shared_fonts(resources.local_fonts);
    const std::string css = output_css(document);
    const std::optional<std::int64_t> align = json::integer_at(document, "align");
    json::Array entries;
    // Gives the loop an empty array to refer to when the document has no scenes; the result is
    // then an empty array, not an error.
    static const json::Array no_scenes;
    for (const json::Value& scene : scenes != nullptr ? *scenes : no_scenes) {
        json::Value preview = KESMO_TRY(audio_preview(context, scene));
        json::Value converted =
            KESMO_TRY(convert_canvas_scene(scene, context, project::LayerKind::Main));
        entries.push_back(json::Object{
            {"scene", std::move(converted)},
            {"acrossScene", across},
            {"audioPreview", std::move(preview)},
            {"resources", shared_resources},
            {"localFonts", shared_fonts},
            {"outputCss", json::Value(css)},
            {"symbolResourceId", json::Value::integer(-1)},
            {"containerW", copy_or_null(document, "width")},
            {"containerH", copy_or_null(document, "height")},
            {"docAlign", json::Value::integer(align.value_or(4))},
            {"autoAddKeyframe", json::Value(is_true_at(document, "autoKeyframeMode"))},
            {"autoKeyRange", json::Value(is_true_at(document, "autoKeyframeRange"))},
            {"transformTools", json::Value::integer(0)},
            {"editPathTool", json::Value::integer(0)},
            {"breakpoints", copy_or_null(document, "layoutBreakpoints")},
        });
    }
    return json::Value(std::move(entries));
}

} // namespace kesmo::html_export

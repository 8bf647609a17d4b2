/*
 * Copies whole scenes out of a project, pastes them into the same or another one, and inserts
 * blank scenes. A copy carries the scenes, the names of the document's scenes, the layout it was
 * made in and the assets referred to. A paste first assigns new ids, then rewrites names, layouts,
 * references and timelines on its own copies, and only then inserts them through one manifest
 * edit, with asset tables written afterwards. Blank scenes start from a built-in template and go
 * through the same layout and timeline steps. Pasted and blank scenes end up selected, and the
 * existing ones are deselected.
 */
#include <algorithm>
#include <utility>

#include <kesmo/json/embedded_json.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/clipboard/scene_clipboard.hpp>
#include <kesmo/project/clipboard/symbol_use.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/scenes/new_scene_record.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/built_in_data.hpp>
#include <kesmo/project/scenes/scene_names.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

namespace {

// The highest id a paste can hand out: the counter is compared with it before being raised.
constexpr std::int64_t largest_scene_id = 2147483646;
// Replaces an array element_id whose across-scene target does not carry over to the destination.
constexpr std::int64_t cut_reference = -20;
// Replaces a scene_id for which the destination has no matching scene.
constexpr std::int64_t no_scene = -1;

std::set<std::string> text_names(const json::Array& scenes) {
    std::set<std::string> names;
    for (const json::Value& scene : scenes)
        if (const json::Value* name = scene.find("name"); name && name->is_string())
            names.insert(name->as_string());
    return names;
}

// If "Intro" is taken the result is "Intro_1", then "Intro_2". A scene without a name gets a
// number even when "Scene" itself is free, so it starts at "Scene_1". The result joins `taken`,
// which keeps scenes of the same paste from receiving equal names.
std::string unique_scene_name(const json::Value& scene, std::set<std::string>& taken) {
    const json::Value* given = scene.find("name");
    const bool named = given && given->is_string() && !given->as_string().empty();
    const std::string base = named ? given->as_string() : "Scene";
    std::string name = base;
    if (!named || taken.contains(name))
        for (std::int64_t n = 1;; ++n) {
            name = base + "_" + std::to_string(n);
            if (!taken.contains(name))
                break;
        }
    taken.insert(name);
    return name;
}

void set_selected(json::Array& scenes, bool selected) {
    for (json::Value& scene : scenes)
        if (scene.is_object())
            scene.as_object().set("isSelected", selected);
}

// The index after the shown scene, or 0 in a document without scenes.
Result<std::size_t> paste_index(const json::Array& scenes, std::optional<std::int64_t> shown) {
    // With no scene shown, only an empty list has an obvious position. A shown id that is no
    // longer in the list is an error and does not fall back to the end.
    if (!shown) {
        if (scenes.empty())
            return std::size_t{0};
        return fail("Select a paste scene");
    }
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (json::integer_at(scenes[i], "id") == *shown)
            return i + 1;
    return fail("The paste scene changed");
}

Result<PastedScenes>
paste_scene_list(const Project& project, const std::filesystem::path& project_path,
                 std::optional<std::int64_t> shown, const CopiedScenes& content,
                 std::span<const json::Value* const> copied, bool same_document) {
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    const json::Array& scenes = json::array_at_key(&document, "scenes");
    const std::size_t index = KESMO_TRY(paste_index(scenes, shown));
    const std::set<LayoutPair> layouts = destination_layouts(document);
    const AcrossLayerIds across = across_layer_ids(document);
    const LayoutPair current = document_current_layout(document.find("layoutBreakpoints"));

    std::map<std::int64_t, std::int64_t> scene_ids;
    // New ids lie above both the ids in use and those the project has already counted past. With a
    // largest id of 7 and a next_scene_id of 10, the first pasted scene gets 10.
    std::int64_t n = std::max(largest_record_id(scenes), project.next_scene_id - 1);
    // The ids are assigned before any scene is rewritten, so that scenes pasted together from
    // another document can refer to one another whatever their order.
    for (const json::Value* scene : copied) {
        if (n >= largest_scene_id)
            return fail("No available scene ID");
        scene_ids[KESMO_TRY(required_id_member(*scene, "id"))] = ++n;
    }
    // Links to scenes that were not copied are matched by name with the first destination scene of
    // that name. Copied scenes already have an entry and are skipped. Names without a match stay
    // out of the map, and remap_pasted_references then writes no_scene.
    if (!same_document)
        for (const auto& [id, name] : content.names) {
            if (scene_ids.contains(id))
                continue;
            for (const json::Value& scene : scenes)
                if (const json::Value* own = scene.find("name");
                    own && own->is_string() && own->as_string() == name) {
                    if (auto target = json::integer_at(scene, "id"))
                        scene_ids[id] = *target;
                    break;
                }
        }

    std::set<std::string> taken = text_names(scenes);
    PastedScenes pasted;
    json::Array records;
    ReferencedIds referenced;
    for (const json::Value* source : copied) {
        json::Value scene = *source;
        const std::int64_t id = scene_ids.at(*json::integer_at(scene, "id"));
        pasted.ids.push_back(id);
        scene.as_object().set("id", json::Value::integer(id));
        scene.as_object().set("isSelected", true);
        scene.as_object().set("name", unique_scene_name(scene, taken));
        KESMO_TRY(rebuild_pasted_layouts(scene, layouts, same_document, content.source_layout));
        if (json::Value* children = scene.find("children"))
            remap_pasted_references(*children, scene_ids, same_document, across.all);
        if (json::Value* events = scene.find("events"))
            remap_pasted_references(*events, scene_ids, same_document, across.all);
        // Events and triggers are remapped here, but the tracks in respAnims are not.
        // place_pasted_timelines recognises across-scene tracks by their array element_id and
        // removes those that no longer hold; cutting the reference first would hide them from it.
        if (json::Array* timelines =
                json::array_at(json::member_at(&scene, "timelines"), "timelines"))
            for (json::Value& timeline : *timelines)
                for (std::string_view key : {"events", "triggers"})
                    if (json::Value* member = timeline.find(key))
                        remap_pasted_references(*member, scene_ids, same_document, across.all);
        KESMO_TRY(place_pasted_timelines(scene, layouts, same_document, across, current));
        // Collected after the timelines are rebuilt, so tracks that were dropped no longer ask for
        // assets.
        collect_referenced_ids(scene, referenced);
        records.push_back(std::move(scene));
    }

    std::optional<PastedAssets> plan;
    // A paste within the same document needs no plan when the assets are still there; its
    // references then stay as they are.
    if (!same_document || !assets_already_present(content.assets, document)) {
        ResourceSource source = KESMO_TRY(open_project_resources(project_path));
        plan = KESMO_TRY(plan_asset_paste(content.assets, project, source, document, referenced));
        for (json::Value& scene : records)
            KESMO_TRY(resolve_clipboard_reference(*plan, scene));
    }

    auto inserted =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& edited) -> Result<void> {
            json::Array* list = json::array_at(&edited, "scenes");
            if (!list)
                return fail("Missing scenes");
            // Has to precede the insertion: the pasted scenes are already marked as selected, and
            // clearing afterwards would unmark them too.
            set_selected(*list, false);
            // The index comes from an earlier read of the manifest, so it is limited to the size
            // of the list edited here. The scenes are moved out of `records`, which means the
            // callback can deliver them only once.
            list->insert(list->begin() + static_cast<std::ptrdiff_t>(std::min(index, list->size())),
                         std::make_move_iterator(records.begin()),
                         std::make_move_iterator(records.end()));
            return {};
        }));
    if (!inserted.changed)
        return fail("Nothing to paste");
    // The tables are written into the project produced by the edit, so this cannot come before it.
    if (plan)
        KESMO_TRY(write_destination_asset_tables(*plan, *inserted.changed));
    pasted.project = std::move(inserted.changed);
    return pasted;
}

// A responsive document gives the entry a size and units of 1. Any other passes on its own width
// and height with units of 0, and a dimension it lacks is written as null.
void set_path_size(json::Value& entry, const json::Value& document, bool symbol_document) {
    if (!entry.is_object())
        return;
    json::Object& values = json::object_member(entry, "values");
    json::Value& path = values["path"];
    if (!path.is_object())
        path = json::Object{};
    json::Object& box = path.as_object();
    const json::Value* responsive = document.find("initResponsive");
    if (responsive && responsive->is_true()) {
        for (std::string_view key : {"w", "h", "unitW", "unitH"})
            box.set(key, json::Value::integer(1));
    } else {
        const json::Value* width = document.find("width");
        const json::Value* height = document.find("height");
        box.set("w", width ? *width : json::Value());
        box.set("h", height ? *height : json::Value());
        box.set("unitW", json::Value::integer(0));
        box.set("unitH", json::Value::integer(0));
    }
    if (symbol_document) {
        json::Value& background = values["background"];
        if (!background.is_object())
            background = json::Object{};
        background.as_object().set("fillStyle", json::Value::integer(0));
    }
}

// The scene is returned as a copy because the parsed document it belongs to ends with this
// function.
Result<json::Value> template_scene() {
    const json::Value built_in =
        KESMO_TRY(json::parse(json::read_embedded_json(embedded::new_document_data_stream())));
    const json::Array& scenes = json::array_at_key(built_in.find("document"), "scenes");
    if (scenes.empty())
        return fail("Missing scenes");
    return scenes.front();
}

} // namespace

Result<CopiedScenes> copy_scenes(const Project& project, ResourceSource& source,
                                 std::span<const std::int64_t> ids) {
    json::Value document = KESMO_TRY(read_manifest_document(project));
    CopiedScenes copy;
    ReferencedIds referenced;
    for (json::Value* scene : KESMO_TRY(selected_scene_entries(document, ids))) {
        collect_referenced_ids(*scene, referenced);
        copy.scenes.push_back(*scene);
    }
    // Names are kept for the scenes of the whole document, not just the copied ones, so that a
    // paste elsewhere can match links to scenes left behind.
    for (auto& [id, name] : KESMO_TRY(scene_name_list(json::array_at_key(&document, "scenes"))))
        copy.names.emplace(id, std::move(name));
    copy.source_layout = document_current_layout(document.find("layoutBreakpoints"));
    copy.assets = KESMO_TRY(referenced_assets(document, std::move(referenced), project, source));
    return copy;
}

Result<PastedScenes> paste_copied_scenes(const Project& project,
                                         const std::filesystem::path& project_path,
                                         std::optional<std::int64_t> shown,
                                         const CopiedScenes& content, bool same_document,
                                         std::optional<std::int64_t> current_symbol) {
    std::vector<const json::Value*> kept;
    // When a symbol is being edited, scenes whose children use that symbol are left out. A scene
    // without children cannot use it and is kept.
    if (current_symbol) {
        const json::Value document = KESMO_TRY(read_manifest_document(project));
        for (const json::Value& scene : content.scenes) {
            const json::Value* children = scene.find("children");
            if (!children || !copied_content_uses(content.assets, *children, document,
                                                  *current_symbol, same_document))
                kept.push_back(&scene);
        }
        // Having left everything out is a result and not a failure: there is no changed project
        // and no ids, but `left_out` is set.
        if (kept.empty())
            return PastedScenes{std::nullopt, {}, true};
    } else {
        for (const json::Value& scene : content.scenes)
            kept.push_back(&scene);
    }
    PastedScenes pasted =
        KESMO_TRY(paste_scene_list(project, project_path, shown, content, kept, same_document));
    pasted.left_out = kept.size() != content.scenes.size();
    return pasted;
}

Result<EditOutcome<std::int64_t>> insert_blank_scene(const Project& project, bool symbol_document) {
    const json::Value blank = KESMO_TRY(template_scene());
    auto outcome =
        KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<std::int64_t> {
            const json::Array& existing = json::array_at_key(&document, "scenes");
            const std::int64_t largest = largest_record_id(existing);
            if (largest >= largest_clipboard_id)
                return fail("No available object IDs");
            // Takes whichever is higher, so a number the project has counted past is not used
            // again. A largest id of 4 and a next_scene_id of 9 give 9.
            const std::int64_t id = std::max(largest + 1, project.next_scene_id);
            std::vector<std::string> names;
            for (const std::string& name : text_names(existing))
                names.push_back(name);

            json::Value scene = new_scene_record(blank, id);
            scene.as_object().set("isSelected", true);
            scene.as_object().set("name", default_scene_name(names, ""));
            const std::set<LayoutPair> layouts = destination_layouts(document);
            // The template's own layouts are not kept; the destination layouts all start from its
            // base entry. The sizes are set afterwards because each rebuilt entry needs one.
            KESMO_TRY(rebuild_pasted_layouts(scene, layouts, false, LayoutPair{}));
            if (json::Array* entries = json::array_at(&scene, "respProps"))
                for (json::Value& entry : *entries)
                    set_path_size(entry, document, symbol_document);
            KESMO_TRY(place_pasted_timelines(
                scene, layouts, false, across_layer_ids(document),
                document_current_layout(document.find("layoutBreakpoints"))));

            json::Array* scenes = json::array_at(&document, "scenes");
            if (!scenes)
                return fail("Missing scenes");
            set_selected(*scenes, false);
            scenes->push_back(std::move(scene));
            return id;
        }));
    if (!outcome.changed)
        return fail("Could not insert a scene");
    return outcome;
}

// Starts with the base pair, so the result is not empty even for a document without scenes. Only
// the first record of each list is read, and its layouts stand for those of the others.
std::set<LayoutPair> destination_layouts(const json::Value& document) {
    std::set<LayoutPair> layouts{LayoutPair{}};
    for (std::string_view list : {"scenes", "acrossScenes"}) {
        const json::Array& records = json::array_at_key(&document, list);
        if (records.empty())
            continue;
        for (const json::Value& entry : json::array_at_key(&records.front(), "respProps"))
            layouts.insert(layout_ids(entry));
    }
    return layouts;
}

// Rebuilds the tracks of each timeline so that there is one entry per destination layout, then
// adjusts the duration if the end of the content moved. `keep_layouts` is true for a paste within
// the same document. A failure can leave earlier timelines already rebuilt.
Result<void> place_pasted_timelines(json::Value& scene, const std::set<LayoutPair>& layouts,
                                    bool keep_layouts, const AcrossLayerIds& across,
                                    LayoutPair destination) {
    json::Array* timelines = json::array_at(json::member_at(&scene, "timelines"), "timelines");
    if (!timelines)
        return fail("Missing copied timelines");
    // Tracks with a plain id or none belong to the scene and stay. An array names an across-scene
    // element, and such a track stays only if layouts are kept and that element still exists.
    auto kept_across = [&](const json::Value& animation) {
        const json::Value* target = animation.find("element_id");
        if (!target || !target->is_array())
            return true;
        if (!keep_layouts || target->as_array().empty())
            return false;
        const auto id = target->as_array().front().as_integer();
        return id && across.all.contains(*id);
    };
    for (std::size_t i = 0; i < timelines->size(); ++i) {
        json::Value& timeline = (*timelines)[i];
        if (!timeline.is_object())
            continue;
        const bool first = i == 0;
        // Measured before the tracks change, so that the step at the end can tell whether the
        // duration was following the content.
        const std::int64_t end_before = timeline_content_end(timeline, destination, first);
        const json::Array& own = json::array_at_key(&timeline, "respAnims");
        auto entry_of = [&](LayoutPair layout) -> const json::Value* {
            for (const json::Value& entry : own)
                if (layout_ids(entry) == layout)
                    return &entry;
            return nullptr;
        };
        json::Array rebuilt;
        for (const LayoutPair layout : layouts) {
            const json::Value* exact = keep_layouts ? entry_of(layout) : nullptr;
            const json::Value* found = exact ? exact : entry_of(LayoutPair{});
            // The base layout counts as exact even when layouts are not kept, so its tracks hold
            // on to their inherit lists. Other layouts that had to borrow the base entry have
            // those lists emptied.
            const bool exact_match = exact || layout.is_base();
            json::Value entry =
                found ? *found : json::Value(json::Object{{"animations", json::Array{}}});
            if (!entry.is_object())
                entry = json::Object{{"animations", json::Array{}}};
            entry.as_object().set("hLayoutId", json::Value::integer(layout.horizontal));
            entry.as_object().set("vLayoutId", json::Value::integer(layout.vertical));
            json::Value* animations = entry.find("animations");
            if (!animations || !animations->is_array())
                return fail("Invalid timeline tracks");
            json::Array& tracks = animations->as_array();
            erase_if(tracks, [&](const json::Value& track) { return !kept_across(track); });
            if (!exact_match)
                for (json::Value& track : tracks)
                    if (track.is_object())
                        track.as_object().set("inherit", json::Array{});
            // Playable across-scene elements need a track in each layout. One is recognised only
            // if its element_id equals the one-item array [id]; a plain number does not match.
            for (const std::int64_t id : across.playable) {
                const json::Value reference = json::Array{json::Value::integer(id)};
                const bool present = std::ranges::any_of(tracks, [&](const json::Value& track) {
                    const json::Value* target = track.find("element_id");
                    return target && *target == reference;
                });
                if (!present)
                    tracks.push_back(json::Object{{"element_id", reference},
                                                  {"keyframes", json::Array{}},
                                                  {"playback", json::Array{}},
                                                  {"preset_anims", json::Array{}},
                                                  {"inherit", json::Array{}}});
            }
            rebuilt.push_back(std::move(entry));
        }
        // `own` refers to the list replaced here, so the replacement waits until the last layout
        // has been read from it.
        timeline.as_object().set("respAnims", std::move(rebuilt));
        const std::int64_t end_after = timeline_content_end(timeline, destination, first);
        const std::int64_t duration = json::integer_at(timeline, "duration").value_or(0);
        // The duration follows the content if it matched the old end, and grows if the content no
        // longer fits. With the end going from 3000 to 2000, a duration of 3000 becomes 2000 and
        // one of 5000 stays. With the end going from 3000 to 4000, a duration of 3500 becomes
        // 4000.
        if (end_after != end_before && (duration == end_before || duration < end_after))
            timeline.as_object().set("duration", json::Value::integer(end_after));
    }
    return {};
}

// Within the same document a scene_id is left alone, so links in a pasted scene go on pointing at
// the original scenes, even ones copied along with it. From another document a non-negative id is
// looked up in `scene_ids`: with {3: 12}, 3 becomes 12 and 4 becomes no_scene.
void remap_pasted_references(json::Value& value,
                             const std::map<std::int64_t, std::int64_t>& scene_ids,
                             bool same_document, const std::set<std::int64_t>& across) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            remap_pasted_references(item, scene_ids, same_document, across);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [key, member] : value.as_object()) {
        if (key == "scene_id") {
            if (auto id = member.as_integer(); id && *id >= 0) {
                if (!same_document) {
                    const auto mapped = scene_ids.find(*id);
                    member =
                        json::Value::integer(mapped == scene_ids.end() ? no_scene : mapped->second);
                }
                continue;
            }
        }
        if (key == "element_id" && member.is_array()) {
            const json::Array& items = member.as_array();
            const auto id = items.empty() ? std::nullopt : items.front().as_integer();
            // An across-scene target holds only in the document it came from, and only while the
            // element is still there. An empty array is cut as well.
            if (!same_document || !id || !across.contains(*id))
                member = json::Value::integer(cut_reference);
            continue;
        }
        remap_pasted_references(member, scene_ids, same_document, across);
    }
}

} // namespace kesmo::project

/*
 * Carries out the organising operations on a document: grouping, ungrouping, dragging, restacking
 * and moving elements between a scene and the across layer. For work within one layer,
 * organize_elements lets the operation change a copy, then uses the original and the copy together
 * to convert geometry, and rewrites keyframes once the copy is stored. Moves between layers take
 * their own path, which edits the document directly, renumbers the elements and rewrites
 * references to them. Some checks fail after the document has been altered, so a caller must
 * discard it on error.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <kesmo/json/embedded_json.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/grouping.hpp>
#include <kesmo/project/organisation/organize_context.hpp>
#include <kesmo/project/organisation/organize_elements.hpp>
#include <kesmo/project/organisation/reparent_keyframes.hpp>
#include <kesmo/project/organisation/reparenting.hpp>
#include <kesmo/project/organisation/stacking_order.hpp>
#include <kesmo/project/records/built_in_data.hpp>
#include <kesmo/project/records/layout_pairs.hpp>

namespace kesmo::project {
namespace {

using IdSet = std::set<std::int64_t>;

// An absent member and one that is not an integer both give nullopt.
std::optional<std::int64_t> integer_member(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member ? member->as_integer() : std::nullopt;
}

// Null when the scene has no timeline array, which the callers treat as nothing to do.
json::Value* timeline_list(json::Value& scene) {
    json::Value* list = scene.at_pointer("/timelines/timelines");
    return list != nullptr && list->is_array() ? list : nullptr;
}

// Reads the form in which a scene names an across-layer element: [7] gives 7, while 7, [] and [7,
// 8] give nothing.
std::optional<std::int64_t> array_form_id(const json::Value& reference) {
    if (!reference.is_array() || reference.as_array().size() != 1)
        return std::nullopt;
    return reference.as_array().front().as_integer();
}

// Every `element_id` anywhere in the value through the map: towards the
// array form a mapped integer becomes [new]; towards the plain form a
// mapped [old] becomes new. With `clear_unmapped` (towards the array form),
// a positive integer that is not mapped becomes -20: it named an element
// that stays behind.
void remap_references(json::Value& value, const ElementIdMap& ids, bool to_array_form,
                      bool clear_unmapped = false) {
    if (value.is_array()) {
        for (json::Value& item : value.as_array())
            remap_references(item, ids, to_array_form, clear_unmapped);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [name, member] : value.as_object()) {
        // The search goes through all other members at any depth; an `element_id` is converted in
        // place and not searched further.
        if (name != "element_id") {
            remap_references(member, ids, to_array_form, clear_unmapped);
            continue;
        }
        if (to_array_form) {
            const std::optional<std::int64_t> id = member.as_integer();
            // A value already in array form is not an integer, so it keeps naming its across-layer
            // element.
            if (!id)
                continue;
            // With the map 7 to 12, a 7 becomes [12]. A 9 that is not in the map becomes -20 when
            // clearing and stays 9 otherwise; zero and negative values are left alone.
            if (const auto found = ids.find(*id); found != ids.end())
                member = json::Array{json::Value::integer(found->second)};
            else if (clear_unmapped && *id > 0)
                member = json::Value::integer(-20);
        } else if (const std::optional<std::int64_t> id = array_form_id(member)) {
            // A plain integer does not get here, even if it equals an old across-layer ID, because
            // it names an element of the scene.
            if (const auto found = ids.find(*id); found != ids.end())
                member = json::Value::integer(found->second);
        }
    }
}

// What the scene's own layer names stops at the layer boundary: speech
// sources of plain-form elements go, and timeline actions point nowhere.
void detach_layer_references(json::Value& element) {
    if (!element.is_object())
        return;
    if (const json::Value* speech = element.find("speechSource")) {
        const json::Value* id = speech->find("element_id");
        // A source in array form is kept, since it names an across-layer element and still
        // resolves there.
        if (id != nullptr && id->as_integer())
            element.as_object().erase("speechSource");
    }
    if (json::Value* events = element.find("events"); events && events->is_array())
        for (json::Value& event : events->as_array()) {
            const std::optional<std::int64_t> action = integer_member(event, "action");
            json::Value* timeline = event.at_pointer("/action_data/timeline_id");
            // Applies to actions below 20 that carry a timeline_id. An ID of -1 is kept, any other
            // value becomes -20, and a missing one is not added.
            if (action && *action < 20 && timeline != nullptr &&
                timeline->as_integer() != std::optional<std::int64_t>(-1))
                *timeline = json::Value::integer(-20);
        }
    if (json::Value* children = element.find("children"); children && children->is_array())
        for (json::Value& child : children->as_array())
            detach_layer_references(child);
}

// Finds the record a timeline holds for an across-layer element, matching the array form of the ID
// alone. The first entry for the layout decides: if the element is not in it, later entries for
// the same layout are not searched.
const json::Value* find_across_animation(const json::Value& timeline, LayoutPair layout,
                                         std::int64_t id) {
    const json::Value* entries = timeline.find("respAnims");
    if (entries == nullptr || !entries->is_array())
        return nullptr;
    for (const json::Value& entry : entries->as_array()) {
        if (layout_ids(entry) != layout)
            continue;
        const json::Value* animations = entry.find("animations");
        if (animations == nullptr || !animations->is_array())
            return nullptr;
        for (const json::Value& animation : animations->as_array())
            if (const json::Value* reference = animation.find("element_id");
                reference && array_form_id(*reference) == id)
                return &animation;
        return nullptr;
    }
    return nullptr;
}

// A null or non-array list counts as empty, so callers can pass the result of find() straight in.
bool lists_code(const json::Value* list, std::int64_t code) {
    if (list == nullptr || !list->is_array())
        return false;
    return std::any_of(list->as_array().begin(), list->as_array().end(),
                       [&](const json::Value& item) { return item.as_integer() == code; });
}

// A track counts whether it stands in the animation's own keyframes or inside one of its presets.
bool has_track(const json::Value& animation, std::int64_t type) {
    auto in = [&](const json::Value* tracks) {
        if (tracks == nullptr || !tracks->is_array())
            return false;
        return std::any_of(tracks->as_array().begin(), tracks->as_array().end(),
                           [&](const json::Value& t) { return integer_member(t, "type") == type; });
    };
    if (in(animation.find("keyframes")))
        return true;
    if (const json::Value* presets = animation.find("preset_anims"); presets && presets->is_array())
        for (const json::Value& preset : presets->as_array())
            if (in(preset.find("keyframes")))
                return true;
    return false;
}

// A channel an across element's animation owned in a layout becomes the
// layout's own property once the element lives in one scene.
void carry_layout_inheritance(const json::Value& document, const json::Value& scene,
                              json::Value& element) {
    const std::optional<std::int64_t> id = integer_id(element);
    json::Value* entries = element.find("respProps");
    if (!id || entries == nullptr || !entries->is_array())
        return;
    // The first timeline of the destination scene decides what that scene's own animation already
    // covers.
    const json::Value* first_timeline = nullptr;
    if (const json::Value* list = scene.at_pointer("/timelines/timelines");
        list && list->is_array() && !list->as_array().empty())
        first_timeline = &list->as_array().front();
    const json::Value* scenes = document.find("scenes");
    for (json::Value& entry : entries->as_array()) {
        const LayoutPair layout = layout_ids(entry);
        const json::Value* dest =
            first_timeline ? find_across_animation(*first_timeline, layout, *id) : nullptr;
        json::Value* values = entry.find("values");
        if (values == nullptr || !values->is_object())
            continue;
        std::vector<std::int64_t> slots;
        // Drops slots the layout already lists and slots collected before, so that several scenes
        // or tracks cannot add the same one twice.
        auto collect = [&](std::int64_t slot) {
            if (!lists_code(values->find("inherit"), slot) &&
                std::find(slots.begin(), slots.end(), slot) == slots.end())
                slots.push_back(slot);
        };
        // All scenes are walked, since an across-layer element can have animation records in each
        // of them.
        for (const json::Value& other : scenes->as_array()) {
            const json::Value* timelines = other.at_pointer("/timelines/timelines");
            if (timelines == nullptr || !timelines->is_array())
                continue;
            for (const json::Value& timeline : timelines->as_array()) {
                const json::Value* record = find_across_animation(timeline, layout, *id);
                const json::Value* tracks = record ? record->find("keyframes") : nullptr;
                if (tracks == nullptr || !tracks->is_array())
                    continue;
                for (const json::Value& track : tracks->as_array()) {
                    const std::optional<std::int64_t> t = integer_member(track, "type");
                    // Just tracks whose type the animation itself lists under `inherit` count as
                    // owned by this layout.
                    if (!t || !lists_code(record->find("inherit"), *t))
                        continue;
                    // Nothing has to be carried over for a channel that the destination's
                    // animation already has a track for or lists itself.
                    if (dest != nullptr &&
                        (has_track(*dest, *t) || lists_code(dest->find("inherit"), *t)))
                        continue;
                    // Track types and layout slots are numbered differently: 18 to 21 share slot
                    // 50, 1 becomes 0, 3 becomes 2, and 6 becomes both 84 and 85. Other types keep
                    // their number. Tracks 18 and 20 together thus add a single 50.
                    if (*t >= 18 && *t <= 21)
                        collect(50);
                    else if (*t == 1)
                        collect(0);
                    else if (*t == 3)
                        collect(2);
                    else if (*t == 6) {
                        collect(84);
                        collect(85);
                    } else
                        collect(*t);
                }
            }
        }
        if (slots.empty())
            continue;
        // A missing or null list is created, but a value of another type is left untouched by the
        // check below.
        json::Value* inherit = values->find("inherit");
        if (inherit == nullptr || inherit->is_null())
            inherit = &values->as_object().set("inherit", json::Array{});
        if (!inherit->is_array())
            continue;
        for (std::int64_t slot : slots)
            inherit->as_array().push_back(json::Value::integer(slot));
    }
}

// Takes the across layer of the built-in document as a template and expands its first layout
// record over this document's breakpoint layouts, so that the new layer has the layouts the
// document uses.
Result<json::Value> new_across_layer(const json::Value& document) {
    const json::Value built_in =
        KESMO_TRY(json::parse(json::read_embedded_json(embedded::new_document_data_stream())));
    const json::Value* layers = built_in.at_pointer("/document/acrossScenes");
    if (layers == nullptr || !layers->is_array() || layers->as_array().empty())
        return fail("No destination layer");
    json::Value layer = layers->as_array().front();
    const std::vector<LayoutPair> pairs = KESMO_TRY(breakpoint_layout_ids(document));
    const json::Value* entries = layer.find("respProps");
    // A template without layout records is expanded from an empty object.
    const json::Value first = entries && entries->is_array() && !entries->as_array().empty()
                                  ? entries->as_array().front()
                                  : json::Value(json::Object{});
    layer.as_object().set("respProps", expand_layout_records(first, pairs));
    return layer;
}

// Copies the elements, renumbers them for the destination, removes the originals, repairs what
// refers to them and appends the copies last. It edits `document` in place and can fail midway. No
// geometry is converted here.
Result<json::Value> move_elements_to_layer(json::Value& document, std::size_t scene_index,
                                           std::span<const std::int64_t> selection,
                                           const json::Value& arguments) {
    const json::Value* to = arguments.find("to_layer");
    if (to == nullptr || !to->is_string())
        return fail("Missing destination layer");
    const std::string& to_layer = to->as_string();
    // The layer is made on demand when elements move to it. This has to come before the references
    // below are taken, as adding a member to the document may relocate the others.
    if (to_layer == "across" && document.find("acrossScenes") == nullptr) {
        json::Value layer = KESMO_TRY(new_across_layer(document));
        document.as_object().set("acrossScenes", json::Array{std::move(layer)});
    }
    const json::Value* across = document.find("acrossScenes");
    if ((to_layer != "main" && to_layer != "across") || across == nullptr || !across->is_array() ||
        across->as_array().empty())
        return fail("No destination layer");
    const bool to_across = to_layer == "across";
    json::Array& scenes = document.find("scenes")->as_array();
    json::Value& across_layer = document.find("acrossScenes")->as_array().front();
    json::Value& scene = scenes[scene_index];
    json::Value& source = to_across ? scene : across_layer;
    json::Value& destination = to_across ? across_layer : scene;
    // Kept as the stored value and not as an integer, and null when the scene has no ID; it goes
    // into each returned reference.
    const json::Value scene_id = scene.find("id") ? *scene.find("id") : json::Value();

    const SiblingSelection siblings = KESMO_TRY(selected_siblings(source, selection));
    // A nested element's coordinates are relative to its parent. As this path converts none, it
    // accepts children of the layer root alone.
    if (!siblings.parent_path.empty())
        return fail("Move the elements to the layer root first");
    // Passed to each reassign_element_ids call below and finally stored as the destination's
    // nextChildId.
    std::int64_t next_id = KESMO_TRY(next_free_element_id(destination));
    ElementIdMap ids;
    json::Array moved;
    {
        const json::Array& children = source.find("children")->as_array();
        for (std::size_t index : siblings.indices)
            moved.push_back(children[index]);
    }
    for (json::Value& element : moved) {
        // Has to come before the renumbering, because it finds the element's animations by the old
        // across-layer ID.
        if (!to_across)
            carry_layout_inheritance(document, scene, element);
        KESMO_TRY(reassign_element_ids(element, next_id, ids));
    }
    // A second loop, because one moved element may refer to a later one: the map has to be
    // complete before any reference is converted.
    for (json::Value& element : moved) {
        if (to_across) {
            // Detaching goes first. It recognises a speech source of the scene by its plain
            // integer ID, which the remap could turn into the array form.
            detach_layer_references(element);
            remap_references(element, ids, true, true);
        } else {
            // Unmapped array references are kept, since they name elements that remain on the
            // across layer.
            remap_references(element, ids, false);
        }
    }
    const IdSet selected(selection.begin(), selection.end());
    // Takes out the originals before the reference checks below, so that a moved element is not
    // found referring to itself.
    erase_if(source.find("children")->as_array(), [&](const json::Value& child) {
        const std::optional<std::int64_t> id = integer_id(child);
        return id && selected.contains(*id);
    });

    // Built from the map and not from the selection, so it holds each ID that was renumbered.
    IdSet old_ids;
    for (const auto& [old_id, new_id] : ids)
        old_ids.insert(old_id);
    // Once in one scene, the elements can no longer be reached from the others. Their animation
    // records there are dropped, while any other reference to them makes the move fail.
    if (!to_across) {
        for (std::size_t s = 0; s < scenes.size(); ++s) {
            if (s == scene_index)
                continue;
            if (json::Value* timelines = timeline_list(scenes[s]))
                for (json::Value& timeline : timelines->as_array()) {
                    json::Value* entries = timeline.find("respAnims");
                    if (entries == nullptr || !entries->is_array())
                        continue;
                    for (json::Value& entry : entries->as_array())
                        if (json::Value* animations = entry.find("animations");
                            animations && animations->is_array())
                            erase_if(animations->as_array(), [&](const json::Value& a) {
                                const json::Value* reference = a.find("element_id");
                                const std::optional<std::int64_t> id =
                                    reference ? array_form_id(*reference) : std::nullopt;
                                return id && old_ids.contains(*id);
                            });
                }
            if (value_refers_to_element(scenes[s], old_ids, true))
                return fail("Another scene still refers to this across-layer element");
        }
        const json::Value* events = document.find("events");
        if ((events && value_refers_to_element(*events, old_ids, true)) ||
            value_refers_to_element(*document.find("acrossScenes"), old_ids, true))
            return fail("A document or across-layer action still refers to this element");
    }
    // Lets the scene's own animations and actions follow the new IDs. Nothing is cleared here: an
    // unmapped ID names an element that stays where it was.
    remap_references(scene, ids, to_across);

    if (to_across) {
        // Media and symbols keep their playback entries in every scene.
        std::set<std::int64_t> new_ids;
        // The scene's animations already carry the new IDs in array form, so the records to copy
        // are found by those.
        for (const auto& [old_id, new_id] : ids)
            new_ids.insert(new_id);
        std::map<LayoutPair, std::vector<json::Value>> filed;
        // The records to copy come from the first timeline of the source scene.
        if (json::Value* timelines = timeline_list(scene);
            timelines && !timelines->as_array().empty())
            if (const json::Value* entries = timelines->as_array().front().find("respAnims");
                entries && entries->is_array())
                for (const json::Value& entry : entries->as_array()) {
                    const json::Value* animations = entry.find("animations");
                    if (animations == nullptr || !animations->is_array())
                        continue;
                    for (const json::Value& animation : animations->as_array()) {
                        const json::Value* playback = animation.find("playback");
                        const json::Value* reference = animation.find("element_id");
                        const std::optional<std::int64_t> id =
                            reference ? array_form_id(*reference) : std::nullopt;
                        // What qualifies is the presence of a playback array, even an empty one,
                        // on an animation of a moved element.
                        if (playback == nullptr || !playback->is_array() || !id ||
                            !new_ids.contains(*id))
                            continue;
                        json::Value copy = animation;
                        // The other scenes get a record for the element without its keys, presets,
                        // playback items or overrides, which belong to the source scene.
                        for (const char* key : {"keyframes", "preset_anims", "playback", "inherit"})
                            copy.as_object().set(key, json::Array{});
                        filed[layout_ids(entry)].push_back(std::move(copy));
                    }
                }
        // With nothing filed the loop does not run, so the other scenes do not gain empty
        // animation lists.
        for (std::size_t s = 0; s < scenes.size() && !filed.empty(); ++s) {
            if (s == scene_index)
                continue;
            json::Value* timelines = timeline_list(scenes[s]);
            if (timelines == nullptr)
                continue;
            for (json::Value& timeline : timelines->as_array()) {
                if (!timeline.is_object())
                    continue;
                json::Value* entries = timeline.find("respAnims");
                // A missing or null list is created; a value of any other type is an error, not
                // something to overwrite.
                if (entries == nullptr || entries->is_null())
                    entries = &timeline.as_object().set("respAnims", json::Array{});
                if (!entries->is_array())
                    return fail("Invalid animation layouts");
                for (const auto& [layout, records] : filed) {
                    json::Array& list = entries->as_array();
                    auto entry = std::find_if(list.begin(), list.end(), [&](const json::Value& e) {
                        return layout_ids(e) == layout;
                    });
                    if (entry == list.end()) {
                        list.push_back(
                            json::Object{{"hLayoutId", json::Value::integer(layout.horizontal)},
                                         {"vLayoutId", json::Value::integer(layout.vertical)},
                                         {"animations", json::Array{}}});
                        // push_back may have invalidated the iterator, so it is set again to the
                        // entry just added.
                        entry = list.end() - 1;
                    }
                    json::Value* animations = entry->find("animations");
                    if (animations == nullptr || !animations->is_array())
                        return fail("Invalid animation tracks");
                    // Copied, not moved, because the same records go into every timeline visited.
                    for (const json::Value& record : records)
                        animations->as_array().push_back(record);
                }
            }
        }
    }

    json::Array references;
    const LayerKind destination_kind = to_across ? LayerKind::Across : LayerKind::Main;
    for (const json::Value& element : moved) {
        // The 0 is a placeholder: the next line replaces it with the scene's stored ID value.
        json::Value reference = element_reference(element, 0, destination_kind);
        reference.as_object().set("scene_id", scene_id);
        references.push_back(std::move(reference));
    }
    json::Value* children = destination.find("children");
    if (children == nullptr || children->is_null())
        children = &destination.as_object().set("children", json::Array{});
    if (!children->is_array())
        return fail("Invalid destination");
    // Appended at the end of the destination's children, in the order the elements had as
    // siblings. The references above had to be built first, as the elements are emptied here.
    for (json::Value& element : moved)
        children->as_array().push_back(std::move(element));
    destination.as_object().set("nextChildId", json::Value::integer(next_id));
    return json::Value(json::Object{{"changed", true}, {"elements", std::move(references)}});
}

} // namespace

// The order of steps matters: operation on the copy, geometry from original and copy, storing the
// copy, then keyframes and the check for leftover references.
Result<json::Value> organize_elements(json::Value& document, std::string_view operation,
                                      const json::Value& arguments, std::uint32_t time,
                                      LayoutPair current) {
    const std::optional<std::int64_t> scene_id = integer_member(arguments, "scene_id");
    if (!scene_id)
        return fail("Missing scene ID");
    const std::size_t scene_index = KESMO_TRY(require_scene_index(document, *scene_id));
    const std::vector<std::int64_t> selection = KESMO_TRY(argument_element_ids(arguments));
    // Returns early because this operation changes two layers, while the rest of the function
    // works on a copy of one.
    if (operation == "move_elements_to_layer")
        return move_elements_to_layer(document, scene_index, selection, arguments);

    const json::Value* layer_value = arguments.find("layer");
    // A missing or non-string layer means "main"; any other unknown name is refused below.
    const std::string layer_text =
        layer_value && layer_value->is_string() ? layer_value->as_string() : "main";
    if (layer_text != "main" && layer_text != "across")
        return fail("Unknown layer");
    const LayerKind layer = layer_text == "across" ? LayerKind::Across : LayerKind::Main;
    json::Value* container = layer == LayerKind::Across
                                 ? document.at_pointer("/acrossScenes/0")
                                 : document.at_pointer("/scenes/" + std::to_string(scene_index));
    if (container == nullptr)
        return fail("Unknown scene layer");
    // The original has to stay as it was until reparent_geometry has compared both trees.
    json::Value copy = *container;
    const OrganizeContext context = build_organize_context(document, scene_index, layer, time);

    const bool grouping = operation == "group_elements" || operation == "group_editor_selection";
    // Starts out as the error, so an operation that matches no branch fails without a final else.
    Result<json::Value> outcome = fail("Unknown element operation");
    if (grouping) {
        // The minimum of two applies to group_elements; group_editor_selection may wrap a single
        // element.
        if (operation == "group_elements" && selection.size() < 2)
            return fail("Choose at least two elements");
        // The new group's name also has to avoid names on the other layer: across-layer names for
        // a group in a scene, and names of the addressed scene for a group on the across layer.
        std::vector<std::string> reserved;
        if (layer == LayerKind::Main) {
            const json::Value* across = document.at_pointer("/acrossScenes/0");
            reserved = across ? collect_element_names(*across) : std::vector<std::string>{""};
        } else {
            reserved = collect_element_names(document.find("scenes")->as_array()[scene_index]);
        }
        outcome = group_selected_elements(context, copy, selection, *scene_id, layer, reserved);
    } else if (operation == "ungroup_elements") {
        outcome = ungroup_selected_groups(copy, selection, *scene_id, layer);
    } else if (operation == "drag_elements") {
        outcome = drag_elements(copy, selection, *scene_id, layer, arguments);
    } else if (operation == "move_element") {
        // Restacking handles one element, the first of the selection.
        outcome = move_element_in_stack(copy, arguments, selection.front(), *scene_id, layer);
    }
    json::Value result = KESMO_TRY(std::move(outcome));

    const json::Value* changed = result.find("changed");
    // Just an explicit false skips the conversion; a missing or non-boolean `changed` counts as a
    // change.
    const bool keep_geometry = changed == nullptr || !changed->is_bool() || changed->as_bool();
    IdSet ungrouped;
    if (operation == "ungroup_elements")
        ungrouped = IdSet(selection.begin(), selection.end());
    GeometryRemaps remaps;
    if (keep_geometry) {
        // After ungrouping, the elements with a new parent are the released children listed in the
        // result. The selected IDs belong to groups that no longer exist in the copy.
        std::vector<std::int64_t> ids = selection;
        if (operation == "ungroup_elements")
            ids = collect_element_ids(*result.find("elements"));
        remaps = KESMO_TRY(reparent_geometry(context, *container, copy, ids, grouping));
    }
    *container = std::move(copy);
    // Runs after the copy is stored, because keyframes are rewritten in the document itself.
    // `context` may point into the replaced scene, so it must not be used from here on.
    if (keep_geometry)
        KESMO_TRY(reparent_keyframes(remaps, document, scene_index, layer, ungrouped, current));
    // A dissolved group must not be named anywhere any more. A group on the across layer can be
    // referred to from any scene, so the whole document is searched; for a scene's group its own
    // scene is enough.
    if (!ungrouped.empty()) {
        const bool across = layer == LayerKind::Across;
        const json::Value& scope =
            across ? document : document.find("scenes")->as_array()[scene_index];
        if (value_refers_to_element(scope, ungrouped, across))
            return fail("Another element still references the group");
    }
    return result;
}

// Gives the label for the undo step. A layer move to anything but "across" reads "Show in Current
// Scene", and drag_elements, move_element and unknown operations share "Move Element".
std::string_view organize_undo_name(std::string_view operation, const json::Value& arguments) {
    if (operation == "group_elements" || operation == "group_editor_selection")
        return "Group";
    if (operation == "ungroup_elements")
        return "Ungroup";
    if (operation == "move_elements_to_layer") {
        const json::Value* to = arguments.find("to_layer");
        return to && to->is_string() && to->as_string() == "across" ? "Show Across Scenes"
                                                                    : "Show in Current Scene";
    }
    return "Move Element";
}

} // namespace kesmo::project

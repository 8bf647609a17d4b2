/*
 * Carries out one scene edit on the manifest document. scene_operation wraps apply_scene_operation
 * in a manifest edit; the latter finds the working scene, builds a Frame and picks a handler by
 * the type of the operation. Handlers change the document through the Frame, but check names and
 * scene ids against the project state, which still describes the project before the edit. On
 * success they return a scene id and a selection of element ids. An error can come after part of
 * the document has been changed, so a document must not be kept after a failed call.
 */
#include <algorithm>
#include <array>

#include <kesmo/project/elements/element_creation.hpp>
#include <kesmo/project/model/animation/playback_timing.hpp>
#include <kesmo/project/model/animation/timeline_content_end.hpp>
#include <kesmo/project/model/elements/container_sizes.hpp>
#include <kesmo/project/model/elements/property_writing.hpp>
#include <kesmo/project/model/scenes/new_scene_record.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/model/tree/naming.hpp>
#include <kesmo/project/organisation/across_references.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/object_ids.hpp>
#include <kesmo/project/scenes/scene_edits.hpp>
#include <kesmo/project/scenes/scene_names.hpp>
#include <kesmo/project/scenes/scene_operation.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view name_taken =
    "The scene name already exists.\nPlease enter another name.";
constexpr std::string_view element_name_taken =
    "The element name already exists.\nPlease enter another name.";

// Shared by the handlers for the length of one operation. It holds references, so the document,
// the project and the across ids must outlive it, and scenes must be the array inside that same
// document.
struct Frame {
    json::Value& document;
    const ProjectState& project;
    json::Array& scenes;
    std::size_t position = 0; // of the working scene
    LayoutPair layout;
    const std::set<std::int64_t>& across_ids;

    // Looks the scene up by index at each call. After an insert or erase the index may name
    // another scene and earlier references may be stale, so handlers finish with the scene before
    // they reorder the list.
    json::Value& scene() { return scenes[position]; }
};

// A missing member and one that doesn't convert to a number both give 0.
double number_or_zero(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member ? member->as_double().value_or(0) : 0;
}

std::vector<std::string> scene_names(const ProjectState& project) {
    std::vector<std::string> names;
    for (const SceneEntry& entry : project.scenes)
        names.push_back(entry.name);
    return names;
}

// Null covers both a missing list and one that isn't an array; callers take it as having no
// timelines to work on.
json::Value* scene_timelines(json::Value& scene) {
    json::Value* timelines = scene.at_pointer("/timelines/timelines");
    return timelines && timelines->is_array() ? timelines : nullptr;
}

// Taken before an edit as the baseline that follow_content_ends compares with afterwards.
std::vector<std::int64_t> content_ends(json::Value& scene, LayoutPair layout) {
    std::vector<std::int64_t> ends;
    if (json::Value* timelines = scene_timelines(scene))
        for (const json::Value& timeline : timelines->as_array())
            ends.push_back(timeline_content_end(timeline, layout, ends.empty()));
    return ends;
}

// The duration of each timeline follows its content end, as every edit's.
void follow_content_ends(json::Value& scene, const std::vector<std::int64_t>& before,
                         LayoutPair layout) {
    json::Value* timelines = scene_timelines(scene);
    if (!timelines)
        return;
    json::Array& list = timelines->as_array();
    // Timelines are paired by index, so an edit between the two calls must keep their order. The
    // shorter list sets the limit, and an empty baseline refreshes nothing.
    for (std::size_t i = 0; i < list.size() && i < before.size(); ++i)
        refresh_timeline_duration(list[i], before[i], layout, i == 0);
}

// The elements must already be in the scene, since each is named through its id there. Names on
// the first across layer are reserved as well, because scene elements may not share them.
void name_selection(Frame& frame, const std::vector<std::int64_t>& selection) {
    std::vector<std::string> reserved;
    const json::Value* across = frame.document.at_pointer("/acrossScenes/0");
    if (across)
        reserved = collect_element_names(*across);
    for (std::int64_t id : selection)
        unique_element_name(frame.scene(), id, reserved);
}

// Serves new, inserted and duplicated scenes. The working scene is the model for the record in
// each case, and the result becomes the selected scene.
Result<SceneEdit> add_scene(Frame& frame, bool duplicate, std::optional<std::uint64_t> position) {
    std::int64_t highest = 0;
    for (const SceneEntry& entry : frame.project.scenes)
        highest = std::max(highest, entry.id);
    if (highest >= highest_object_id)
        return fail("No available object IDs");
    // The id lies above those in use and isn't below the stored counter. With scenes 3 and 7, a
    // counter of 12 gives 12, while a counter of 5 gives 8.
    const std::int64_t id = std::max(highest + 1, frame.project.next_scene_id);
    // A duplicate is a full copy of the working scene. Only its id, mark and name are replaced
    // below, so its elements keep their ids.
    json::Value scene = duplicate ? frame.scene() : new_scene_record(frame.scene(), id);
    json::Object& record = scene.as_object();
    record.set("id", json::Value::integer(id));
    record.set("isSelected", json::Value(true));
    // The blank name makes a new scene fall back to the "Scene" stem. A duplicate keeps its name
    // as the base instead, so copying "Intro" gives Intro_1, or Intro_2 if that is taken.
    if (!duplicate)
        record.set("name", json::Value(""));
    const json::Value* current = record.find("name");
    const std::string base = current && current->is_string() ? current->as_string() : "";
    const std::vector<std::string> names = scene_names(frame.project);
    record.set("name", json::Value(default_scene_name(names, base)));

    // Without a position the scene goes right after the working one. A position equal to the size
    // is allowed and appends.
    const std::uint64_t at = position.value_or(frame.position + 1);
    if (at > frame.scenes.size())
        return fail("Scene index is outside the project");
    // Done before the insert, as afterwards the loop would clear the mark of the new scene too.
    // Scenes without a true mark are left untouched.
    for (json::Value& other : frame.scenes) {
        json::Value* selected = other.is_object() ? other.find("isSelected") : nullptr;
        if (selected && selected->is_true())
            *selected = json::Value(false);
    }
    frame.scenes.insert(frame.scenes.begin() + static_cast<std::ptrdiff_t>(at), std::move(scene));
    return SceneEdit{id, {}};
}

Result<SceneEdit> delete_scene(Frame& frame) {
    // Besides keeping a scene for the user, this guarantees that the list isn't empty after the
    // erase, so size() - 1 below can't wrap around.
    if (frame.scenes.size() <= 1)
        return fail("Keep at least one scene in the project");
    frame.scenes.erase(frame.scenes.begin() + static_cast<std::ptrdiff_t>(frame.position));
    // Picks the scene that moved into the gap, or the new last one if the end was deleted. Of
    // three scenes, deleting index 1 selects the new index 1, and deleting index 2 gives min(2,
    // 1), which is index 1 as well.
    json::Value& next = frame.scenes[std::min(frame.position, frame.scenes.size() - 1)];
    auto id = integer_id(next);
    if (!id || !next.is_object())
        return fail("Missing object ID");
    next.as_object().set("isSelected", json::Value(true));
    return SceneEdit{*id, {}};
}

Result<SceneEdit> update_scene(Frame& frame, std::int64_t scene_id, const json::Value& changes) {
    if (!changes.is_object())
        return fail("Expected scene changes");
    // The move waits until all keys are handled. The scene reference points into the array, so an
    // erase in the middle of the loop would leave later keys writing to the wrong place.
    std::size_t target = frame.position;
    json::Object& scene = frame.scene().as_object();
    for (const auto& [key, value] : changes.as_object()) {
        if (key == "auto_advance") {
            if (!value.is_bool())
                return fail("Expected a boolean");
            scene.set("autoAdvance", value);
        } else if (key == "name") {
            const std::string name =
                value.is_string() ? normalize_scene_name(value.as_string()) : "";
            if (name.empty())
                return fail("Enter a scene name");
            const json::Value* current = scene.find("name");
            const bool same = current && current->is_string() && current->as_string() == name;
            // An unchanged name skips the search, so sending a scene's current name back along
            // with other changes is accepted.
            if (!same && find_scene_by_name(frame.project, scene_id, NamedLayer::Scene,
                                            NamedThing::Layer, 0, name))
                return fail(std::string(name_taken));
            scene.set("name", json::Value(name));
        } else if (key == "index") {
            auto index =
                value.is_number() ? json::unsigned_value(value.number_text()) : std::nullopt;
            // The index is the place in the finished order, so it must be below the current number
            // of scenes; a move can't extend the list.
            if (!index || *index >= frame.scenes.size())
                return fail("Invalid scene index");
            target = static_cast<std::size_t>(*index);
        } else {
            return fail("Unsupported scene property: " + key);
        }
    }
    if (target != frame.position) {
        json::Value moved = std::move(frame.scene());
        frame.scenes.erase(frame.scenes.begin() + static_cast<std::ptrdiff_t>(frame.position));
        // The list is one shorter here, so a target equal to the old last index means the end,
        // which insert accepts. Moving A to 2 in A, B, C leaves B, C after the erase and gives B,
        // C, A.
        frame.scenes.insert(frame.scenes.begin() + static_cast<std::ptrdiff_t>(target),
                            std::move(moved));
    }
    return SceneEdit{scene_id, {}};
}

Result<SceneEdit> insert_scene_element(Frame& frame, std::int64_t scene_id,
                                       const std::optional<std::string>& text) {
    json::Value& scene = frame.scene();
    const std::int64_t id = KESMO_TRY(next_object_id(scene));
    json::Value element = new_scene_element(scene, id, text);
    json::Value& children = scene.as_object()["children"];
    // Null children are replaced by an empty list. Another value that isn't an array is an error,
    // so that it isn't overwritten.
    if (children.is_null())
        children = json::Value(json::Array{});
    if (!children.is_array())
        return fail("Missing scene children");
    children.as_array().push_back(std::move(element));
    // The stored counter becomes id + 1 and must not pass the highest id. An id equal to the limit
    // therefore fails, while one below it still fits.
    if (id >= highest_object_id)
        return fail("No available object IDs");
    scene.as_object().set("nextChildId", json::Value::integer(id + 1));
    SceneEdit edit{scene_id, {id}};
    // The element was built with an empty name and gets its real one only now that it can be found
    // in the scene.
    name_selection(frame, edit.selection);
    return edit;
}

Result<SceneEdit> rename_element(Frame& frame, std::int64_t scene_id,
                                 const scene_edit::RenameElement& rename) {
    const std::string name = normalize_scene_name(rename.name);
    if (name.empty())
        return fail("Enter an element name");
    json::Value* element = find_element_by_id(frame.scene(), rename.element_id);
    if (!element || !element->is_object())
        return fail("Unknown element");
    const json::Value* current = element->find("name");
    const bool same = current && current->is_string() && current->as_string() == name;
    // The element's own id is passed as exempt, and an unchanged name skips the search. The names
    // searched come from the project state, while the element itself comes from the document.
    if (!same && find_scene_by_name(frame.project, scene_id, NamedLayer::Scene, NamedThing::Element,
                                    rename.element_id, name))
        return fail(std::string(element_name_taken));
    element->as_object().set("name", json::Value(name));
    return SceneEdit{scene_id, {rename.element_id}};
}

// Ties the type number of a keyframe track to the property name that a change request uses.
struct AnimatedChannel {
    std::int64_t type;
    std::string_view name;
};
constexpr std::array<AnimatedChannel, 6> sized_channels{{{4, "width"},
                                                         {5, "height"},
                                                         {7, "scale_x"},
                                                         {8, "scale_y"},
                                                         {11, "rotation"},
                                                         {14, "opacity"}}};

// Refuses a change to a property that a track already animates. Tracks without keys don't count: a
// type 14 track with one key blocks opacity, with an empty key list it doesn't. Properties outside
// the table, such as x, pass.
Result<void> check_tracks(const json::Value* tracks, const json::Value& changes) {
    if (!tracks || !tracks->is_array())
        return {};
    for (const json::Value& track : tracks->as_array()) {
        const json::Value* type = track.find("type");
        const json::Value* keys = track.find("keyValues");
        if (!type || !keys || !keys->is_array() || keys->as_array().empty())
            continue;
        for (const AnimatedChannel& channel : sized_channels)
            if (type->as_integer() == channel.type && changes.find(channel.name))
                return fail("Edit the animated " + std::string(channel.name) + " on its timeline");
    }
    return {};
}

// Sizes, scales, rotation and opacity keyed on a timeline are changed there.
Result<void> check_animated_channels(json::Value& scene, std::int64_t element_id,
                                     const json::Value& changes) {
    json::Value* timelines = scene_timelines(scene);
    if (!timelines)
        return {};
    for (const json::Value& timeline : timelines->as_array()) {
        const json::Value* layouts = timeline.find("respAnims");
        if (!layouts || !layouts->is_array())
            continue;
        // The animations of every layout are searched, not just those of the current one, so a key
        // in one layout blocks the change in all of them.
        for (const json::Value& layout : layouts->as_array()) {
            const json::Value* animations = layout.find("animations");
            if (!animations || !animations->is_array())
                continue;
            for (const json::Value& animation : animations->as_array()) {
                const json::Value* id = animation.find("element_id");
                // The id of an across element is stored as a one-item array, which yields no plain
                // integer, so its animations are passed over here.
                if (!id || id->as_integer() != element_id)
                    continue;
                KESMO_TRY(check_tracks(animation.find("keyframes"), changes));
                // Presets nested in an animation have tracks of their own, which block a change in
                // the same way.
                const json::Value* presets = animation.find("preset_anims");
                if (presets && presets->is_array())
                    for (const json::Value& preset : presets->as_array())
                        KESMO_TRY(check_tracks(preset.find("keyframes"), changes));
            }
        }
    }
    return {};
}

Result<SceneEdit> change_element(Frame& frame, std::int64_t scene_id,
                                 const scene_edit::ChangeElement& change) {
    if (!change.changes.is_object())
        return fail("Expected element changes");
    json::Value& scene = frame.scene();
    // Runs before the element is touched, so a change refused because of a timeline key leaves the
    // scene as it was.
    KESMO_TRY(check_animated_channels(scene, change.element_id, change.changes));
    const auto parent = find_parent_group(scene, change.element_id);
    if (!parent)
        return fail("Unknown element");
    const PixelSize stage{number_or_zero(frame.document, "width"),
                          number_or_zero(frame.document, "height")};
    // The sizes belong to the element's parent container, not to the element. The document's width
    // and height are the stage they are worked out from, and a missing one counts as 0.
    const ContainerSizes sizes = KESMO_TRY(element_rect_in_container(scene, *parent, stage));
    json::Value* element = KESMO_TRY(require_element(scene, change.element_id));
    const SceneEntry* entry = find_scene_entry(frame.project, scene_id);
    // An empty map stands in when the project state has no entry for the scene, so the reference
    // below has something to bind to.
    static const NamesInUse no_names;
    const NamesInUse& names = entry ? *entry->element_name_map : no_names;
    KESMO_TRY(create_element_properties(*element, change.changes, names, frame.layout, sizes));
    return SceneEdit{scene_id, {change.element_id}};
}

// Drops the animations of removed elements in every timeline and layout, since each layout keeps
// its own list.
void remove_animations(json::Value& scene, const std::set<std::int64_t>& removed,
                       const std::set<std::int64_t>& across_ids) {
    json::Value* timelines = scene_timelines(scene);
    if (!timelines)
        return;
    for (json::Value& timeline : timelines->as_array()) {
        json::Value* layouts = timeline.find("respAnims");
        if (!layouts || !layouts->is_array())
            continue;
        for (json::Value& layout : layouts->as_array()) {
            json::Value* animations = layout.find("animations");
            if (!animations || !animations->is_array())
                continue;
            // The form of the id decides which set applies: a plain number is looked up in
            // removed, a one-item array in across_ids. With 5 in removed and across_ids empty, the
            // id 5 goes but the array holding 5 stays, so equal numbers from the two layers aren't
            // mixed up. An animation without an id is kept.
            erase_if(animations->as_array(), [&](const json::Value& animation) {
                const json::Value* id = animation.find("element_id");
                if (!id)
                    return false;
                if (auto plain = id->as_integer())
                    return removed.contains(*plain);
                if (id->is_array() && id->as_array().size() == 1) {
                    auto across = id->as_array()[0].as_integer();
                    return across && across_ids.contains(*across);
                }
                return false;
            });
        }
    }
}

Result<SceneEdit> delete_scene_elements(Frame& frame, std::int64_t scene_id,
                                        const std::vector<std::int64_t>& ids) {
    json::Value& scene = frame.scene();
    const std::vector<std::int64_t> before = content_ends(scene, frame.layout);
    // Collected while the elements are still in the scene; the later steps work from this set and
    // no longer from ids.
    const std::set<std::int64_t> removed = collect_removed_ids(scene, ids);
    remove_elements_by_id(scene, removed);
    remove_animations(scene, removed, frame.across_ids);
    // Searched only after the elements and their animations are gone, so a reference found here
    // belongs to something that remains. The whole edit then fails instead of leaving that
    // reference without a target.
    if (!removed.empty() && value_refers_to_element(scene, removed, false))
        return fail("Another element still references this selection");
    follow_content_ends(scene, before, frame.layout);
    return SceneEdit{scene_id, {}};
}

// Adds the copied elements to the working scene and gives them names; the ids returned by the
// paste become the selection.
Result<SceneEdit> paste(Frame& frame, std::int64_t scene_id, const CopiedLayer& copy,
                        bool duplicate) {
    json::Value& scene = frame.scene();
    // A duplicate leaves the timeline durations alone, so it needs no baseline. A normal paste is
    // measured before the elements arrive.
    const std::vector<std::int64_t> before =
        duplicate ? std::vector<std::int64_t>{} : content_ends(scene, frame.layout);
    SceneEdit edit{scene_id, KESMO_TRY(paste_copied_elements(scene, copy, duplicate))};
    if (!duplicate)
        follow_content_ends(scene, before, frame.layout);
    name_selection(frame, edit.selection);
    return edit;
}

// Turns plain text into markup for element content. Each input character is handled once, so the
// ampersand of an inserted entity isn't escaped again. A line feed becomes a line break tag, while
// quotes are left as they are, so the result isn't meant for an attribute value.
std::string escape_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\n':
            out += "<br>";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

// Builds the element without adding it to the scene, which only supplies the layouts and
// backgrounds. The caller picks the id, adds the element and gives it a name. Whether text is
// present decides the template, so an empty string still makes a text element, but no value at all
// does not.
json::Value new_scene_element(const json::Value& scene, std::int64_t id,
                              const std::optional<std::string>& text) {
    json::Value element = element_template(text ? 4 : 5);
    element.as_object().set("id", json::Value::integer(id));
    element.as_object().set("name", json::Value(""));
    // Only the values of the template's first layout are used. Its respProps are replaced at the
    // end by entries that match the scene's layouts.
    const json::Value* template_values = element.at_pointer("/respProps/0/values");
    json::Value values = template_values ? *template_values : json::Value(json::Object{});
    // Setting the four members below keeps whatever else the template holds in path; a path that
    // isn't an object is replaced first.
    json::Value& path = values.as_object()["path"];
    if (!path.is_object())
        path = json::Value(json::Object{});
    path.as_object().set("l", json::Value::integer(20));
    path.as_object().set("t", json::Value::integer(20));
    path.as_object().set("w", json::Value::integer(180));
    path.as_object().set("h", json::Value::integer(80));
    if (text) {
        json::Value& record = values.as_object()["text"];
        if (!record.is_object())
            record = json::Value(json::Object{});
        record.as_object().set("html", json::Value(escape_text(*text)));
    }
    json::Array layouts;
    const json::Value* entries = scene.find("respProps");
    // The element gets one entry for each layout entry of the scene, under the same pair of ids
    // and with its own copy of the values. A scene with two entries gives two copies; one with
    // none gives a single entry for the pair 0, 0.
    if (entries && entries->is_array() && !entries->as_array().empty()) {
        for (const json::Value& entry : entries->as_array()) {
            const LayoutPair pair = layout_ids(entry);
            json::Value copy = values;
            if (text) {
                const json::Value* background = entry.at_pointer("/values/background");
                const json::Value none;
                // The colour is worked out for each layout, since backgrounds can differ between
                // them; a missing background is passed as null. The text member is sure to be an
                // object here, because it was made one above before the values were copied.
                copy.as_object()["text"].as_object().set(
                    "color",
                    json::Value::integer(contrast_text_color(background ? *background : none)));
            }
            layouts.push_back(json::Value(json::Object{
                {"hLayoutId", json::Value::integer(pair.horizontal)},
                {"vLayoutId", json::Value::integer(pair.vertical)},
                {"values", std::move(copy)},
            }));
        }
    } else {
        // There is no background to contrast with in this branch, so a text colour from the
        // template, if there is one, stays.
        layouts.push_back(json::Value(json::Object{
            {"hLayoutId", json::Value::integer(0)},
            {"vLayoutId", json::Value::integer(0)},
            {"values", std::move(values)},
        }));
    }
    element.as_object().set("respProps", json::Value(std::move(layouts)));
    return element;
}

Result<SceneEdit> apply_scene_operation(json::Value& document, const ProjectState& project,
                                        std::int64_t scene_id, const SceneOperation& operation,
                                        const std::set<std::int64_t>& across_ids) {
    // The scene must be known to the state and to the document, because handlers check names in
    // the first and write to the second.
    KESMO_TRY(require_scene_entry(project, scene_id));
    const std::size_t working = KESMO_TRY(require_scene_index(document, scene_id));
    // The scenes member is dereferenced without a test of its own, so the frame may be built only
    // after require_scene_index has found the scene in the document.
    Frame frame{document,
                project,
                document.find("scenes")->as_array(),
                working,
                document_current_layout(document.find("layoutBreakpoints")),
                across_ids};

    return std::visit(
        [&](const auto& edit) -> Result<SceneEdit> {
            using T = std::decay_t<decltype(edit)>;
            // Branches are chosen at compile time, because the edit types have different members.
            // The last else takes whatever type is left, so a new operation needs its own branch
            // above it, or it would be treated as a duplicate.
            if constexpr (std::is_same_v<T, scene_edit::NewScene>)
                return add_scene(frame, false, std::nullopt);
            else if constexpr (std::is_same_v<T, scene_edit::InsertScene>)
                return add_scene(frame, false, edit.position);
            else if constexpr (std::is_same_v<T, scene_edit::DuplicateScene>)
                return add_scene(frame, true, std::nullopt);
            else if constexpr (std::is_same_v<T, scene_edit::DeleteScene>)
                return delete_scene(frame);
            else if constexpr (std::is_same_v<T, scene_edit::InsertRectangle>)
                return insert_scene_element(frame, scene_id, std::nullopt);
            else if constexpr (std::is_same_v<T, scene_edit::InsertText>)
                return insert_scene_element(frame, scene_id, edit.text);
            else if constexpr (std::is_same_v<T, scene_edit::RenameElement>)
                return rename_element(frame, scene_id, edit);
            else if constexpr (std::is_same_v<T, scene_edit::ChangeElement>)
                return change_element(frame, scene_id, edit);
            else if constexpr (std::is_same_v<T, scene_edit::UpdateScene>)
                return update_scene(frame, scene_id, edit.changes);
            else if constexpr (std::is_same_v<T, scene_edit::DeleteElements>)
                return delete_scene_elements(frame, scene_id, edit.element_ids);
            else if constexpr (std::is_same_v<T, scene_edit::PasteElements>)
                return paste(frame, scene_id, edit.copy, false);
            else
                return paste(frame, scene_id, edit.copy, true);
        },
        operation);
}

Result<EditOutcome<SceneEdit>> scene_operation(const Project& project, std::int64_t scene_id,
                                               const SceneOperation& operation,
                                               const std::set<std::int64_t>& across_ids) {
    // The edit works on the document that apply_manifest_edit supplies, while project is only
    // read. The outcome goes back to the caller, who has to commit it.
    return apply_manifest_edit(
        project,
        [&](json::Value& document) {
            return apply_scene_operation(document, project, scene_id, operation, across_ids);
        },
        CounterScope::scene(scene_id));
}

} // namespace kesmo::project

#include <algorithm>
#include <optional>

#include <kesmo/app/assistant/tools/domain.hpp>
#include <kesmo/app/assistant/tools/tool_table.hpp>
#include <kesmo/app/edits/arrange_or_move.hpp>
#include <kesmo/app/edits/editor_operations.hpp>
#include <kesmo/app/edits/element_edits.hpp>
#include <kesmo/app/edits/insert_element.hpp>
#include <kesmo/app/edits/scene_clipboard.hpp>
#include <kesmo/app/state/element_properties.hpp>
#include <kesmo/app/state/view.hpp>
#include <kesmo/json/identity_memo.hpp>
#include <kesmo/media/media_prober.hpp>
#include <kesmo/project/document/indexed_reads.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/elements/layer_copy.hpp>
#include <kesmo/project/layouts/canvas_layout_edit.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/element_update.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/easing.hpp>
#include <kesmo/project/records/fill.hpp>
#include <kesmo/project/scenes/scene_operation.hpp>

namespace kesmo::app {

namespace {

Result<json::Value> history_tool(Session& session, bool redo) {
    const auto& list = redo ? session.project().redo_list : session.project().undo_list;
    if (list.empty())
        return fail(std::string("No change to ") + (redo ? "redo" : "undo"));
    const std::string label = list.back().label;
    KESMO_TRY(history_step(session, redo));
    json::Object answer;
    answer.set("can_redo", !session.project().redo_list.empty());
    answer.set("can_undo", !session.project().undo_list.empty());
    answer.set(redo ? "redone" : "undone", label);
    return json::Value(std::move(answer));
}

// The document as the tools read it: the manifest's `document` member.
Result<json::Value> document_view(const Session& session) {
    json::Value manifest = KESMO_TRY(project::read_manifest(session.project()));
    const json::Value* document = manifest.find("document");
    return document != nullptr ? *document : json::Value(nullptr);
}

Result<std::int64_t> required_unsigned(const json::Value& arguments, std::string_view key) {
    const json::Value* value = arguments.is_object() ? arguments.find(key) : nullptr;
    const auto number = value != nullptr && value->is_number() ? value->as_integer() : std::nullopt;
    if (!number || *number < 0)
        return fail("Expected integer " + std::string(key));
    return *number;
}

Result<json::Value> selected_rows(const Session& session, const json::Value& document,
                                  const json::Value& scene) {
    json::Array selected;
    for (json::Value& row : KESMO_TRY(scene_element_rows(document, scene))) {
        const json::Value* id = row.find("element_id");
        const json::Value* layer = row.find("layer");
        const auto element = id != nullptr ? id->as_integer() : std::nullopt;
        const std::int64_t layer_code =
            layer != nullptr && layer->is_string() && layer->as_string() == "across" ? 1 : 0;
        if (element && std::ranges::find(session.selection, ElementPair{*element, layer_code}) !=
                           session.selection.end())
            selected.push_back(std::move(row));
    }
    return json::Value(json::Object{{"elements", std::move(selected)},
                                    {"scene_id", json::Value::integer(*session.current_scene)}});
}

std::int64_t unsigned_or_zero(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    const auto number =
        value && value->is_number() ? json::unsigned_value(value->number_text()) : std::nullopt;
    return number && *number <= INT64_MAX ? static_cast<std::int64_t>(*number) : 0;
}

double number_or(const json::Value* values, std::string_view key, double fallback) {
    const json::Value* value = values ? values->find(key) : nullptr;
    return value ? value->as_double().value_or(fallback) : fallback;
}

json::Value scene_row(const json::Value& document, const json::Value& scene, std::size_t index,
                      std::size_t element_count, bool current) {
    const json::Value* values = responsive_values(document, scene);
    const json::Value* background = values ? values->find("background") : nullptr;
    const json::Value* id = scene.find("id");
    const json::Value* name = scene.find("name");
    const json::Value* advance = scene.find("autoAdvance");
    const json::Value* easing = scene.find("tsEasing");
    const auto easing_code = easing ? easing->as_integer().value_or(-1) : 0;
    const auto easing_text = project::easing_name(easing_code);
    const auto number = [&](std::string_view key, double fallback, double scale = 1) {
        return row_number(number_or(values, key, fallback) * scale);
    };
    // In name order: nothing to sort.
    json::Object members;
    members.reserve(9);
    members.append("auto_advance", advance && advance->is_bool() ? advance->as_bool() : true);
    members.append("background", project::read_fill(background ? *background : json::Value()));
    members.append("current", current);
    members.append("element_count", json::Value::integer(std::int64_t(element_count)));
    members.append("index", json::Value::integer(std::int64_t(index)));
    members.append("name", name ? *name : json::Value());
    json::Object perspective;
    perspective.reserve(3);
    perspective.append("x", number("perspectiveOrgX", 0.5, 100));
    perspective.append("y", number("perspectiveOrgY", 0.5, 100));
    perspective.append("z", number("perspectiveOrgZ", 1200));
    members.append("perspective", std::move(perspective));
    members.append("scene_id", id ? *id : json::Value());
    json::Object transition;
    transition.reserve(4);
    transition.append("direction", json::Value::integer(unsigned_or_zero(scene, "tsDirection")));
    transition.append("duration_ms", json::Value::integer(unsigned_or_zero(scene, "tsDuration")));
    transition.append("easing_type", easing_text ? json::Value(*easing_text) : json::Value());
    transition.append("type", json::Value::integer(unsigned_or_zero(scene, "tsType")));
    members.append("transition", std::move(transition));
    return json::Value(std::move(members));
}

// A scene's row as a listing made it, with what it was made under.
struct MadeSceneRow {
    project::LayoutPair layout;
    std::size_t index = 0;
    std::size_t element_count = 0;
    std::optional<std::int64_t> id;
    bool current = false;
    json::Value row;
};

// The rows of the scenes listed last, by the buffers of their outlines: the
// outlines of a text are read once, and an edit's next text takes over those
// of the scenes it left alone, so a listing makes only the rows of what
// changed.
json::IdentityMemo<MadeSceneRow>& made_scene_rows() {
    static json::IdentityMemo<MadeSceneRow> memo;
    return memo;
}

bool is_current(std::optional<std::int64_t> id, const Session& session) {
    return id && session.current_scene && *id == *session.current_scene;
}

// The scenes without their elements and timelines when the parse's spans
// serve, else the whole document.
Result<json::Value> list_scenes(const Session& session) {
    auto outlines = KESMO_TRY(project::indexed_scene_outlines(session.project()));
    // The whole document is read anew for each listing: rows made of it are
    // not kept.
    std::optional<json::IdentityMemo<MadeSceneRow>::Pass> known;
    if (outlines) {
        known.emplace(made_scene_rows());
    } else {
        outlines.emplace(project::SceneOutlines{KESMO_TRY(document_view(session)), {}});
        if (const json::Value* scenes = outlines->document.find("scenes");
            scenes && scenes->is_array())
            for (const json::Value& scene : scenes->as_array()) {
                const json::Value* children = scene.find("children");
                outlines->element_counts.push_back(
                    children && children->is_array() ? children->as_array().size() : 0);
            }
    }
    const json::Value& document = outlines->document;
    json::Array rows;
    const json::Value* scenes = document.find("scenes");
    if (!scenes || !scenes->is_array())
        return json::Value(std::move(rows));
    const project::LayoutPair layout =
        project::document_current_layout(document.find("layoutBreakpoints"));
    rows.reserve(scenes->as_array().size());
    for (std::size_t i = 0; i < scenes->as_array().size(); ++i) {
        const json::Value& scene = scenes->as_array()[i];
        const std::size_t count = outlines->element_counts[i];
        if (known)
            if (const auto* made = known->find(scene, [&](const MadeSceneRow& made) {
                    return made.layout == layout && made.index == i &&
                           made.element_count == count &&
                           made.current == is_current(made.id, session);
                })) {
                rows.push_back(made->made.row);
                continue;
            }
        const json::Value* id = scene.find("id");
        const std::optional<std::int64_t> id_value = id ? id->as_integer() : std::nullopt;
        const bool current = is_current(id_value, session);
        json::Value row = scene_row(document, scene, i, count, current);
        if (known) {
            row.make_shareable();
            known->keep(scene, MadeSceneRow{layout, i, count, id_value, current, row});
        }
        rows.push_back(std::move(row));
    }
    return json::Value(std::move(rows));
}

// The document with only the scene a read names when the parse's spans
// serve, else the whole document.
Result<json::Value> document_of_scene(const Session& session, std::int64_t scene_id) {
    if (auto document =
            KESMO_TRY(project::indexed_document_with_scene(session.project(), scene_id)))
        return std::move(*document);
    return document_view(session);
}

// Labels by time, then by name in byte order; equal pairs keep their order.
json::Array timeline_labels(const json::Value& timeline) {
    std::vector<std::pair<std::int64_t, std::string>> labels;
    if (const json::Value* list = timeline.find("map_label_to_ts"); list && list->is_array())
        for (const json::Value& label : list->as_array()) {
            const json::Value* name = label.find("label_name");
            const json::Value* time = label.find("label_value");
            labels.emplace_back(time ? time->as_integer().value_or(0) : 0,
                                name && name->is_string() ? name->as_string() : "");
        }
    std::stable_sort(labels.begin(), labels.end());
    json::Array rows;
    for (auto& [time, name] : labels)
        rows.push_back(
            json::Object{{"name", std::move(name)}, {"time_ms", json::Value::integer(time)}});
    return rows;
}

Result<json::Value> list_timelines(const Session& session, const json::Value& scene,
                                   std::int64_t scene_id) {
    const project::LayoutPair layout = session_layout(session);
    const std::int64_t shown = KESMO_TRY(session_scene(session, scene_id));
    json::Array rows;
    if (const json::Value* list = scene.at_pointer("/timelines/timelines");
        list && list->is_array())
        for (std::size_t i = 0; i < list->as_array().size(); ++i) {
            const json::Value& timeline = list->as_array()[i];
            const json::Value* id = timeline.find("id");
            const json::Value* name = timeline.find("name");
            const json::Value* loop = timeline.find("loop_timeline");
            json::Object row;
            row.set("duration_ms",
                    json::Value::integer(unsigned_or_zero(timeline, "explicit_duration")));
            row.set("effective_duration_ms",
                    json::Value::integer(timeline_duration_in_layout(timeline, layout, i == 0)));
            row.set("is_current", id && id->as_integer() == shown);
            row.set("is_main", i == 0);
            row.set("labels", timeline_labels(timeline));
            row.set("loop", loop && loop->is_bool() ? loop->as_bool() : false);
            row.set("name", name ? *name : json::Value());
            row.set("timeline_id", id ? *id : json::Value());
            rows.push_back(std::move(row));
        }
    const json::Value* id = scene.find("id");
    return json::Value(
        json::Object{{"scene_id", id ? *id : json::Value()}, {"timelines", std::move(rows)}});
}

// What get_element reports of an element that no change sets: its identity
// and the facts of its resources, media and shape keys. Passed back as read
// they ask for nothing.
constexpr std::string_view read_only_keys[] = {
    "element_id",  "scene_id",      "layer",        "type",         "parent_id",
    "duration_ms", "resource_name", "resource_svg", "resource_url", "background_resource_name",
    "auto_morph"};

bool is_read_only_key(std::string_view key) {
    return std::ranges::find(read_only_keys, key) != std::end(read_only_keys);
}

// The type list_elements names so.
std::optional<project::ElementType> type_named(std::string_view name) {
    for (std::int64_t code = 0; code <= 12; ++code)
        if (const json::Value value = json::Value::integer(code); element_type_name(&value) == name)
            return project::element_type_of_code(code);
    return std::nullopt;
}

Result<void> check_property_keys(std::string_view type_name, const json::Value& properties) {
    if (!properties.is_object())
        return {};
    const auto type = type_named(type_name);
    const std::span<const std::string_view> own =
        type ? project::own_element_keys(*type) : std::span<const std::string_view>();
    const auto common = project::common_element_keys();
    for (const auto& [key, value] : properties.as_object()) {
        if (std::ranges::find(common, key) != common.end() ||
            std::ranges::find(own, key) != own.end() || is_read_only_key(key))
            continue;
        std::string suffix;
        for (std::size_t i = 0; i < own.size(); ++i)
            suffix += (i == 0 ? " or " : ", ") + std::string(own[i]);
        return fail(std::string(key) + " was not applied: " + std::string(type_name) +
                    " elements do not take it. Use the keys of every type" + suffix + ".");
    }
    return {};
}

// get_element reads the display as a boolean; the element stores 0 or 1.
void store_display_form(json::Value& changes) {
    if (json::Value* display = changes.is_object() ? changes.find("display") : nullptr;
        display && display->is_bool())
        *display = json::Value::integer(display->as_bool() ? 1 : 0);
}

Result<json::Value> add_element(Session& session, const json::Value& given) {
    json::Value arguments = given;
    const json::Value* type_value = arguments.find("type");
    std::string type = type_value && type_value->is_string() ? type_value->as_string() : "";
    if (type == "ellipse" || type == "rounded_rectangle")
        type = "rectangle";
    if (json::Value* properties = arguments.find("properties")) {
        KESMO_TRY(check_property_keys(type, *properties));
        // A new element has nothing to compare them with.
        if (properties->is_object())
            for (const auto& [key, value] : properties->as_object())
                if (is_read_only_key(key))
                    return fail(std::string(key) + " is read-only: leave it out of properties");
        store_display_form(*properties);
    }
    auto outcome = KESMO_TRY(insert_typed_element(session.project(), arguments));
    json::Value identity = outcome.result;
    // The element's own type, as list_elements names it: an ellipse is a
    // rectangle with round corners.
    identity.as_object().set("type", type);
    const json::Value* scene = identity.find("scene_id");
    const auto scene_id =
        scene && scene->is_number() ? json::unsigned_value(scene->number_text()) : std::nullopt;
    if (!scene_id)
        return fail("Missing scene ID");
    const json::Value* element = identity.find("element_id");
    const auto element_id = element && element->is_number()
                                ? json::unsigned_value(element->number_text())
                                : std::nullopt;
    if (!element_id)
        return fail("Missing element ID");
    const json::Value* layer = identity.find("layer");
    const bool across = layer && layer->is_string() && layer->as_string() == "across";
    SessionEdit edit = session_edit(std::move(outcome), static_cast<std::int64_t>(*scene_id),
                                    {static_cast<std::int64_t>(*element_id)});
    KESMO_TRY(
        commit_session_edit(session, std::move(edit), "Insert Element", true, across ? 1 : 0));
    return identity;
}

// delete_element and duplicate_element name an element of the across layer.
bool across_form(const json::Value& arguments) {
    const json::Value* layer = arguments.is_object() ? arguments.find("layer") : nullptr;
    return layer && layer->is_string() && layer->as_string() == "across";
}

// Other layers than main and across have no elements to edit.
Result<void> main_layer_only(const json::Value& arguments) {
    const json::Value* layer = arguments.find("layer");
    if (layer && layer->is_string() && layer->as_string() != "main")
        return fail("Editing the across layer is not supported");
    return {};
}

// The time a tool keys at: the playhead in the shown scene, else the
// timeline's stored time.
std::uint32_t tool_time(const Session& session, const json::Value& scene, std::int64_t scene_id,
                        std::int64_t timeline_id) {
    if (session.current_scene == scene_id)
        return session.playhead_ms;
    if (const json::Value* list = scene.at_pointer("/timelines/timelines");
        list && list->is_array())
        for (const json::Value& timeline : list->as_array())
            if (const json::Value* id = timeline.find("id");
                id && id->as_integer() == timeline_id) {
                const json::Value* time = timeline.find("current_time");
                const auto value = time && time->is_number()
                                       ? json::unsigned_value(time->number_text())
                                       : std::nullopt;
                return value && *value <= 4294967295u ? static_cast<std::uint32_t>(*value) : 0;
            }
    return 0;
}

// Equal as values: the argument check writes 5.0 as 5, so numbers compare
// by what they are, not by their text.
bool same_value(const json::Value& a, const json::Value& b) {
    if (a.is_number() && b.is_number())
        return a.as_double() == b.as_double();
    if (a.is_array() && b.is_array())
        return std::ranges::equal(a.as_array(), b.as_array(), same_value);
    if (a.is_object() && b.is_object()) {
        const json::Object& left = a.as_object();
        const json::Object& right = b.as_object();
        return left.size() == right.size() && std::ranges::all_of(left, [&](const auto& member) {
                   const json::Value* other = right.find(member.first);
                   return other && same_value(member.second, *other);
               });
    }
    return a == b;
}

// The members of `changes` whose value differs from the element's current
// one; a group keeps only its differing members.
json::Value without_current_values(const json::Value& changes, const json::Value& current) {
    json::Object kept;
    for (const auto& [key, value] : changes.as_object()) {
        const json::Value* now = current.find(key);
        if (now && same_value(*now, value))
            continue;
        if (now && now->is_object() && value.is_object() && !value.as_object().empty()) {
            json::Value rest = without_current_values(value, *now);
            if (rest.as_object().empty())
                continue;
            kept.set(key, std::move(rest));
            continue;
        }
        kept.set(key, value);
    }
    return json::Value(std::move(kept));
}

// A read-only member still in a change differs from what the element reports.
Result<void> refuse_changed_read_only(const json::Value& changes) {
    for (const auto& [key, value] : changes.as_object())
        if (is_read_only_key(key))
            return fail(key + " is read-only and differs from the element's: " +
                        (key == "parent_id"
                             ? std::string("move_element changes the parent")
                             : "pass it back as get_element returns it, or leave it out"));
    return {};
}

// The change of update_element to the document the edit driver reads: the
// element is found, checked and compared with what get_element reads of it
// in that one document, which the update then writes.
Result<json::Value> update_in_document(const Session& session, json::Value& edited,
                                       const project::ElementUpdate& target,
                                       const json::Value& arguments) {
    // Read through the const road: a mutable walk would copy what it passes.
    const json::Value& document = edited;
    const std::int64_t scene_id = target.scene_id;
    const std::int64_t element_id = target.element_id;
    const bool across = target.across;
    const json::Value* scene = KESMO_TRY(project::require_scene(document, scene_id));
    if (const json::Value* layer = arguments.find("layer"); layer && layer->is_string() &&
                                                            layer->as_string() != "across" &&
                                                            layer->as_string() != "main")
        return fail("Unknown element layer");
    const std::string_view layer_name = across ? "across" : "main";
    const json::Value* changes = arguments.find("changes");
    std::optional<LayerElement> found;
    if (element_id >= 0)
        if (auto lookup = find_layer_element(document, *scene, element_id, layer_name))
            found = *lookup;
    if (found && changes)
        if (const json::Value* type = found->element->find("type");
            type && type->as_integer() && *type->as_integer() >= 0)
            KESMO_TRY(check_property_keys(element_type_name(type), *changes));
    // What already reads so changes nothing: get_element's answer passed
    // back must not write its defaults into the element.
    json::Value wanted = changes ? *changes : json::Value();
    bool compared = false;
    if (found && wanted.is_object()) {
        // The media length is measured only when it is passed back.
        const project::MediaProber* prober =
            wanted.find("duration_ms") ? media::shared_media_prober() : nullptr;
        if (auto current = element_property_object(session, document, *scene, element_id,
                                                   layer_name, *found, PropertyMode::Tool, prober);
            current) {
            wanted = without_current_values(wanted, *current);
            KESMO_TRY(refuse_changed_read_only(wanted));
            compared = true;
        }
    }
    store_display_form(wanted);
    project::ElementUpdate update = target;
    update.compared_with_read = compared;
    update.timeline_id = KESMO_TRY(session_scene(session, scene_id));
    update.time_ms = tool_time(session, *scene, scene_id, update.timeline_id);
    update.changes = std::move(wanted);
    update.allow_locked = true;
    return project::update_element_properties_in(edited, session.project(), update);
}

Result<json::Value> update_element(Session& session, std::int64_t scene_id,
                                   const json::Value& arguments) {
    project::ElementUpdate target;
    target.scene_id = scene_id;
    const json::Value* id_value = arguments.find("element_id");
    // No usable id names no element: the update reports it.
    target.element_id = id_value ? id_value->as_integer().value_or(-1) : -1;
    const json::Value* layer = arguments.find("layer");
    target.across = layer && layer->is_string() && layer->as_string() == "across";
    auto outcome =
        KESMO_TRY(project::apply_manifest_edit(session.project(), [&](json::Value& document) {
            return update_in_document(session, document, target, arguments);
        }));
    json::Value identity = outcome.result;
    bool changed = false;
    if (outcome.changed)
        changed = KESMO_TRY(commit_session_edit(
            session, driver_edit(std::move(outcome), scene_id, {target.element_id}),
            "Update Element", true, target.across ? 1 : 0));
    if (identity.is_object())
        identity.as_object().set("changed", changed);
    return identity;
}

Result<json::Value> delete_main_element(Session& session, const json::Value& scene,
                                        std::int64_t scene_id, const json::Value& arguments) {
    const json::Value* id_value = arguments.find("element_id");
    std::vector<std::int64_t> ids;
    json::Value identity = json::Object{};
    if (id_value && !id_value->is_null()) {
        const std::int64_t id = KESMO_TRY(required_unsigned(arguments, "element_id"));
        const json::Value* element = project::find_element_by_id(scene, id);
        if (!element)
            return fail("Element " + std::to_string(id) + " not found: the main layer of scene " +
                        std::to_string(scene_id) +
                        " has no element with that ID. Call list_elements for element IDs.");
        identity = project::element_reference(*element, scene_id, project::LayerKind::Main);
        ids.push_back(id);
    }
    auto outcome = KESMO_TRY(project::scene_operation(session.project(), scene_id,
                                                      project::scene_edit::DeleteElements{ids}));
    const bool changed = KESMO_TRY(commit_session_edit(
        session, session_edit(std::move(outcome), scene_id, {}), "Delete Element", true, 0));
    identity.as_object().set("changed", changed);
    return identity;
}

Result<json::Value> duplicate_main_element(Session& session, const json::Value& scene,
                                           std::int64_t scene_id, const json::Value& arguments) {
    const std::int64_t id = KESMO_TRY(required_unsigned(arguments, "element_id"));
    const auto node = project::find_tree_node(scene, id);
    if (!node || node->locked)
        return fail("Unknown or locked element");
    json::Value identity =
        project::element_reference(*node->element, scene_id, project::LayerKind::Main);
    const std::int64_t source[] = {id};
    auto copy = KESMO_TRY(project::copy_scene_elements(session.project(), scene_id, source));
    auto outcome = KESMO_TRY(project::scene_operation(
        session.project(), scene_id, project::scene_edit::DuplicateElements{std::move(copy)}));
    const project::SceneEdit shown = outcome.result;
    (void)KESMO_TRY(commit_session_edit(
        session, session_edit(std::move(outcome), shown.scene_id, shown.selection),
        "Duplicate Element", true, 0));
    if (shown.selection.empty())
        return identity;
    const json::Value document = KESMO_TRY(document_view(session));
    const json::Value* edited =
        project::find_layer_container(document, shown.scene_id, project::LayerKind::Main);
    if (!edited)
        return fail("Edited scene is unavailable");
    const json::Value* made = project::find_element_by_id(*edited, shown.selection.front());
    json::Value copied = project::element_reference(made ? *made : json::Value(json::Object{}),
                                                    shown.scene_id, project::LayerKind::Main);
    copied.as_object().set("element_id", json::Value::integer(shown.selection.front()));
    return copied;
}

// {scene_id, index, name} of a scene of the committed project.
Result<json::Value> scene_identity(const Session& session, std::int64_t scene_id) {
    const auto& scenes = session.project().scenes;
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].id == scene_id)
            return json::Value(json::Object::from_unsorted({
                {"index", json::Value::integer(static_cast<std::int64_t>(i))},
                {"name", scenes[i].name},
                {"scene_id", json::Value::integer(scene_id)},
            }));
    return fail("Edited scene is unavailable");
}

// A scene operation committed under the label; the view follows the scene
// it names unless kept.
Result<std::pair<std::int64_t, bool>> commit_scene_edit(Session& session, std::int64_t scene_id,
                                                        const project::SceneOperation& operation,
                                                        const std::string& label, bool keep) {
    auto outcome = KESMO_TRY(project::scene_operation(session.project(), scene_id, operation));
    const project::SceneEdit shown = outcome.result;
    const bool changed = KESMO_TRY(commit_session_edit(
        session, session_edit(std::move(outcome), shown.scene_id, shown.selection), label, keep,
        0));
    return std::pair{shown.scene_id, changed};
}

// update_scene's changes split into the scene operation's and the current
// layout's scene properties.
Result<std::pair<json::Value, json::Value>> split_scene_changes(const json::Value* changes) {
    json::Object scene;
    json::Object properties;
    if (!changes || !changes->is_object())
        return fail("changes must be an object");
    for (const auto& [key, value] : changes->as_object()) {
        if (key == "background") {
            properties.set("background", value);
        } else if (key == "perspective") {
            if (!value.is_object())
                return fail("changes.perspective must be an object");
            for (const auto& [axis, number] : value.as_object()) {
                if (axis != "x" && axis != "y" && axis != "z")
                    return fail("changes.perspective has no setting " + std::string(axis));
                properties.set("perspective_" + std::string(axis), number);
            }
        } else if (key == "transition") {
            if (!value.is_object())
                return fail("changes.transition must be an object");
            for (const auto& [setting, given] : value.as_object()) {
                if (setting == "type") {
                    properties.set("transition", given);
                } else if (setting == "direction") {
                    properties.set("direction", given);
                } else if (setting == "duration_ms") {
                    properties.set("transition_ms", given);
                } else if (setting == "easing_type") {
                    auto code = given.is_string() ? project::easing_code(given.as_string())
                                                  : Result<std::int64_t>(fail(""));
                    if (!code)
                        return fail("changes.transition.easing_type is not an easing name");
                    properties.set("easing", json::Value::integer(*code));
                } else {
                    return fail("changes.transition has no setting " + std::string(setting));
                }
            }
        } else {
            scene.set(key, value);
        }
    }
    return std::pair{json::Value(std::move(scene)), json::Value(std::move(properties))};
}

// The scene and element reads and edits read the document whole, or only
// the scene they name where the parse's spans serve a read.
enum class SceneRead { only_the_scene, whole_document };

// The scene the arguments' scene_id names, in the document read for it.
struct NamedScene {
    std::int64_t id;
    const json::Value& document;
    const json::Value& scene;
};

using SceneBody = Result<json::Value> (*)(Session& session, const NamedScene& named,
                                          const json::Value& arguments);

Result<json::Value> on_named_scene(Session& session, const json::Value& arguments, SceneRead read,
                                   SceneBody body) {
    const std::int64_t scene_id = KESMO_TRY(required_unsigned(arguments, "scene_id"));
    const json::Value document =
        KESMO_TRY(read == SceneRead::whole_document ? document_view(session)
                                                    : document_of_scene(session, scene_id));
    const json::Value* scene = KESMO_TRY(project::require_scene(document, scene_id));
    return body(session, NamedScene{scene_id, document, *scene}, arguments);
}

Result<json::Value> duplicate_scene(Session& session, const NamedScene& named, const json::Value&) {
    const auto [copy, changed] = KESMO_TRY(commit_scene_edit(
        session, named.id, project::scene_edit::DuplicateScene{}, "Duplicate Scene", false));
    return scene_identity(session, copy);
}

Result<json::Value> delete_scene(Session& session, const NamedScene& named, const json::Value&) {
    const json::Value* stored_name = named.scene.find("name");
    const auto [shown, changed] = KESMO_TRY(commit_scene_edit(
        session, named.id, project::scene_edit::DeleteScene{}, "Delete Scene", true));
    (void)shown;
    return json::Value(json::Object::from_unsorted({
        {"changed", changed},
        {"name", stored_name ? *stored_name : json::Value()},
        {"scene_id", json::Value::integer(named.id)},
    }));
}

// The scene's own changes, then the current layout's properties, as one step.
Result<json::Value> update_scene(Session& session, const NamedScene& named,
                                 const json::Value& arguments) {
    const std::int64_t scene_id = named.id;
    auto [changes, properties] = KESMO_TRY(split_scene_changes(arguments.find("changes")));
    auto edited = KESMO_TRY(project::scene_operation(
        session.project(), scene_id, project::scene_edit::UpdateScene{std::move(changes)}));
    std::optional<project::Project> changed = std::move(edited.changed);
    if (!properties.as_object().empty()) {
        const json::Value request = json::Object::from_unsorted({
            {"changes", std::move(properties)},
            {"scene_ids", json::Array{json::Value::integer(scene_id)}},
        });
        auto laid = KESMO_TRY(project::layout_edit(changed ? *changed : session.project(),
                                                   "update_scene_properties", request));
        if (laid.changed)
            changed = std::move(laid.changed);
    }
    SessionEdit edit{replacement_outcome(session.project(), std::move(changed)), scene_id, {}};
    const bool committed =
        KESMO_TRY(commit_session_edit(session, std::move(edit), "Update Scene", true, 0));
    json::Value identity = KESMO_TRY(scene_identity(session, scene_id));
    identity.as_object().set("changed", committed);
    return identity;
}

Result<json::Value> add_scene(Session& session, const json::Value& arguments) {
    const json::Value* index = arguments.find("index");
    // A project without scenes takes the scene clipboard's blank scene.
    if (session.project().scenes.empty()) {
        if (const auto given = index ? index->as_integer() : std::nullopt; given && *given > 0)
            return fail("Scene index is outside the project");
        (void)KESMO_TRY(scene_clipboard_action(
            session, SceneClipboardRequest{"new", session.current_scene, {}, std::nullopt, 0}));
        if (session.project().scenes.empty())
            return fail("Edited scene is unavailable");
        return scene_identity(session, session.project().scenes.front().id);
    }
    if (!session.current_scene)
        return fail("No active scene");
    const auto position = index && index->as_integer() && *index->as_integer() >= 0
                              ? static_cast<std::uint64_t>(*index->as_integer())
                              : session.project().scenes.size();
    const auto [added, changed] = KESMO_TRY(
        commit_scene_edit(session, *session.current_scene,
                          project::scene_edit::InsertScene{position}, "Insert Scene", false));
    (void)changed;
    return scene_identity(session, added);
}

Result<json::Value> element_read(Session& session, const NamedScene& named,
                                 const json::Value& arguments) {
    const std::int64_t element_id = KESMO_TRY(required_unsigned(arguments, "element_id"));
    const json::Value* layer = arguments.find("layer");
    return element_property_object(session, named.document, named.scene, element_id,
                                   layer && layer->is_string() ? layer->as_string() : "main",
                                   PropertyMode::Tool, media::shared_media_prober());
}

Result<json::Value> element_rows(Session&, const NamedScene& named, const json::Value&) {
    return json::Value(KESMO_TRY(scene_element_rows(named.document, named.scene)));
}

Result<json::Value> timeline_rows(Session& session, const NamedScene& named, const json::Value&) {
    return list_timelines(session, named.scene, named.id);
}

Result<json::Value> duplicate_main(Session& session, const NamedScene& named,
                                   const json::Value& arguments) {
    KESMO_TRY(main_layer_only(arguments));
    return duplicate_main_element(session, named.scene, named.id, arguments);
}

Result<json::Value> delete_main(Session& session, const NamedScene& named,
                                const json::Value& arguments) {
    KESMO_TRY(main_layer_only(arguments));
    return delete_main_element(session, named.scene, named.id, arguments);
}

// The across layer's element, kept selected, through the element operation
// of the tool's name.
Result<json::Value> across_element(Session& session, std::string_view name,
                                   const json::Value& arguments) {
    const std::int64_t scene_id = KESMO_TRY(required_unsigned(arguments, "scene_id"));
    const std::int64_t element_id = KESMO_TRY(required_unsigned(arguments, "element_id"));
    return element_operation(session, name, scene_id, {element_id}, KeepSelection::Yes);
}

} // namespace

Result<json::Value> show_in_editor_tool(Session& session, std::string_view,
                                        const json::Value& arguments) {
    return show_in_editor(session, arguments);
}

Result<json::Value> get_element_tool(Session& session, std::string_view,
                                     const json::Value& arguments) {
    return on_named_scene(session, arguments, SceneRead::only_the_scene, element_read);
}

Result<json::Value> organise_elements_tool(Session& session, std::string_view name,
                                           const json::Value& arguments) {
    return arrange_or_move_elements(session, name, arguments);
}

Result<json::Value> list_scenes_tool(Session& session, std::string_view, const json::Value&) {
    return list_scenes(session);
}

Result<json::Value> list_elements_tool(Session& session, std::string_view,
                                       const json::Value& arguments) {
    return on_named_scene(session, arguments, SceneRead::only_the_scene, element_rows);
}

Result<json::Value> get_selection_tool(Session& session, std::string_view, const json::Value&) {
    if (!session.current_scene)
        return json::Value(json::Object{{"elements", json::Array{}}, {"scene_id", nullptr}});
    const std::int64_t scene_id = *session.current_scene;
    const json::Value document = KESMO_TRY(document_of_scene(session, scene_id));
    const json::Value* scene = KESMO_TRY(project::require_scene(document, scene_id));
    return selected_rows(session, document, *scene);
}

Result<json::Value> list_timelines_tool(Session& session, std::string_view,
                                        const json::Value& arguments) {
    return on_named_scene(session, arguments, SceneRead::only_the_scene, timeline_rows);
}

Result<json::Value> add_scene_tool(Session& session, std::string_view,
                                   const json::Value& arguments) {
    return add_scene(session, arguments);
}

Result<json::Value> duplicate_scene_tool(Session& session, std::string_view,
                                         const json::Value& arguments) {
    return on_named_scene(session, arguments, SceneRead::whole_document, duplicate_scene);
}

Result<json::Value> update_scene_tool(Session& session, std::string_view,
                                      const json::Value& arguments) {
    return on_named_scene(session, arguments, SceneRead::whole_document, update_scene);
}

Result<json::Value> delete_scene_tool(Session& session, std::string_view,
                                      const json::Value& arguments) {
    return on_named_scene(session, arguments, SceneRead::whole_document, delete_scene);
}

Result<json::Value> add_element_tool(Session& session, std::string_view,
                                     const json::Value& arguments) {
    return add_element(session, arguments);
}

Result<json::Value> duplicate_element_tool(Session& session, std::string_view name,
                                           const json::Value& arguments) {
    if (across_form(arguments))
        return across_element(session, name, arguments);
    return on_named_scene(session, arguments, SceneRead::whole_document, duplicate_main);
}

// The update reads the document its edit writes.
Result<json::Value> update_element_tool(Session& session, std::string_view,
                                        const json::Value& arguments) {
    const std::int64_t scene_id = KESMO_TRY(required_unsigned(arguments, "scene_id"));
    return update_element(session, scene_id, arguments);
}

Result<json::Value> delete_element_tool(Session& session, std::string_view name,
                                        const json::Value& arguments) {
    if (across_form(arguments))
        return across_element(session, name, arguments);
    return on_named_scene(session, arguments, SceneRead::whole_document, delete_main);
}

Result<json::Value> undo_tool(Session& session, std::string_view, const json::Value&) {
    return history_tool(session, false);
}

Result<json::Value> redo_tool(Session& session, std::string_view, const json::Value&) {
    return history_tool(session, true);
}

Result<json::Value> behaviour_tool(Session& session, std::string_view name,
                                   const json::Value& arguments) {
    return run_editor_operation(session, EditorRequest{name, arguments, true});
}

Result<json::Value> run_domain_tool(Session& session, std::string_view name,
                                    const json::Value& arguments) {
    const ToolRow* row = find_tool_row(name);
    if (row == nullptr || row->session == nullptr ||
        (row->group != mcp::ToolGroup::view_and_scene &&
         row->group != mcp::ToolGroup::timeline_and_behaviour))
        return fail("Unknown domain tool " + std::string(name));
    return run_session_row(session, *row, arguments);
}

} // namespace kesmo::app

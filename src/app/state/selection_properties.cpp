#include <algorithm>
#include <array>

#include <kesmo/app/state/element_properties.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/properties/element_update.hpp>
#include <kesmo/project/timelines/animation_switches.hpp>

namespace kesmo::app {

namespace {

// Every key a record can carry and a change can name, in the pane's order.
constexpr std::array<std::string_view, 55> property_keys = {"name",
                                                            "visible",
                                                            "locked",
                                                            "x",
                                                            "y",
                                                            "width",
                                                            "height",
                                                            "units",
                                                            "pin",
                                                            "aspect_ratio_locked",
                                                            "opacity",
                                                            "rotation",
                                                            "rotation_x",
                                                            "rotation_y",
                                                            "scale_x",
                                                            "scale_y",
                                                            "scale_z",
                                                            "translate_x",
                                                            "translate_y",
                                                            "translate_z",
                                                            "skew_x",
                                                            "skew_y",
                                                            "origin_x",
                                                            "origin_y",
                                                            "origin_z",
                                                            "display",
                                                            "class_name",
                                                            "title",
                                                            "cursor",
                                                            "tab_index",
                                                            "overflow",
                                                            "background",
                                                            "border",
                                                            "shadow",
                                                            "filter",
                                                            "clip",
                                                            "corner",
                                                            "text_html",
                                                            "text_format",
                                                            "crop",
                                                            "image_type",
                                                            "alt",
                                                            "volume",
                                                            "autoplay",
                                                            "loop",
                                                            "controls",
                                                            "preload",
                                                            "path",
                                                            "shape_adjustments",
                                                            "resource_id",
                                                            "url",
                                                            "srcdoc",
                                                            "entry_point",
                                                            "inner_html",
                                                            "outer_tag"};

// The keys a merged record keeps when every element agrees.
constexpr std::array<std::string_view, 33> merged_scalars = {
    "name",        "opacity",  "class_name", "title",    "tab_index",  "display",     "overflow",
    "x",           "y",        "width",      "height",   "rotation",   "rotation_x",  "rotation_y",
    "scale_x",     "scale_y",  "scale_z",    "skew_x",   "skew_y",     "translate_x", "translate_y",
    "translate_z", "origin_x", "origin_y",   "origin_z", "cursor",     "autoplay",    "image_type",
    "volume",      "loop",     "controls",   "preload",  "duration_ms"};

constexpr std::array<std::string_view, 8> groups = {"background", "border", "shadow",      "filter",
                                                    "clip",       "corner", "text_format", "crop"};

constexpr std::array<std::string_view, 14> transform_keys = {
    "rotation", "rotation_x",  "rotation_y",  "scale_x",     "scale_y",  "scale_z",  "skew_x",
    "skew_y",   "translate_x", "translate_y", "translate_z", "origin_x", "origin_y", "origin_z"};

constexpr std::array<std::string_view, 4> box_keys = {"x", "y", "width", "height"};

std::string_view layer_name(std::int64_t layer) {
    return layer == 1 ? "across" : "main";
}

std::string text_of(const json::Value& record, std::string_view key) {
    return string_field_or_empty(record, key);
}

bool is_true(const json::Value& record, std::string_view key) {
    const json::Value* value = record.find(key);
    return value && value->is_true();
}

// Found outside every locked branch of the pane's tree.
bool unlocked_in(const std::vector<project::PaneEntry>& entries, std::int64_t id) {
    for (const project::PaneEntry& entry : entries) {
        if (entry.id == id)
            return !entry.is_locked;
        if (!entry.is_locked && unlocked_in(entry.children, id))
            return true;
    }
    return false;
}

bool selection_editable(const Session& session) {
    if (!session.editable() || !session.current_scene)
        return false;
    const project::SceneEntry* scene =
        project::find_scene_entry(session.project(), *session.current_scene);
    const auto& across = session.project().across_scene;
    for (const auto& [id, layer] : session.selection) {
        const project::SceneEntry* tree = layer == 1 ? (across ? &*across : nullptr) : scene;
        if (!tree || !unlocked_in(tree->pane_entries, id))
            return false;
    }
    return true;
}

struct Morph {
    bool applies = false;
    bool on = false;
    bool mixed = false;
};

Morph selection_morph(const Session& session, const json::Value& scene, bool editable) {
    if (!editable)
        return {};
    const auto shown = session_scene(session, *session.current_scene);
    if (!shown)
        return {};
    const json::Value* timeline = nullptr;
    if (const json::Value* list = scene.at_pointer("/timelines/timelines");
        list && list->is_array())
        for (const json::Value& entry : list->as_array())
            if (project::integer_id(entry) == *shown)
                timeline = &entry;
    if (!timeline)
        return {};
    std::vector<project::AnimationTarget> targets;
    for (const auto& [id, layer] : session.selection)
        targets.push_back({id, layer == 1 ? project::LayerKind::Across : project::LayerKind::Main});
    std::vector<project::SelectedEffect> effects;
    if (session.presets && session.presets->scene == *session.current_scene &&
        session.presets->timeline == *shown)
        for (const auto& [element, layer, preset] : session.presets->rows)
            effects.push_back({element,
                               layer == 1 ? project::LayerKind::Across : project::LayerKind::Main,
                               preset});
    switch (project::path_morph_state(*timeline, session_layout(session), targets, effects)) {
    case project::PathMorphState::none:
        return {};
    case project::PathMorphState::on:
        return {true, true, false};
    case project::PathMorphState::off:
        return {true, false, false};
    case project::PathMorphState::mixed:
        return {true, false, true};
    }
    return {};
}

void set_morph(json::Object& record, const Morph& morph) {
    if (morph.applies) {
        record.set("auto_morph", morph.on);
        record.set("auto_morph_mixed", morph.mixed);
    } else {
        record.erase("auto_morph");
        record.erase("auto_morph_mixed");
    }
}

const json::Value* member(const json::Value& record, std::string_view key) {
    return record.find(key);
}

void null_where_differs(json::Object& merged, std::string_view key, const json::Value& other) {
    const json::Value* mine = merged.find(key);
    const json::Value* theirs = member(other, key);
    const json::Value none;
    if (mine && !((theirs ? *theirs : none) == *mine))
        merged.set(key, json::Value());
}

bool is_measure(const json::Value& value) {
    return value.is_object() && value.find("value") && value.find("unit");
}

void merge_group(json::Value& group, const json::Value* other) {
    json::Object& members = group.as_object();
    if (!other || !other->is_object()) {
        members = json::Object{};
        return;
    }
    json::Object kept;
    for (auto& [key, value] : members) {
        const json::Value* theirs = other->find(key);
        if (!theirs)
            continue;
        if (is_measure(value) && is_measure(*theirs)) {
            json::Value measure = value;
            for (std::string_view part : {"value", "unit"})
                if (!(*measure.find(part) == *theirs->find(part)))
                    measure.as_object().set(part, json::Value());
            kept.set(key, std::move(measure));
        } else {
            kept.set(key, value == *theirs ? value : json::Value());
        }
    }
    members = std::move(kept);
}

bool drawable(const json::Value& record) {
    const json::Value* border = record.find("border");
    if (!border || !border->is_object())
        return false;
    const json::Value* style = border->find("style");
    const json::Value* mode = border->find("line_mode");
    return style && !(style->is_string() && style->as_string() == "none") && mode &&
           mode->is_string();
}

bool custom_dash(const json::Value& record) {
    const json::Value* border = record.find("border");
    if (!border || !border->is_object())
        return false;
    const json::Value* style = border->find("style");
    const json::Value* dash = border->find("dash_array");
    return style && style->is_string() && style->as_string() == "custom" && dash &&
           dash->is_string() && !dash->as_string().empty();
}

SelectionProperties single_record(const Session& session, json::Value record, bool editable,
                                  const Morph& morph) {
    SelectionProperties out;
    json::Object& members = record.as_object();
    if (editable) {
        const bool widget = text_of(record, "type") == "html_widget";
        for (std::string_view key : property_keys)
            if (members.contains(key) || (widget && (key == "url" || key == "srcdoc" ||
                                                     key == "resource_id" || key == "entry_point")))
                out.editable.emplace_back(key);
        if (morph.applies) {
            members.set("auto_morph", morph.on);
            members.set("auto_morph_mixed", morph.mixed);
        } else {
            members.erase("auto_morph");
        }
    } else {
        if (session.editable() && is_true(record, "locked"))
            out.editable = {"locked"};
        members.erase("auto_morph");
    }
    if (out.editable.empty() || is_lock_only_list(out.editable)) {
        members.set("keyframes", json::Object{});
        members.set("overrides", json::Array{});
    }
    out.record = std::move(record);
    return out;
}

struct Flags {
    bool all_freeform = true;
    bool open_line = false;
    bool all_symbols = true;
    bool all_media = true;
    bool all_images = true;
    bool same_media_type = true;
    bool same_resource = true;
    bool all_svg = true;
    bool all_drawable = true;
    bool some_custom_dash = false;
    std::optional<bool> outline_keyed;

    void take(const json::Value& record, const json::Value& first) {
        const std::string type = text_of(record, "type");
        const std::string first_type = text_of(first, "type");
        all_freeform = all_freeform && type == "freeform";
        if (type == "freeform") {
            const json::Value* open = record.find("shape_path_inspector");
            open_line = open_line || (open && open->is_bool() && !open->as_bool());
        }
        all_symbols = all_symbols && type == "symbol";
        all_media = all_media && (type == "audio" || type == "video");
        all_images = all_images && type == "image";
        same_media_type = same_media_type && (first_type == "audio" || first_type == "video") &&
                          type == first_type;
        const json::Value none;
        const json::Value* id = record.find("resource_id");
        const json::Value* first_id = first.find("resource_id");
        same_resource = same_resource && (id ? *id : none) == (first_id ? *first_id : none);
        all_svg = all_svg && type == "image" && is_true(record, "resource_svg");
        all_drawable = all_drawable && drawable(record);
        some_custom_dash = some_custom_dash || custom_dash(record);
        if (const json::Value* keyed = record.at_pointer("/keyframes/path");
            keyed && keyed->is_bool())
            outline_keyed = outline_keyed.value_or(true) && keyed->as_bool();
    }
};

SelectionProperties merged_record(const Session& session, const json::Value& document,
                                  const json::Value& scene, const json::Value& first, bool editable,
                                  const Morph& morph) {
    json::Object merged;
    merged.set("multiple", true);
    for (std::string_view key : {"units", "pin", "aspect_ratio_locked", "overrides", "keyframes"})
        merged.set(key, first.find(key) ? *first.find(key) : json::Value());
    for (std::string_view key : merged_scalars)
        merged.set(key, first.find(key) ? *first.find(key) : json::Value());
    for (std::string_view key : groups)
        if (const json::Value* group = first.find(key); group && group->is_object())
            merged.set(key, *group);
    if (!merged.find("overrides")->is_array())
        merged.set("overrides", json::Array{});
    if (!merged.find("keyframes")->is_object())
        merged.set("keyframes", json::Object{});

    Flags flags;
    flags.take(first, first);
    for (std::size_t at = 1; at < session.selection.size(); ++at) {
        const auto& [id, layer] = session.selection[at];
        auto read = element_property_object(session, document, scene, id, layer_name(layer),
                                            PropertyMode::Pane);
        if (!read || !read->is_object())
            return {};
        const json::Value& record = *read;
        for (std::string_view key : merged_scalars)
            null_where_differs(merged, key, record);
        null_where_differs(merged, "pin", record);
        null_where_differs(merged, "aspect_ratio_locked", record);
        if (json::Value* units = merged.find("units"); units && units->is_object()) {
            const json::Value* theirs = record.find("units");
            const json::Value empty = json::Object{};
            for (std::string_view key : box_keys)
                null_where_differs(units->as_object(), key, theirs ? *theirs : empty);
        }
        json::Array& overrides = merged.find("overrides")->as_array();
        if (const json::Value* theirs = record.find("overrides"); theirs && theirs->is_array())
            for (const json::Value& name : theirs->as_array())
                if (std::find(overrides.begin(), overrides.end(), name) == overrides.end())
                    overrides.push_back(name);
        json::Object& keys = merged.find("keyframes")->as_object();
        const json::Value* their_keys = record.find("keyframes");
        json::Object kept;
        for (const auto& [key, value] : keys)
            if (const json::Value* theirs = their_keys ? their_keys->find(key) : nullptr)
                kept.set(key, value.is_true() && theirs->is_true());
        keys = std::move(kept);
        for (std::string_view key : groups)
            if (json::Value* group = merged.find(key); group && group->is_object())
                merge_group(*group, record.find(key));
        flags.take(record, first);
    }

    // 8. What the kinds of elements allow.
    merged.set("line_selection", flags.open_line);
    merged.set("symbol_selection", flags.all_symbols);
    if (!flags.all_symbols && !flags.all_media)
        merged.erase("autoplay");
    if (!flags.all_media)
        for (std::string_view key : {"volume", "loop", "controls", "preload", "duration_ms"})
            merged.erase(key);
    if (flags.all_images) {
        merged.set("image_selection", true);
        merged.set("resource_svg", flags.all_svg);
    } else {
        merged.erase("image_type");
    }
    merged.set("drawable_line", flags.all_drawable);
    merged.set("custom_dash", flags.some_custom_dash);
    if (flags.all_media) {
        merged.set("media_selection", true);
        merged.set("resource_id", json::Value());
    }
    const bool shared_type = flags.same_media_type || flags.all_images;
    if (shared_type) {
        merged.set("type", first.find("type") ? *first.find("type") : json::Value());
        const json::Value* id = first.find("resource_id");
        merged.set("resource_id", flags.same_resource && id ? *id : json::Value());
        if (flags.same_resource)
            if (const json::Value* name = first.find("resource_name"))
                merged.set("resource_name", *name);
    }

    // 9-11. What a change may name.
    SelectionProperties out;
    auto add = [&](std::string_view key) {
        if (editable)
            out.editable.emplace_back(key);
    };
    if (shared_type)
        add("resource_id");
    for (std::string_view key :
         {"opacity", "class_name", "title", "tab_index", "display", "overflow", "cursor"})
        add(key);
    if (flags.all_symbols || flags.all_media)
        add("autoplay");
    if (flags.all_media)
        for (std::string_view key : {"volume", "loop", "controls", "preload"})
            add(key);
    if (flags.all_images)
        add("image_type");
    for (std::string_view key : groups)
        if (const json::Value* group = merged.find(key);
            group && group->is_object() && !group->as_object().empty())
            add(key);
    for (std::string_view key : transform_keys)
        add(key);
    for (std::string_view key : {"units", "pin", "aspect_ratio_locked"})
        add(key);
    if (editable && flags.outline_keyed) {
        merged.find("keyframes")->as_object().set("path", *flags.outline_keyed);
        merged.set("shape_path_inspector", flags.all_freeform);
    }
    set_morph(merged, morph);
    const json::Value* units = merged.find("units");
    for (std::string_view key : box_keys) {
        const json::Value* unit = units ? units->find(key) : nullptr;
        if (unit && unit->is_string() &&
            (unit->as_string() == "px" || unit->as_string() == "percent"))
            add(key);
        else
            merged.set(key, json::Value());
    }
    out.record = json::Value(std::move(merged));
    return out;
}

bool style_keys_only(const json::Value& changes) {
    for (const auto& [key, value] : changes.as_object())
        if (key != "background" && key != "border" && key != "shadow" && key != "filter")
            return false;
    return true;
}

} // namespace

SelectionProperties read_element_properties(const Session& session) {
    if (session.selection.empty() || !session.current_scene)
        return {};
    auto document = session.document_view();
    if (!document)
        return {};
    const json::Value* scene = nullptr;
    if (const json::Value* scenes = (*document)->find("scenes"); scenes && scenes->is_array())
        for (const json::Value& entry : scenes->as_array())
            if (project::integer_id(entry) == *session.current_scene)
                scene = &entry;
    if (!scene)
        return {};
    const auto& [id, layer] = session.selection.front();
    auto first = element_property_object(session, **document, *scene, id, layer_name(layer),
                                         PropertyMode::Pane);
    if (!first || !first->is_object())
        return {};
    const bool editable = selection_editable(session);
    const Morph morph = selection_morph(session, *scene, editable);
    if (session.selection.size() == 1)
        return single_record(session, std::move(*first), editable, morph);
    return merged_record(session, **document, *scene, *first, editable, morph);
}

Result<json::Value> update_element_styles(Session& session, std::int64_t scene_id,
                                          std::int64_t element_id, const json::Value& changes,
                                          const std::optional<std::string>& caption) {
    const SelectionProperties selection = read_element_properties(session);
    const std::optional<std::string> name =
        caption ? std::optional("Change " + *caption)
                : update_element_label(changes,
                                       selection.record.is_object() ? &selection.record : nullptr);
    const bool allowed =
        changes.is_object() && !changes.as_object().empty() &&
        std::all_of(changes.as_object().begin(), changes.as_object().end(), [&](const auto& m) {
            return std::find(selection.editable.begin(), selection.editable.end(), m.first) !=
                   selection.editable.end();
        });
    if (!allowed)
        return fail("This property is unavailable for the current selection and time");
    const std::int64_t timeline = KESMO_TRY(session_scene(session, scene_id));
    auto update_of = [&](std::int64_t id, std::int64_t layer) {
        project::ElementUpdate update;
        update.scene_id = scene_id;
        update.across = layer == 1;
        update.element_id = id;
        update.timeline_id = timeline;
        update.time_ms = session.playhead_ms;
        update.changes = changes;
        update.full_update = true;
        return update;
    };

    if (session.selection.size() == 1) {
        const std::int64_t layer = session.selection.front().second;
        auto outcome = KESMO_TRY(
            project::update_element_properties(session.project(), update_of(element_id, layer)));
        json::Value identity = outcome.result;
        bool changed = false;
        if (outcome.changed) {
            changed = KESMO_TRY(commit_session_edit(
                session, driver_edit(std::move(outcome), scene_id, {element_id}),
                name.value_or("Update Element"), true, layer));
        }
        if (!identity.is_object())
            identity = json::Object{};
        identity.as_object().set("changed", changed);
        return identity;
    }

    // Each element is changed in the project the one before it gave.
    std::optional<project::Project> current;
    for (const auto& [id, layer] : session.selection) {
        const project::Project& base = current ? *current : session.project();
        auto outcome = KESMO_TRY(project::update_element_properties(base, update_of(id, layer)));
        if (outcome.changed)
            current = std::move(*outcome.changed);
    }
    if (!current)
        return json::Value(json::Object::from_unsorted({{"changed", false}}));
    const std::string label =
        name.value_or(style_keys_only(changes) ? "Update Element Styles" : "Update Element");
    const bool changed = KESMO_TRY(commit_session_edit(
        session,
        SessionEdit{replacement_outcome(session.project(), std::move(current)), scene_id, {}},
        label, true, 0));
    return json::Value(json::Object::from_unsorted({{"changed", changed}}));
}

} // namespace kesmo::app

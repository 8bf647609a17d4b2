#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <utility>

#include <kesmo/app/state/view.hpp>
#include <kesmo/json/identity_memo.hpp>
#include <kesmo/project/editing/editor_state_edits.hpp>
#include <kesmo/project/html/html_fragment.hpp>
#include <kesmo/project/model/animation/animation_records.hpp>
#include <kesmo/project/model/animation/channel_record.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::app {

namespace {

using project::HtmlFragment;

std::optional<std::int64_t> integer_member(const json::Value& object, std::string_view name) {
    const json::Value* value = object.find(name);
    return value ? value->as_integer() : std::nullopt;
}

double number_member(const json::Value* object, std::string_view name, double fallback = 0) {
    if (!object)
        return fallback;
    const json::Value* value = object->find(name);
    if (!value || !value->is_number())
        return fallback;
    return value->as_double().value_or(fallback);
}

double round2(double value) {
    return std::round(value * 100) / 100;
}

Result<std::uint64_t> required_unsigned(const json::Value* value, std::string_view name) {
    if (value && value->is_number())
        if (auto number = json::unsigned_value(value->number_text()))
            return *number;
    return fail("Expected integer " + std::string(name));
}

// --- plain text -------------------------------------------------------------

bool ends_with_space(const std::string& out) {
    return !out.empty() && out.back() == ' ';
}
bool ends_with_white(const std::string& out) {
    return !out.empty() && (out.back() == ' ' || out.back() == '\n');
}
void trim_spaces(std::string& out) {
    while (ends_with_space(out))
        out.pop_back();
}

void append_text(std::string& out, std::string_view text) {
    std::vector<std::string_view> words;
    bool leading = false, trailing = false;
    std::size_t i = 0, start = std::string_view::npos;
    while (i < text.size()) {
        const std::size_t space = text::white_space_length(text.substr(i));
        if (space) {
            if (i == 0)
                leading = true;
            if (start != std::string_view::npos) {
                words.push_back(text.substr(start, i - start));
                start = std::string_view::npos;
            }
            i += space;
            if (i >= text.size())
                trailing = true;
        } else {
            if (start == std::string_view::npos)
                start = i;
            ++i;
        }
    }
    if (start != std::string_view::npos)
        words.push_back(text.substr(start));
    if (words.empty()) {
        if ((leading || trailing) && !out.empty() && !ends_with_white(out))
            out += ' ';
        return;
    }
    if (leading && !out.empty() && !ends_with_white(out))
        out += ' ';
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (w)
            out += ' ';
        out += words[w];
    }
    if (trailing && !ends_with_white(out))
        out += ' ';
}

bool is_block(std::string_view tag) {
    static constexpr std::string_view blocks[] = {
        "p",  "div", "pre", "h1",    "h2",      "h3",      "h4",         "h5",    "h6",
        "ul", "ol",  "dl",  "table", "article", "section", "blockquote", "header"};
    return std::find(std::begin(blocks), std::end(blocks), tag) != std::end(blocks);
}

void append_step(std::string& out, HtmlFragment::Step step, std::string_view value) {
    using Step = HtmlFragment::Step;
    if (step == Step::Text) {
        append_text(out, value);
    } else if (step == Step::Open) {
        if (value == "br" || value == "hr" || value == "tr" || value == "li") {
            trim_spaces(out);
            out += '\n';
        } else if ((value == "td" || value == "th") && !ends_with_white(out)) {
            out += ' ';
        }
    } else if (is_block(value) && !out.empty() && !out.ends_with("\n\n")) {
        trim_spaces(out);
        out += "\n\n";
    }
}

json::Object element_row(const json::Value& child, const json::Value* values,
                         const PixelGeometry& geometry, std::int64_t parent,
                         std::string_view layer) {
    const json::Value* id = child.find("id");
    const json::Value* name = child.find("name");
    const json::Value* visible = child.find("isVisible");
    const json::Value* locked = child.find("isLocked");
    std::optional<std::string> text;
    if (values)
        if (const json::Value* html = values->at_pointer("/text/html");
            html && html->is_string() && !html->as_string().empty())
            if (std::string words = plain_text_of_html(html->as_string()); !words.empty())
                text = std::move(words);
    // Written in the order of their names, so the row is made in one go.
    json::Object members;
    members.reserve(12);
    members.append("element_id", id ? *id : json::Value());
    members.append("height", row_number(round2(geometry.height)));
    members.append("layer", std::string(layer));
    members.append("locked", locked && locked->is_bool() ? locked->as_bool() : false);
    members.append("name", name ? *name : json::Value());
    members.append("parent_id", json::Value::integer(parent));
    if (text)
        members.append("text", std::move(*text));
    members.append("type", std::string(element_type_name(child.find("type"))));
    members.append("visible", visible && visible->is_bool() ? visible->as_bool() : true);
    members.append("width", row_number(round2(geometry.width)));
    members.append("x", row_number(round2(geometry.x)));
    members.append("y", row_number(round2(geometry.y)));
    return members;
}

// The values of the entry for `layout` (else the base one, else the object's
// own).
const json::Value* values_for_layout(const json::Value& object, project::LayoutPair layout) {
    const json::Value* entries = object.find("respProps");
    if (!entries || !entries->is_array() || entries->as_array().empty())
        return &object;
    const json::Value* base = nullptr;
    for (const json::Value& entry : entries->as_array()) {
        const project::LayoutPair ids = project::layout_ids(entry);
        if (ids == layout)
            return entry.find("values");
        if (!base && ids.is_base())
            base = &entry;
    }
    return base ? base->find("values") : &object;
}

// One element as a walk met it: its box (its children's parent box), its
// id, its children and, once a listing asked for it, its row with its text.
struct WalkedRow {
    PixelGeometry geometry;
    std::int64_t id = 0;
    const json::Value* children = nullptr;
    std::optional<json::Object> row;
};

// Elements walked before, by the identity of their members: the same
// buffer under the same layout, parent box, parent and layer has the same
// box, passes the same checks and makes the same row. Each walk keeps what it
// met, so a scene read again, or read in the next text, where most of its
// elements are those of the text before, is not walked again.
struct KnownElement {
    project::LayoutPair layout;
    double parent_width = 0, parent_height = 0;
    std::int64_t parent = 0;
    std::string_view layer;
    WalkedRow walked;
};
using KnownElements = json::IdentityMemo<KnownElement>;

KnownElements& known_elements() {
    static KnownElements memo;
    return memo;
}

struct RowWalk {
    explicit RowWalk(project::LayoutPair walked_layout) : layout(walked_layout) {}

    project::LayoutPair layout;
    std::string_view layer;
    KnownElements::Pass known{known_elements()};
    // Elements whose buffer a copy would not share: walked, not kept.
    std::deque<WalkedRow> unkept;
};

// An element the walk reached, for the visitors.
struct MetElement {
    const json::Value& element;
    WalkedRow& walked;
    std::int64_t parent;
    std::string_view layer;
    project::LayoutPair layout;

    // The listing's row, made once.
    const json::Object& row() const {
        if (!walked.row)
            walked.row = element_row(element, values_for_layout(element, layout), walked.geometry,
                                     parent, layer);
        return *walked.row;
    }
};

Result<WalkedRow*> walked_element(RowWalk& walk, const json::Value& child, double width,
                                  double height, std::int64_t parent) {
    // A known element is reached through its entry alone.
    if (auto* known = walk.known.find(child, [&](const KnownElement& met) {
            return met.layout == walk.layout && met.parent_width == width &&
                   met.parent_height == height && met.parent == parent && met.layer == walk.layer;
        }))
        return &known->made.walked;
    const json::Value* values = values_for_layout(child, walk.layout);
    const PixelGeometry geometry = KESMO_TRY(element_pixel_geometry(values, width, height));
    const auto id = static_cast<std::int64_t>(KESMO_TRY(required_unsigned(child.find("id"), "id")));
    if (auto* kept = walk.known.keep(
            child,
            KnownElement{
                walk.layout, width, height, parent, walk.layer, {geometry, id, nullptr, {}}})) {
        // Read from the entry's own copy, whose buffer cannot move.
        kept->made.walked.children = std::as_const(kept->source).find("children");
        return &kept->made.walked;
    }
    return &walk.unkept.emplace_back(WalkedRow{geometry, id, child.find("children"), {}});
}

// A layer's elements in listing order, every one's geometry and id checked
// on the way: the first error ends the walk, so a listing fails whole.
template <class Visit>
Result<void> walk_checked(RowWalk& walk, const json::Value* children, double width, double height,
                          std::int64_t parent, Visit& visit) {
    if (!children || !children->is_array())
        return {};
    for (const json::Value& child : children->as_array()) {
        WalkedRow& walked = *KESMO_TRY(walked_element(walk, child, width, height, parent));
        visit(MetElement{child, walked, parent, walk.layer, walk.layout});
        KESMO_TRY(walk_checked(walk, walked.children, walked.geometry.width, walked.geometry.height,
                               walked.id, visit));
    }
    return {};
}

// The scene's main layer, then the across layer, walked as above.
template <class Visit>
Result<void> walk_layers(const json::Value& document, const json::Value& scene, Visit visit) {
    const double W = number_member(&document, "width"), H = number_member(&document, "height");
    RowWalk walk(project::document_current_layout(document.find("layoutBreakpoints")));
    auto layer = [&](std::string_view name, const json::Value& container) -> Result<void> {
        const PixelGeometry geometry =
            KESMO_TRY(element_pixel_geometry(values_for_layout(container, walk.layout), W, H));
        walk.layer = name;
        return walk_checked(walk, container.find("children"), geometry.width, geometry.height, 0,
                            visit);
    };
    KESMO_TRY(layer("main", scene));
    if (const json::Value* across = document.find("acrossScenes");
        across && across->is_array() && !across->as_array().empty())
        KESMO_TRY(layer("across", across->as_array().front()));
    return {};
}

} // namespace

const json::Value* responsive_values(const json::Value& document, const json::Value& object) {
    return values_for_layout(object,
                             project::document_current_layout(document.find("layoutBreakpoints")));
}

json::Value row_number(double value) {
    // Whole values within the exact range of a double are written as integers.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return json::Value::integer(static_cast<std::int64_t>(value));
    return json::Value::from_double(value);
}

std::string_view element_type_name(const json::Value* type) {
    static constexpr std::string_view names[] = {
        "image",  "audio", "video", "html_widget", "text",     "rectangle", "group",
        "symbol", "scene", "shape", "unknown",     "freeform", "custom"};
    if (!type || !type->is_number())
        return "unknown";
    const auto code = json::unsigned_value(type->number_text());
    return code && *code <= 12 ? names[*code] : "unknown";
}

Result<PixelGeometry> element_pixel_geometry(const json::Value* values, double W, double H) {
    const json::Value* path = values ? values->find("path") : nullptr;
    auto unit = [&](std::string_view name) {
        const json::Value* value = path ? path->find(name) : nullptr;
        return value ? value->as_integer().value_or(0) : 0;
    };
    const auto unit_w = unit("unitW"), unit_h = unit("unitH");
    double w = number_member(path, "w"), h = number_member(path, "h");
    if (unit_w == 1)
        w *= W;
    if (unit_h == 1)
        h *= H;
    if (unit_w == 2 && unit_h == 2)
        return fail("Both dimensions are automatic");
    if (unit_w == 2)
        w = w * h;
    else if (unit_h == 2)
        h = h == 0 ? 0 : w / h;
    double b = 0;
    if (const json::Value* border = values ? values->find("border") : nullptr)
        if (const json::Value* style = border->find("style");
            style && style->as_integer() && *style->as_integer() != 0) {
            const json::Value* width = border->find("width");
            b = width && width->is_number() ? 2 * width->as_double().value_or(1) : 2;
        }
    double x = number_member(path, "l"), y = number_member(path, "t");
    if (unit("unitX") == 1)
        x *= W;
    if (unit("unitY") == 1)
        y *= H;
    const auto corner = path ? integer_member(*path, "coordinateType").value_or(0) : 0;
    if (corner == 1 || corner == 2)
        x = W - x - w - b;
    if (corner == 2 || corner == 3)
        y = H - y - h - b;
    return PixelGeometry{x, y, w, h};
}

Result<json::Array> scene_element_rows(const json::Value& document, const json::Value& scene) {
    json::Array rows;
    KESMO_TRY(walk_layers(document, scene,
                          [&](const MetElement& met) { rows.push_back(json::Value(met.row())); }));
    return rows;
}

Result<std::optional<json::Object>> scene_element_row(const json::Value& document,
                                                      const json::Value& scene,
                                                      std::string_view layer,
                                                      std::int64_t element_id) {
    std::optional<json::Object> row;
    KESMO_TRY(walk_layers(document, scene, [&](const MetElement& met) {
        if (row || met.layer != layer || met.walked.id != element_id)
            return;
        row = met.row();
        row->erase("text");
    }));
    return row;
}

std::string plain_text_of_html(std::string_view html) {
    std::string out;
    HtmlFragment::parse(html).walk(
        [&](HtmlFragment::Step step, std::string_view value) { append_step(out, step, value); });
    while (!out.empty() &&
           (out.back() == ' ' || out.back() == '\n' || out.back() == '\t' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool style_flag(bool inspection, std::size_t selected,
                const std::vector<std::string>& editable_properties) {
    if (inspection || selected != 1)
        return false;
    return std::any_of(editable_properties.begin(), editable_properties.end(),
                       [](const std::string& name) { return name != "locked"; });
}

// ---------------------------------------------------------------------------

Result<json::Value> show_in_editor(Session& session, const json::Value& arguments) {
    const json::Value* scene_arg = arguments.find("scene_id");
    const json::Value* timeline_arg = arguments.find("timeline_id");
    const json::Value* ids_arg = arguments.find("element_ids");
    const json::Value* time_arg = arguments.find("time_ms");
    const json::Value* playback_arg = arguments.find("playback");
    if (!scene_arg && !timeline_arg && !ids_arg && !time_arg && !playback_arg)
        return fail("Give a scene, timeline, selection, time, or playback state");
    auto document = KESMO_TRY(session.document_view());

    std::int64_t scene_id = 0;
    if (scene_arg)
        scene_id = static_cast<std::int64_t>(KESMO_TRY(required_unsigned(scene_arg, "scene_id")));
    else if (session.current_scene)
        scene_id = *session.current_scene;
    else
        return fail("No active scene");
    const json::Value* scene = KESMO_TRY(project::require_scene(*document, scene_id));
    const std::int64_t shown = KESMO_TRY(session_scene(session, scene_id));
    std::int64_t timeline_id = shown;
    if (timeline_arg)
        timeline_id =
            static_cast<std::int64_t>(KESMO_TRY(required_unsigned(timeline_arg, "timeline_id")));
    const json::Value* timeline = KESMO_TRY(project::require_scene_timeline(*scene, timeline_id));
    const std::uint32_t duration = timeline_editor_duration(session, *scene, *timeline);

    const Playhead now = playhead_now(session);
    const bool same_view = session.current_scene == scene_id && timeline_id == shown;
    std::uint32_t time = same_view ? now.time : current_time_of(session, scene_id, *timeline);
    if (time_arg) {
        if (!time_arg->is_number() || !json::unsigned_value(time_arg->number_text()))
            return fail("Expected integer time_ms");
        const std::uint64_t wanted = *json::unsigned_value(time_arg->number_text());
        if (wanted > 4294967295ull)
            return fail("Invalid time");
        time = std::uint32_t(std::min<std::uint64_t>(wanted, duration));
    }
    bool playing = now.running && same_view;
    const bool play =
        playback_arg && playback_arg->is_string() && playback_arg->as_string() == "play";
    if (playback_arg && playback_arg->is_string()) {
        if (play)
            playing = duration != 0;
        else if (playback_arg->as_string() == "pause")
            playing = false;
        else
            return fail("Invalid playback state");
    }
    if (playing && !session.editable())
        return fail("Canvas playback is unavailable");

    std::vector<ElementPair> selection =
        session.current_scene == scene_id ? session.selection : std::vector<ElementPair>{};
    if (ids_arg) {
        const json::Value* layer_arg = arguments.find("layer");
        const bool across =
            layer_arg && layer_arg->is_string() && layer_arg->as_string() == "across";
        if (layer_arg &&
            (!layer_arg->is_string() || (layer_arg->as_string() != "main" && !across) ||
             (across && !session.project().across_scene)))
            return fail("Unknown layer");
        const json::Array rows = KESMO_TRY(scene_element_rows(*document, *scene));
        if (!ids_arg->is_array())
            return fail("Invalid element selection");
        const std::int64_t layer = across ? 1 : 0;
        const std::string_view layer_name = across ? "across" : "main";
        auto row_of = [&](std::int64_t id) -> const json::Value* {
            for (const json::Value& row : rows)
                if (integer_member(row, "element_id") == id &&
                    row.find("layer")->as_string() == layer_name)
                    return &row;
            return nullptr;
        };
        selection.clear();
        for (const json::Value& entry : ids_arg->as_array()) {
            if (!entry.is_number() || !json::unsigned_value(entry.number_text()))
                return fail("Invalid element ID");
            const auto id = static_cast<std::int64_t>(*json::unsigned_value(entry.number_text()));
            const json::Value* row = row_of(id);
            if (!row || row->find("locked")->is_true())
                return fail("Unknown or locked element");
            selection.emplace_back(id, layer);
            for (;;) {
                const auto parent = row ? integer_member(*row, "parent_id") : std::nullopt;
                if (!parent)
                    return fail("Invalid element parent");
                if (*parent <= 0)
                    break;
                selection.emplace_back(*parent, layer);
                row = row_of(*parent);
            }
        }
        std::sort(selection.begin(), selection.end());
        selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    }

    store_scene_playhead(session);
    if (timeline_id != shown) {
        auto timelines = session.current_timelines;
        timelines[scene_id] = timeline_id;
        auto view = KESMO_TRY(project::set_current_timelines_edit(session.project(), timelines));
        if (session.stage)
            KESMO_TRY(
                session.stage->rebuild(view && view->changed ? *view->changed : session.project()));
        session.current_timelines = std::move(timelines);
    }
    if (play && time >= duration)
        time = 0;
    if (!same_view || ids_arg)
        session.presets.reset();
    if (session.current_scene != scene_id)
        session.scene_selection = {scene_id};
    session.current_scene = scene_id;
    session.selection = selection;
    session.playhead_ms = time;
    if (playing) {
        const json::Value* loop = timeline->find("loop_timeline");
        session.playback = PlaybackClock{session.clock->now(), duration, loop && loop->is_true()};
    } else {
        session.playback.reset();
    }

    json::Array selected;
    for (const auto& [id, layer] : selection)
        selected.push_back(json::Object{{"element_id", json::Value::integer(id)},
                                        {"layer", layer == 1 ? "across" : "main"}});
    return json::Value(json::Object{{"playing", playing},
                                    {"scene_id", json::Value::integer(scene_id)},
                                    {"selection", std::move(selected)},
                                    {"time_ms", json::Value::integer(time)},
                                    {"timeline_id", json::Value::integer(timeline_id)}});
}

// ---------------------------------------------------------------------------
// Key marks

namespace {

// Each field with the channels that carry it, first keyable one wins: a
// right-pinned element keys x on `right`.
struct KeyField {
    std::string_view name;
    std::array<std::string_view, 2> channels;
};
constexpr std::array<KeyField, 12> key_fields{{
    {"x", {"left", "right"}},
    {"y", {"top", "bottom"}},
    {"width", {"width", {}}},
    {"height", {"height", {}}},
    {"opacity", {"opacity", {}}},
    {"display", {"display", {}}},
    {"origin_x", {"origin_x", {}}},
    {"origin_y", {"origin_y", {}}},
    {"origin_z", {"origin_z", {}}},
    {"motion_path", {"motion_path", {}}},
    {"translate_z", {"translate_z", {}}},
    {"rotation", {"rotation", {}}},
}};

const json::Value* layout_entry(const json::Value& timeline, project::LayoutPair layout) {
    const json::Value* layouts = timeline.find("respAnims");
    if (!layouts || !layouts->is_array())
        return nullptr;
    for (const json::Value& entry : layouts->as_array())
        if (project::integer_layout_ids(entry) == layout)
            return &entry;
    return nullptr;
}

bool key_at(const json::Value* track, std::uint32_t time) {
    const json::Value* keys = track ? track->find("keyValues") : nullptr;
    if (!keys || !keys->is_array())
        return false;
    for (const json::Value& key : keys->as_array())
        if (project::key_time(key) == time)
            return true;
    return false;
}

} // namespace

json::Value element_geometry_keys(const json::Value& timeline, project::LayoutPair layout,
                                  project::ElementLayer layer, const json::Value& element,
                                  const json::Value* values, std::uint32_t time) {
    const json::Value* entry = layout_entry(timeline, layout);
    const json::Value* animation =
        entry ? project::element_animation_entry(*entry, project::is_scene_record(element),
                                                 project::element_id_value(element, layer))
              : nullptr;
    json::Object marks;
    for (const KeyField& field : key_fields)
        for (std::string_view name : field.channels) {
            const project::Channel* channel =
                name.empty() ? nullptr : project::channel_by_name(name);
            if (!channel || !project::channel_unit(channel->code, element, values))
                continue;
            marks.set(std::string(field.name),
                      key_at(project::find_track(animation, channel->code), time));
            break;
        }
    return marks;
}

json::Value scene_timeline_rows(const Session& session, const json::Value& document,
                                std::uint32_t time) {
    if (!session.current_scene)
        return json::Object{};
    const json::Value* scenes = document.find("scenes");
    if (!scenes || !scenes->is_array())
        return json::Object{};
    for (const json::Value& scene : scenes->as_array()) {
        if (integer_member(scene, "id") != *session.current_scene)
            continue;
        if (const json::Value* locked = scene.find("isLocked"); locked && locked->is_true())
            return json::Object{};
        auto shown = session_scene(session, *session.current_scene);
        const json::Value* list = scene.at_pointer("/timelines/timelines");
        if (!shown || !list || !list->is_array())
            return json::Object{};
        for (const json::Value& timeline : list->as_array()) {
            if (!timeline.is_object() || integer_member(timeline, "id") != *shown)
                continue;
            // The scene stands in as an element of type 8 with its own layouts.
            json::Object record{{"id", json::Value::integer(*session.current_scene)},
                                {"type", json::Value::integer(8)}};
            if (const json::Value* layouts = scene.find("respProps"))
                record.set("respProps", *layouts);
            return element_geometry_keys(
                timeline, project::document_current_layout(document.find("layoutBreakpoints")),
                project::ElementLayer::Main, json::Value(record),
                responsive_values(document, scene), time);
        }
        return json::Object{};
    }
    return json::Object{};
}

} // namespace kesmo::app

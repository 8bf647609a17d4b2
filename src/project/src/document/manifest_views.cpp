#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <kesmo/project/document/manifest_views.hpp>

#include "document/item_view.hpp"

namespace kesmo::project {

using json::Cursor;
using json::Span;
using json::ViewFields;

Result<std::uint32_t> read_doc_version(const json::Value& value) {
    if (value.is_number()) {
        auto version = json::unsigned_value(value.number_text());
        if (version && *version <= std::numeric_limits<std::uint32_t>::max())
            return static_cast<std::uint32_t>(*version);
    } else if (value.is_string() && value.as_string() == "1.0") {
        return 1;
    }
    return fail("Invalid project version");
}

bool Values::inherits(std::int64_t slot) const {
    return std::find(inherit.begin(), inherit.end(), slot) != inherit.end();
}

namespace detail {

Result<std::optional<Span>> read_optional_raw(Cursor& cursor) {
    if (KESMO_TRY(cursor.take_null()))
        return std::optional<Span>();
    return std::optional<Span>(KESMO_TRY(cursor.skip_value()));
}

Result<std::vector<Span>> read_raw_list(Cursor& cursor) {
    std::vector<Span> elements;
    KESMO_TRY(cursor.read_array([&](Cursor& c) -> Result<void> {
        elements.push_back(KESMO_TRY(c.skip_value()));
        return {};
    }));
    return elements;
}

} // namespace detail

namespace {

using detail::read_optional_raw;
using detail::read_raw_list;

Result<std::optional<Geometry>> read_geometry(Cursor& cursor) {
    if (KESMO_TRY(cursor.take_null()))
        return std::optional<Geometry>();
    Geometry geometry;
    ViewFields fields{"l", "t", "unitX", "unitY", "coordinateType"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        switch (KESMO_TRY(fields.see(c, key))) {
        case 0:
            geometry.l = KESMO_TRY(c.skip_value());
            return {};
        case 1:
            geometry.t = KESMO_TRY(c.skip_value());
            return {};
        case 2:
            geometry.unit_x = KESMO_TRY(c.read_small_integer());
            return {};
        case 3:
            geometry.unit_y = KESMO_TRY(c.read_small_integer());
            return {};
        case 4:
            geometry.coordinate_type = KESMO_TRY(c.read_small_integer());
            return {};
        default:
            KESMO_TRY(c.skip_value());
            return {};
        }
    }));
    KESMO_TRY(fields.require(cursor, {"l", "t", "unitX", "unitY"}));
    return std::optional<Geometry>(std::move(geometry));
}

Result<Values> read_values(Cursor& cursor) {
    Values values;
    ViewFields fields{"path", "inherit"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        switch (KESMO_TRY(fields.see(c, key))) {
        case 0:
            values.path = KESMO_TRY(read_geometry(c));
            return {};
        case 1:
            return c.read_array([&](Cursor& e) -> Result<void> {
                values.inherit.push_back(KESMO_TRY(e.read_integer()));
                return {};
            });
        default:
            KESMO_TRY(c.skip_value());
            return {};
        }
    }));
    return values;
}

Result<Layout> read_layout(Cursor& cursor) {
    Layout layout;
    ViewFields fields{"hLayoutId", "vLayoutId", "values"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        switch (KESMO_TRY(fields.see(c, key))) {
        case 0:
            layout.h_layout_id = KESMO_TRY(c.read_integer());
            return {};
        case 1:
            layout.v_layout_id = KESMO_TRY(c.read_integer());
            return {};
        case 2:
            layout.values = KESMO_TRY(read_values(c));
            return {};
        default:
            KESMO_TRY(c.skip_value());
            return {};
        }
    }));
    KESMO_TRY(fields.require(cursor, {"hLayoutId", "vLayoutId", "values"}));
    return layout;
}

Result<StoredScene> read_stored_scene(Cursor& cursor) {
    StoredScene scene;
    ViewFields fields{"id",
                      "autoAdvance",
                      "isAspectRatioLocked",
                      "tsType",
                      "tsDuration",
                      "tsEasing",
                      "tsDirection",
                      "respProps",
                      "name",
                      "expanded_elementpane",
                      "expanded_timeline",
                      "events",
                      "children",
                      "timelines",
                      "nextChildId"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        switch (KESMO_TRY(fields.see(c, key))) {
        case 0:
            scene.id = KESMO_TRY(c.read_integer());
            return {};
        case 1:
            scene.auto_advance = KESMO_TRY(c.read_flag());
            return {};
        case 2:
            scene.is_aspect_ratio_locked = KESMO_TRY(c.read_flag());
            return {};
        case 3:
            scene.ts_type = KESMO_TRY(c.read_integer());
            return {};
        case 4:
            scene.ts_duration = KESMO_TRY(c.read_integer());
            return {};
        case 5:
            scene.ts_easing = KESMO_TRY(c.read_integer());
            return {};
        case 6:
            scene.ts_direction = KESMO_TRY(c.read_integer());
            return {};
        case 7: {
            json::Array layouts;
            KESMO_TRY(c.read_array([&](Cursor& e) -> Result<void> {
                layouts.push_back(KESMO_TRY(e.read_value()));
                return {};
            }));
            scene.resp_props = json::Value(std::move(layouts));
            return {};
        }
        case 8:
            scene.name = KESMO_TRY(c.skip_value());
            return {};
        case 9:
            scene.expanded_elementpane = KESMO_TRY(c.read_flag());
            return {};
        case 10:
            scene.expanded_timeline = KESMO_TRY(c.read_flag());
            return {};
        case 11:
            scene.events = KESMO_TRY(read_optional_raw(c));
            return {};
        case 12:
            scene.children = KESMO_TRY(read_raw_list(c));
            return {};
        case 13:
            scene.timelines = KESMO_TRY(read_optional_raw(c));
            return {};
        case 14:
            if (KESMO_TRY(c.take_null()))
                scene.next_child_id.reset();
            else
                scene.next_child_id = KESMO_TRY(c.read_integer());
            return {};
        default:
            KESMO_TRY(c.skip_value());
            return {};
        }
    }));
    KESMO_TRY(fields.require(cursor, {"id", "name"}));
    return scene;
}

Result<std::vector<StoredScene>> read_scene_list(Cursor& cursor) {
    std::vector<StoredScene> scenes;
    KESMO_TRY(cursor.read_array([&](Cursor& c) -> Result<void> {
        scenes.push_back(KESMO_TRY(read_stored_scene(c)));
        return {};
    }));
    return scenes;
}

Result<Document> read_document_view(Cursor& cursor) {
    Document document;
    ViewFields fields{"docVersion", "layoutBreakpoints", "autoKeyframeMode", "autoKeyframeRange",
                      "scenes",     "acrossScenes"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        switch (KESMO_TRY(fields.see(c, key))) {
        case 0: {
            json::Value stored = KESMO_TRY(c.read_value());
            auto version = read_doc_version(stored);
            if (!version)
                return fail(c.error_here(version.error().message));
            document.doc_version = *version;
            return {};
        }
        case 1:
            document.layout_breakpoints = KESMO_TRY(c.read_value());
            return {};
        case 2:
            document.auto_keyframe_mode = KESMO_TRY(c.read_flag());
            return {};
        case 3:
            document.auto_keyframe_range = KESMO_TRY(c.read_flag());
            return {};
        case 4:
            document.scenes = KESMO_TRY(read_scene_list(c));
            return {};
        case 5:
            document.across_scenes = KESMO_TRY(read_scene_list(c));
            return {};
        default:
            KESMO_TRY(c.skip_value());
            return {};
        }
    }));
    KESMO_TRY(fields.require(cursor, {"docVersion", "scenes"}));
    return document;
}

} // namespace

Result<Manifest> read_manifest_view(std::string_view text) {
    Cursor cursor(text);
    Manifest manifest;
    ViewFields fields{"document"};
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        if (KESMO_TRY(fields.see(c, key)) == 0) {
            manifest.document = KESMO_TRY(read_document_view(c));
            return {};
        }
        KESMO_TRY(c.skip_value());
        return {};
    }));
    KESMO_TRY(fields.require(cursor, {"document"}));
    KESMO_TRY(cursor.finish());
    return manifest;
}

Result<std::vector<Layout>> read_layout_list(Cursor& cursor) {
    std::vector<Layout> layouts;
    KESMO_TRY(cursor.read_array([&](Cursor& c) -> Result<void> {
        layouts.push_back(KESMO_TRY(read_layout(c)));
        return {};
    }));
    return layouts;
}

// ---------------------------------------------------------------------------
// Element pane

namespace detail {

json::ViewFields item_view_fields() {
    return ViewFields{"id",
                      "type",
                      "name",
                      "expanded_timeline",
                      "expanded_keyframe",
                      "isLocked",
                      "isVisible",
                      "expanded_elementpane",
                      "events",
                      "children"};
}

Result<void> read_item_member(int index, Cursor& c, Item& item) {
    switch (index) {
    case 0:
        item.id = KESMO_TRY(c.read_integer());
        return {};
    case 1:
        item.type = KESMO_TRY(c.read_integer());
        return {};
    case 2:
        item.name = KESMO_TRY(c.read_string());
        return {};
    case 3:
        item.expanded_timeline = KESMO_TRY(c.read_flag());
        return {};
    case 4:
        item.expanded_keyframe = KESMO_TRY(c.read_flag());
        return {};
    case 5:
        item.is_locked = KESMO_TRY(c.read_flag());
        return {};
    case 6:
        item.is_visible = KESMO_TRY(c.read_flag());
        return {};
    case 7:
        item.expanded_elementpane = KESMO_TRY(c.read_flag());
        return {};
    case 8:
        item.events = KESMO_TRY(read_optional_raw(c));
        return {};
    case 9:
        item.children = KESMO_TRY(read_raw_list(c));
        return {};
    default:
        KESMO_TRY(c.skip_value());
        return {};
    }
}

PaneEntry pane_entry_of(std::string_view text, const Item& item) {
    PaneEntry entry;
    entry.id = item.id;
    entry.type = item.type;
    entry.expanded_timeline = item.expanded_timeline;
    entry.expanded_keyframe = item.expanded_keyframe;
    entry.is_locked = item.is_locked;
    entry.is_visible = item.is_visible;
    entry.expanded_elementpane = item.expanded_elementpane;
    entry.has_events = has_array_entries(text, item.events);
    return entry;
}

} // namespace detail

namespace {

Result<detail::Item> read_item(std::string_view text, Span raw) {
    Cursor cursor(text, raw);
    detail::Item item;
    ViewFields fields = detail::item_view_fields();
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        return detail::read_item_member(KESMO_TRY(fields.see(c, key)), c, item);
    }));
    KESMO_TRY(fields.require(cursor, {"id", "name"}));
    KESMO_TRY(cursor.finish());
    return item;
}

} // namespace

std::vector<PaneEntry> collect_pane_entries(std::string_view text, std::span<const Span> children,
                                            ElementNameMap& names) {
    std::vector<PaneEntry> entries;
    entries.reserve(children.size());
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (auto entry = read_pane_entry(text, *child, names))
            entries.push_back(std::move(*entry));
    return entries;
}

std::optional<PaneEntry> read_pane_entry(std::string_view text, Span raw, ElementNameMap& names) {
    auto item = read_item(text, raw);
    if (!item)
        return std::nullopt;
    names.insert_or_assign(item->id, std::move(item->name));
    PaneEntry entry = detail::pane_entry_of(text, *item);
    entry.children = collect_pane_entries(text, item->children, names);
    return entry;
}

bool has_array_entries(std::string_view text, std::optional<Span> value) {
    if (!value)
        return false;
    // The span was checked by the view that read it: an array whose first
    // byte after "[" (and any whitespace) is not "]" has an element.
    std::string_view raw = value->of(text);
    if (raw.empty() || raw.front() != '[')
        return false;
    auto next = raw.find_first_not_of(" \t\r\n", 1);
    return next != std::string_view::npos && raw[next] != ']';
}

} // namespace kesmo::project

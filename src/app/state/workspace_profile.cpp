/*
 * Applies the workspace preferences sent by the pages to a stored JSON profile and writes that
 * profile into the settings text. Control starts in apply_workspace_preference, which picks a
 * branch by the preference's `kind`, lets the take_ helpers edit a working copy, raises the stamps
 * of what changed and then replaces the profile. The helpers share one shape: areas and floating
 * groups hold trees of nodes, while pane flags and toolbars are kept beside them. Breakpoint
 * presets live in a separate value. store_workspace_profile then takes both values and relies on
 * the checks made when the presets were applied.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/app/state/workspace_profile.hpp>

namespace kesmo::app::settings {

namespace {

using json::Array;
using json::Kind;
using json::Object;
using json::Value;

Result<const Value*> member(const Value& preference, std::string_view name) {
    const Value* found = preference.find(name);
    if (found == nullptr)
        return fail("missing field `" + std::string(name) + "`");
    return found;
}

// The returned pointer refers into `preference`, so it holds only while that value is left
// unchanged. An absent field and one of the wrong kind give different messages.
Result<const Value*> member_of(const Value& preference, std::string_view name, Kind kind,
                               std::string_view expected) {
    const Value* found = KESMO_TRY(member(preference, name));
    if (found->kind() != kind)
        return fail("invalid type for `" + std::string(name) + "`, expected " +
                    std::string(expected));
    return found;
}

// A missing member, or one of another type, is replaced by an empty array, so a malformed profile
// is repaired on use instead of refused. The result is a reference into the profile, which makes
// edits through it take effect at once.
Array& array_member(Value& profile, std::string_view name) {
    Value* found = profile.find(name);
    if (found == nullptr || !found->is_array())
        found = &profile.as_object().set(name, Value(Array{}));
    return found->as_array();
}

Object& object_member(Value& profile, std::string_view name) {
    Value* found = profile.find(name);
    if (found == nullptr || !found->is_object())
        found = &profile.as_object().set(name, Value(Object{}));
    return found->as_object();
}

// An absent, null or non-integer stamp counts as 0, so the first change gives 1 and the next one
// 2.
void new_stamp(Value& profile, std::string_view name) {
    const Value* old = profile.find(name);
    const std::int64_t last = old ? old->as_integer().value_or(0) : 0;
    profile.as_object().set(name, Value::integer(last + 1));
}

// Yields nothing unless the value is an array of exactly `count` numbers; a null pointer is
// accepted, so callers can pass the result of find directly. One bad element rejects the whole
// list.
std::optional<std::vector<double>> numbers(const Value* value, std::size_t count) {
    if (value == nullptr || !value->is_array() || value->as_array().size() != count)
        return std::nullopt;
    std::vector<double> out;
    for (const Value& element : value->as_array()) {
        const auto number = element.as_double();
        if (!number)
            return std::nullopt;
        out.push_back(*number);
    }
    return out;
}

// Whole numbers as integers, as the pages send them.
Value number_value(double value) {
    if (value == static_cast<double>(static_cast<std::int64_t>(value)))
        return Value::integer(static_cast<std::int64_t>(value));
    return Value::from_double(value);
}

// The original value is returned rather than rebuilt numbers, which keeps the page's own number
// forms.
Value rect_or_empty(const Value* rect) {
    if (numbers(rect, 4))
        return *rect;
    return Array{Value::integer(0), Value::integer(0), Value::integer(0), Value::integer(0)};
}

// [x, y, width, height] to the inclusive [left, top, right, bottom].
Value corners(const std::vector<double>& rect) {
    // The far edges lose 1 because they are inclusive: [10, 20, 300, 200] becomes [10, 20, 309,
    // 219].
    return Array{number_value(rect[0]), number_value(rect[1]), number_value(rect[0] + rect[2] - 1),
                 number_value(rect[1] + rect[3] - 1)};
}

// A hidden pane is stored as inactive even when the caller passes it as active. The pane's earlier
// flags are replaced as a whole.
void set_flags(Object& panes, const std::string& pane, bool visible, bool active) {
    panes.set(pane, Object{{"visible", visible}, {"active", visible && active}});
}

// A dock-layout node to the profile's node; `along` is the parent's
// direction (0 for an area's own group, whose span is 1).
Value profile_node(const Value& node, std::int64_t along, Object& panes) {
    const Value* size = node.find("size");
    const auto extent = numbers(size, 2);
    // Direction 1 takes the first number of `size` and other nonzero directions the second: a node
    // of size [300, 200] spans 300 under a parent of direction 1 and 200 under direction 2.
    // Without a valid size the span is 1.
    const Value span =
        extent && along != 0 ? number_value((*extent)[along == 1 ? 0 : 1]) : Value::integer(1);
    // A node naming a pane is a leaf and ends the recursion. Its having a valid `rect` is what
    // marks it as floating; otherwise it gets four zeros.
    if (const Value* pane = node.find("pane"); pane && pane->is_string()) {
        const Value* rect = node.find("rect");
        return Object{{"pane", *pane},
                      {"floating", numbers(rect, 4).has_value()},
                      {"rect", rect_or_empty(rect)}};
    }
    // A missing or non-integer direction is read as 2. The value is also handed to the children,
    // where it decides which side of their size becomes the span.
    const std::int64_t direction = node.find("direction") && node.find("direction")->as_integer()
                                       ? *node.find("direction")->as_integer()
                                       : 2;
    // The presence of `active`, whatever its type, is what makes this node a stack. Other nodes
    // keep a null tab, which take_tabs later uses to pass over them, and their panes' flags are
    // not touched here.
    const Value* active = node.find("active");
    Array children;
    Value tab = nullptr;
    if (const Value* list = node.find("children"); list && list->is_array())
        for (const Value& child : list->as_array()) {
            if (!child.is_object())
                continue;
            const Value* pane = child.find("pane");
            if (active && pane && pane->is_string()) {
                const bool shown = active->is_string() && active->as_string() == pane->as_string();
                // Taken before the child is appended, so the size is the index the child will get.
                // Entries skipped above do not count: in [5, a, b] with b active the tab is 1,
                // matching the stored children and not the incoming list.
                if (shown)
                    tab = Value::integer(static_cast<std::int64_t>(children.size()));
                // A pane without a `visible` field counts as visible; any value other than true
                // hides it.
                const Value* visible = child.find("visible");
                set_flags(panes, pane->as_string(), !visible || visible->is_true(), shown);
            }
            children.push_back(profile_node(child, direction, panes));
        }
    // A stack shows its first pane when none is named.
    if (active && tab.is_null() && !children.empty())
        tab = Value::integer(0);
    return Object{{"children", std::move(children)},
                  {"tab", std::move(tab)},
                  {"direction", Value::integer(direction)},
                  {"span", span}};
}

Result<void> take_layout(Value& profile, const Value& layout) {
    if (!layout.is_object())
        return fail("invalid type for `layout`, expected a dock layout");
    // Flags are merged into the stored ones, so panes the new layout does not mention keep theirs.
    // The two lists, in contrast, are rebuilt from nothing, and a layout without them leaves them
    // empty.
    Object& panes = object_member(profile, "panes");
    Array areas;
    if (const Value* list = layout.find("areas"); list && list->is_array())
        for (const Value& area : list->as_array()) {
            const Value* edge = area.find("edge");
            const Value* group = area.find("group");
            // An area without a usable edge or group is dropped, and the rest of the layout is
            // still taken.
            if (!edge || !edge->is_string() || !group || !group->is_object())
                continue;
            const Value* size = area.find("size");
            areas.push_back(Object{
                {"edge", *edge},
                {"size",
                 numbers(size, 2) ? *size : Value(Array{Value::integer(0), Value::integer(0)})},
                {"group", profile_node(*group, 0, panes)}});
        }
    Array groups;
    if (const Value* list = layout.find("floating_groups"); list && list->is_array())
        for (const Value& floating : list->as_array()) {
            const Value* members = floating.find("members");
            // A floating group needs a valid rectangle, since both the group's corners and each
            // member's own `rect` come from it.
            const auto rect = numbers(floating.find("rect"), 4);
            if (!members || !members->is_array() || !rect)
                continue;
            const Value* active = floating.find("active");
            Array children;
            Value tab = Value::integer(0);
            for (const Value& pane : members->as_array()) {
                if (!pane.is_string())
                    continue;
                const bool shown =
                    active && active->is_string() && active->as_string() == pane.as_string();
                if (shown)
                    tab = Value::integer(static_cast<std::int64_t>(children.size()));
                // Members of a floating group are recorded as visible in any case; only the active
                // one differs. If none matches, the tab stays 0 and no member is flagged active.
                set_flags(panes, pane.as_string(), true, shown);
                // The child keeps the rectangle as [x, y, width, height], while the group below
                // stores the same rectangle as inclusive corners. Code that moves a floating pane
                // has to update both forms.
                children.push_back(
                    Object{{"pane", pane}, {"floating", true}, {"rect", *floating.find("rect")}});
            }
            groups.push_back(Object{{"rect", corners(*rect)},
                                    {"group", Object{{"children", std::move(children)},
                                                     {"tab", std::move(tab)},
                                                     {"direction", Value::integer(1)},
                                                     {"span", Value::integer(1)}}}});
        }
    // Stored after the last use of `panes`, which refers into the same object and might not
    // survive a new member being added.
    profile.as_object().set("areas", std::move(areas));
    profile.as_object().set("floating_groups", std::move(groups));
    return {};
}

// Every inner node of the profile's areas and floating groups.
template <class F>
void each_node(Value& node, const F& visit) {
    if (!node.is_object())
        return;
    // The children are looked up after the visit, so a visitor may replace the list, as take_tabs
    // does, and the walk continues over the new one. Leaves are visited too, which
    // take_floating_pane depends on.
    visit(node);
    if (Value* children = node.find("children"); children && children->is_array())
        for (Value& child : children->as_array())
            each_node(child, visit);
}

template <class F>
void each_tree(Value& profile, const F& visit) {
    for (const char* list : {"areas", "floating_groups"})
        for (Value& entry : array_member(profile, list))
            if (Value* group = entry.find("group"))
                each_node(*group, visit);
}

// An inner node gives an empty string, so callers can compare names without first checking whether
// the node is a leaf.
std::string pane_of(const Value& node) {
    const Value* pane = node.find("pane");
    return pane && pane->is_string() ? pane->as_string() : std::string();
}

Result<void> take_tabs(Value& profile, const Value& preference) {
    const Value* active = KESMO_TRY(member_of(preference, "active", Kind::string, "a pane key"));
    const Value* order = KESMO_TRY(member_of(preference, "order", Kind::array, "a list of panes"));
    Object& panes = object_member(profile, "panes");
    // Only stacks that directly hold the active pane are changed. Other stacks keep their order,
    // their tab and their panes' flags.
    each_tree(profile, [&](Value& node) {
        Value* tab = node.find("tab");
        Value* children = node.find("children");
        if (!tab || tab->is_null() || !children || !children->is_array())
            return;
        Array& list = children->as_array();
        if (std::ranges::none_of(list,
                                 [&](const Value& c) { return pane_of(c) == active->as_string(); }))
            return;
        // Children named in `order` come first, followed by panes it leaves out, in their old
        // order. With children [a, b, c], order [c, a] and b active, the result is [c, a, b] and
        // the tab becomes 2.
        Array sorted;
        for (const Value& name : order->as_array())
            for (const Value& child : list)
                if (name.is_string() && pane_of(child) == name.as_string())
                    sorted.push_back(child);
        for (const Value& child : list)
            if (std::ranges::none_of(sorted,
                                     [&](const Value& s) { return pane_of(s) == pane_of(child); }))
                sorted.push_back(child);
        list = std::move(sorted);
        // The tab is an index, so it can be set only once the new order is in place.
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string pane = pane_of(list[i]);
            if (pane == active->as_string())
                *tab = Value::integer(static_cast<std::int64_t>(i));
            if (pane.empty())
                continue;
            const Value* flags = panes.find(pane);
            const Value* visible = flags ? flags->find("visible") : nullptr;
            // Visibility is carried over from the stored flags, with visible as the default,
            // because the preference says only which pane is active. If that pane is stored as
            // hidden, it stays inactive in the flags although the tab points to it.
            set_flags(panes, pane, !visible || visible->is_true(), pane == active->as_string());
        }
    });
    return {};
}

Result<void> take_floating_pane(Value& profile, const Value& preference) {
    const Value* pane = KESMO_TRY(member_of(preference, "pane", Kind::string, "a pane key"));
    const Value* rect = KESMO_TRY(member(preference, "rect"));
    const auto box = numbers(rect, 4);
    if (!box)
        return fail("invalid type for `rect`, expected [x, y, width, height]");
    // A docked leaf with the same pane name is left alone; only leaves marked as floating take the
    // new rectangle.
    each_tree(profile, [&](Value& node) {
        if (pane_of(node) == pane->as_string() && node.find("floating") &&
            node.find("floating")->is_true())
            node.as_object().set("rect", *rect);
    });
    // The whole group moves when any of its direct children is the pane. It takes corners, unlike
    // the leaf above. A pane found nowhere is not an error, and the caller still raises the layout
    // stamp.
    for (Value& group : array_member(profile, "floating_groups")) {
        Value* children = group.at_pointer("/group/children");
        if (children && children->is_array() &&
            std::ranges::any_of(children->as_array(),
                                [&](const Value& c) { return pane_of(c) == pane->as_string(); }))
            group.as_object().set("rect", corners(*box));
    }
    return {};
}

Value& toolbar_named(Value& profile, const std::string& name) {
    Array& toolbars = array_member(profile, "toolbars");
    for (Value& toolbar : toolbars)
        if (const Value* own = toolbar.find("name");
            own && own->is_string() && own->as_string() == name)
            return toolbar;
    toolbars.push_back(Object{{"name", name},
                              {"dock", "top"},
                              {"line", Value::integer(0)},
                              {"preferred_size", nullptr},
                              {"rect", nullptr},
                              {"screen", nullptr},
                              {"visible", true}});
    return toolbars.back();
}

// Replaces the whole list, so a stored toolbar that is not sent again is gone. Unnamed entries are
// skipped. The page's `edge` is stored as `dock`, and other absent fields become null, except
// `visible`, which defaults to true.
Result<void> take_toolbars(Value& profile, const Value& toolbars) {
    if (!toolbars.is_array())
        return fail("invalid type for `toolbars`, expected a list of toolbars");
    Array list;
    for (const Value& toolbar : toolbars.as_array()) {
        const Value* name = toolbar.find("name");
        if (!name || !name->is_string())
            continue;
        const auto field = [&](std::string_view key) {
            const Value* found = toolbar.find(key);
            return found ? *found : Value(nullptr);
        };
        const Value* visible = toolbar.find("visible");
        list.push_back(Object{{"name", *name},
                              {"dock", field("edge")},
                              {"line", field("line")},
                              {"preferred_size", field("preferred_size")},
                              {"rect", field("rect")},
                              {"screen", field("screen")},
                              {"visible", !visible || visible->is_true()}});
    }
    profile.as_object().set("toolbars", std::move(list));
    return {};
}

Result<void> take_toolbar_move(Value& profile, const Value& preference) {
    const Value* name = KESMO_TRY(member_of(preference, "name", Kind::string, "a toolbar name"));
    const Value* side = KESMO_TRY(member_of(preference, "side", Kind::string, "a side"));
    Value& moved = toolbar_named(profile, name->as_string());
    std::int64_t line = 0;
    const Value* anchor = preference.find("anchor");
    const Value* new_line = preference.find("new_line");
    for (const Value& other : array_member(profile, "toolbars")) {
        const Value* dock = other.find("dock");
        // Only the other toolbars on the target side count; the moved one is compared by address,
        // so its old line has no influence.
        if (&other == &moved || !dock || *dock != *side)
            continue;
        const std::int64_t at =
            other.find("line") ? other.find("line")->as_integer().value_or(0) : 0;
        if (anchor && anchor->is_object() && anchor->find("name") &&
            *anchor->find("name") == *other.find("name"))
            line = at;
        else if (new_line && new_line->is_true())
            line = std::max(line, at + 1);
    }
    // These writes must come before the reordering, which copies the toolbars into a new list;
    // `moved` refers to an element of the old one.
    moved.as_object().set("dock", *side);
    moved.as_object().set("line", Value::integer(line));
    moved.as_object().set("visible", true);
    // The line's order as the page lists it.
    if (const Value* order = preference.find("order"); order && order->is_array()) {
        Array& toolbars = array_member(profile, "toolbars");
        Array sorted;
        for (const Value& entry : order->as_array())
            for (const Value& toolbar : toolbars)
                if (entry.is_string() && toolbar.find("name") && *toolbar.find("name") == entry)
                    sorted.push_back(toolbar);
        // Toolbars the page did not list, such as those on other sides, follow in their old order.
        // The check compares whole values, not just names.
        for (const Value& toolbar : toolbars)
            if (std::ranges::find(sorted, toolbar) == sorted.end())
                sorted.push_back(toolbar);
        toolbars = std::move(sorted);
    }
    return {};
}

} // namespace

// The null stamps make the first counted change 1, and the null split ratio is the same value a
// page sends to clear it.
Value empty_workspace_profile() {
    return Object{{"areas", Array{}},      {"floating_groups", Array{}}, {"panes", Object{}},
                  {"toolbars", Array{}},   {"layout_stamp", nullptr},    {"toolbar_stamp", nullptr},
                  {"split_ratio", nullptr}};
}

// Returns which parts changed. A failed check returns early, before either stored value has been
// assigned, so the caller can report the error and go on with the old state.
Result<WorkspaceChange> apply_workspace_preference(Value& profile, Value& presets,
                                                   const Value& preference) {
    if (!preference.is_object())
        return fail("invalid type: expected internally tagged enum Preference");
    const Value* kind =
        KESMO_TRY(member_of(preference, "kind", Kind::string, "a variant identifier"));
    // Changes are made on a copy, so that a refusal leaves the profile as it was.
    Value next = profile.is_object() ? profile : empty_workspace_profile();
    WorkspaceChange change;
    const std::string& name = kind->as_string();
    if (name == "panes") {
        const Value* panes = KESMO_TRY(member_of(preference, "panes", Kind::object, "pane flags"));
        Object& stored = object_member(next, "panes");
        for (const auto& [pane, flags] : panes->as_object()) {
            const Value* visible = flags.find("visible");
            const Value* active = flags.find("active");
            // Both flags must be real booleans, and one bad pane refuses the whole preference,
            // including panes already copied. Here the flags are stored as sent, without the rule
            // in set_flags that a hidden pane is inactive.
            if (!visible || !visible->is_bool() || !active || !active->is_bool())
                return fail("invalid flags for the pane " + pane + ", expected visible and active");
            stored.set(pane, Object{{"visible", *visible}, {"active", *active}});
        }
        change.panes = true;
    } else if (name == "panel_split") {
        const Value* ratio = KESMO_TRY(member(preference, "ratio"));
        const auto value = ratio->as_double();
        // Null clears the ratio. The bounds themselves are excluded, so 0.25 passes while 0 and 1
        // are refused.
        if (!ratio->is_null() && !(value && *value > 0 && *value < 1))
            return fail("invalid value for `ratio`, expected a number between 0 and 1 or null");
        next.as_object().set("split_ratio",
                             ratio->is_null() ? Value(nullptr) : Value::from_double(*value));
        change.split_ratio = true;
    } else if (name == "dock_layout" || name == "ensure_layout") {
        KESMO_TRY(take_layout(next, *KESMO_TRY(member(preference, "layout"))));
        change.layout = change.panes = true;
        // Both kinds take the layout, but only `ensure_layout` also requires toolbars. If those
        // are invalid, the layout just taken is dropped with the working copy.
        if (name == "ensure_layout") {
            KESMO_TRY(take_toolbars(next, *KESMO_TRY(member(preference, "toolbars"))));
            change.toolbars = true;
        }
    } else if (name == "dock_tabs") {
        KESMO_TRY(take_tabs(next, preference));
        change.layout = change.panes = true;
    } else if (name == "floating_pane") {
        KESMO_TRY(take_floating_pane(next, preference));
        change.layout = true;
    } else if (name == "toolbar_move") {
        KESMO_TRY(take_toolbar_move(next, preference));
        change.toolbars = true;
    } else if (name == "floating_toolbar") {
        const Value* toolbar =
            KESMO_TRY(member_of(preference, "name", Kind::string, "a toolbar name"));
        const Value* rect = KESMO_TRY(member(preference, "rect"));
        if (!numbers(rect, 4))
            return fail("invalid type for `rect`, expected [x, y, width, height]");
        // The toolbar is created if needed, and only its dock and rectangle change; its line and
        // visibility stay as they were.
        Value& stored = toolbar_named(next, toolbar->as_string());
        stored.as_object().set("dock", "floating");
        stored.as_object().set("rect", *rect);
        change.toolbars = true;
    } else if (name == "file_toolbar") {
        const Value* visible =
            KESMO_TRY(member_of(preference, "visible", Kind::boolean, "a boolean"));
        toolbar_named(next, "File").as_object().set("visible", *visible);
        change.toolbars = true;
    } else if (name == "scene_view") {
        const Value* grid = KESMO_TRY(member_of(preference, "grid", Kind::boolean, "a boolean"));
        next.as_object().set("scene_view_grid", *grid);
        change.scene_view = true;
    } else if (name == "inspector") {
        const Value* group = KESMO_TRY(member_of(preference, "group", Kind::string, "a group id"));
        const Value* expanded =
            KESMO_TRY(member_of(preference, "expanded", Kind::boolean, "a boolean"));
        object_member(next, "inspector_groups").set(group->as_string(), *expanded);
        change.inspector = true;
    } else if (name == "breakpoints") {
        // Both axes are checked in full before `presets` is assigned, so an error in `vertical`
        // also discards a valid `horizontal`.
        Object lists;
        for (const char* axis : {"horizontal", "vertical"}) {
            const Value* list =
                KESMO_TRY(member_of(preference, axis, Kind::array, "a list of presets"));
            for (const Value& entry : list->as_array()) {
                const auto row = entry.is_array() && entry.as_array().size() == 2
                                     ? entry.as_array()[0].as_integer()
                                     : std::nullopt;
                // Each entry has to be a pair such as [640, true], with an integer from 1 to 10000
                // first. store_workspace_profile reads these pairs without checking them again, so
                // loosening this test means changing that code too.
                if (!row || *row < 1 || *row > 10000 || !entry.as_array()[1].is_bool())
                    return fail(std::string("invalid preset in `") + axis +
                                "`, expected [1 to 10000, enabled]");
            }
            lists.set(axis, *list);
        }
        presets = Value(std::move(lists));
        change.presets = true;
        // Presets are not part of the profile, so this branch leaves the profile and its stamps
        // alone.
        return change;
    } else {
        return fail("unknown variant `" + name + "`");
    }
    // Changes to pane flags, the split ratio, the grid or the inspector groups raise no stamp.
    // `ensure_layout` raises both.
    if (change.layout)
        new_stamp(next, "layout_stamp");
    if (change.toolbars)
        new_stamp(next, "toolbar_stamp");
    // The only place the stored profile is written, reached once nothing can fail any more.
    profile = std::move(next);
    return change;
}

// Each write takes the text returned by the one before it, so the sections build up in a single
// string. The profile itself is not changed: edits are made to the copy in `rest`.
std::string store_workspace_profile(std::string_view ini_text, const Value& profile,
                                    const Value& presets) {
    Object rest = profile.is_object() ? profile.as_object() : Object{};
    const Value* ratio = profile.find("split_ratio");
    const Value* grid = profile.find("scene_view_grid");
    std::string text(ini_text);
    std::vector<SettingsEntry> designer;
    // The entry is written even without a ratio, then with no values, so that a cleared ratio is
    // passed on too.
    designer.push_back({"panelSplitRatio", ratio && ratio->is_number()
                                               ? std::vector<std::string>{ratio->number_text()}
                                               : std::vector<std::string>{}});
    text = write_settings_ini(text, "Designer", designer);
    // Without a stored boolean the General section is not written here, unlike the split ratio
    // above.
    if (grid && grid->is_bool()) {
        const SettingsEntry mode{"scene_view_mode",
                                 std::vector<std::string>{grid->as_bool() ? "grid" : "list"}};
        text = write_settings_ini(text, "General", {&mode, 1});
    }
    if (presets.is_object()) {
        std::vector<SettingsEntry> axes;
        for (const char* axis : {"horizontal", "vertical"}) {
            std::vector<std::string> elements;
            // A pair such as [640, true] becomes `640:1`, and a disabled one ends in `:0`. An
            // absent axis gives an entry with no elements.
            if (const Value* list = presets.find(axis); list && list->is_array())
                for (const Value& entry : list->as_array())
                    elements.push_back(std::to_string(*entry.as_array()[0].as_integer()) + ":" +
                                       (entry.as_array()[1].as_bool() ? "1" : "0"));
            axes.push_back({axis, std::move(elements)});
        }
        text = write_settings_ini(text, "Breakpoints", axes);
    }
    // These two already have plain entries of their own, so they are nulled in the blob to avoid
    // storing the value twice. This has to happen before the blob is built below.
    for (const char* own : {"split_ratio", "scene_view_grid"})
        if (Value* found = rest.find(own))
            *found = nullptr;
    const SettingsEntry blob{"workspaceProfile",
                             SettingsEntry::Raw{byte_array_text(json::write_compact(Value(rest)))}};
    return write_settings_ini(text, "Kesmo", {&blob, 1});
}

} // namespace kesmo::app::settings

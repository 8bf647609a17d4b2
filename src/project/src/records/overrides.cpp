/*
 * Answers whether a layout overrides a property. override_property_keys turns a name into a
 * target, override_inherit_slot turns the target into a slot number, and has_inherit_flag looks
 * for that number in the inherit list of a layout's values. property_overridden_in_layout runs
 * this chain over the layout entries, using layout_ids to choose among them. The records are only
 * read.
 */
#include <array>

#include <kesmo/project/records/catalogue.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

namespace {

struct NamedTarget {
    // Compared with the whole name before it is split, so a group prefix is part of it.
    std::string_view name;
    OverrideTarget target;
};

// Override names with targets of their own, outside the catalogue's answers.
constexpr std::array<NamedTarget, 11> fixed_targets{{
    {"x", BoxMember{0, keys::path::l, keys::path::unit_x}},
    {"y", BoxMember{1, keys::path::t, keys::path::unit_y}},
    {"width", BoxMember{2, keys::path::w, keys::path::unit_w}},
    {"height", BoxMember{3, keys::path::h, keys::path::unit_h}},
    {"pin", PinMember{}},
    {"text_html", OverrideProperty{channel::rich_text, keys::values::text, keys::text::html, {}}},
    {"perspective_x",
     OverrideProperty{channel::perspective_x, {}, keys::values::perspective_org_x, {}}},
    {"perspective_y",
     OverrideProperty{channel::perspective_y, {}, keys::values::perspective_org_y, {}}},
    {"perspective_z",
     OverrideProperty{channel::perspective_z, {}, keys::values::perspective_org_z, {}}},
    {"background.fill", OverrideProperty{channel::background, {}, keys::values::background, {}}},
    {"shape_adjustments",
     OverrideProperty{channel::shape_adjustments, {}, keys::values::adjustments, {}}},
}};

// Indexed by BoxMember's index, so the order has to match the 0 to 3 given in fixed_targets.
constexpr std::array<int, 4> box_slots{slot::x, slot::y, slot::width, slot::height};

} // namespace

LayoutPair layout_ids(const json::Value& entry) {
    // A missing or non-integer id reads as 0, so an entry without ids equals the pair 0, 0.
    // integer_layout_ids and required_layout_ids keep the two cases apart.
    auto id = [&](std::string_view key) -> std::int64_t {
        const json::Value* member = entry.find(key);
        return member != nullptr ? member->as_integer().value_or(0) : 0;
    };
    return {id(keys::layout::h_layout_id), id(keys::layout::v_layout_id)};
}

std::optional<LayoutPair> integer_layout_ids(const json::Value& entry) {
    const json::Value* h = entry.find(keys::layout::h_layout_id);
    const json::Value* v = entry.find(keys::layout::v_layout_id);
    const auto horizontal = h != nullptr ? h->as_integer() : std::nullopt;
    const auto vertical = v != nullptr ? v->as_integer() : std::nullopt;
    // One usable id is not enough; a half-filled pair is never returned.
    if (!horizontal || !vertical)
        return std::nullopt;
    return LayoutPair{*horizontal, *vertical};
}

Result<LayoutPair> required_layout_ids(const json::Value& entry) {
    // The horizontal key is tested first, so it is the one named when both are missing. Past this
    // loop, layout_ids cannot fall back to 0.
    for (std::string_view key : {keys::layout::h_layout_id, keys::layout::v_layout_id}) {
        const json::Value* id = entry.find(key);
        if (id == nullptr || !id->as_integer())
            return fail("Expected integer " + std::string(key));
    }
    return layout_ids(entry);
}

// The first match wins if two entries carry the same ids. The pointer leads into entries and lasts
// only while that array is unchanged.
const json::Value* layout_entry(const json::Value* entries, LayoutPair layout) {
    if (entries == nullptr || !entries->is_array())
        return nullptr;
    for (const json::Value& entry : entries->as_array())
        if (layout_ids(entry) == layout)
            return &entry;
    return nullptr;
}

std::optional<OverrideTarget> override_property_keys(std::string_view name) {
    // Fixed names come first, so background.fill is answered before the background group is
    // refused below.
    for (const auto& fixed : fixed_targets)
        if (fixed.name == name)
            return fixed.target;

    auto [group, property] = split_property_path(name);
    // The background overrides as a whole only ("background.fill" above).
    if (group == "background")
        return std::nullopt;
    const PropertySpec* spec = property_document_key(group, property);
    if (spec == nullptr)
        return std::nullopt;
    // The unit key is passed on only for lengths with a unit; for other kinds it is empty.
    return OverrideProperty{spec->channel_type, spec->container, spec->key,
                            spec->kind == ValueKind::UnitLength ? spec->unit_key
                                                                : std::string_view{}};
}

int override_inherit_slot(const OverrideTarget& target) {
    // One overload per kind of target: std::visit does not compile if a kind has none.
    struct SlotOf {
        int operator()(const BoxMember& box) const {
            return box_slots[static_cast<std::size_t>(box.index)];
        }
        int operator()(const PinMember&) const { return slot::pin; }
        int operator()(const OverrideProperty& property) const { return property.channel_type; }
    };
    return std::visit(SlotOf{}, target);
}

bool has_inherit_flag(const json::Value& values, int wanted) {
    const json::Value* inherit = values.find(keys::values::inherit);
    if (inherit == nullptr || !inherit->is_array())
        return false;
    // A location flag covers both translate slots: asking for translate_x matches a list holding
    // only location, but asking for location is not matched by translate_x.
    const bool translate = wanted == slot::translate_x || wanted == slot::translate_y;
    for (const json::Value& flag : inherit->as_array()) {
        auto listed = flag.as_integer();
        if (listed && (*listed == wanted || (translate && *listed == slot::location)))
            return true;
    }
    return false;
}

bool property_overridden_in_layout(const json::Value& layout_entries, OverrideScope scope,
                                   LayoutPair layout, std::string_view name) {
    auto target = override_property_keys(name);
    if (!target || !layout_entries.is_array())
        return false;
    // The base layout is never reported as overriding, even if its entry carries the flag.
    if (scope == OverrideScope::GivenLayout && layout.is_base())
        return false;
    const int wanted = override_inherit_slot(*target);
    for (const json::Value& entry : layout_entries.as_array()) {
        const LayoutPair ids = layout_ids(entry);
        // GivenLayout selects entries with exactly these ids; otherwise every non-base entry is
        // selected and the layout argument plays no part.
        const bool selected = scope == OverrideScope::GivenLayout ? ids == layout : !ids.is_base();
        if (!selected)
            continue;
        const json::Value* values = entry.find(keys::layout::values);
        if (values != nullptr && has_inherit_flag(*values, wanted))
            return true;
    }
    return false;
}

} // namespace kesmo::project

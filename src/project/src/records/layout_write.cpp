/*
 * Prepares property writes to an element that may hold separate values per layout. select collects
 * the value objects that a write in the current layout must reach, and add_inherit_slot lists a
 * slot in the inherit array of such values. The selected pointers lead into the element, so its
 * layout entries must not be added or removed while they are in use.
 */
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/layout_reach.hpp>
#include <kesmo/project/records/layout_write.hpp>

namespace kesmo::project {

Result<void> add_inherit_slot(json::Value& values, std::int64_t slot, std::string_view message) {
    json::Value& inherit = values.as_object()[keys::values::inherit];
    if (inherit.is_null())
        inherit = json::Array{};
    if (!inherit.is_array())
        return fail(std::string(message));
    // A slot that is already listed is left alone, so repeated calls do not grow the array.
    for (const json::Value& listed : inherit.as_array())
        if (listed.as_integer() == slot)
            return {};
    inherit.as_array().push_back(json::Value::integer(slot));
    return {};
}

namespace layout_write_detail {

Result<std::vector<Target>> select(json::Value& element, LayoutPair current, int slot) {
    json::Value* entries = element.find(keys::element::resp_props);
    // Without a layout list, the value passed in is itself the only target.
    if (entries == nullptr || !entries->is_array())
        return std::vector<Target>{{&element, LayoutPair{}, false}};

    // Checked before any member is created, so a missing layout fails with the element unchanged.
    bool found = false;
    for (const json::Value& entry : entries->as_array())
        found = found || (entry.is_object() && layout_ids(entry) == current);
    if (!found)
        return fail(std::string(missing_layout_message));

    std::vector<Target> targets;
    const LayoutReach reach = LayoutReach::from_current(current);
    for (json::Value& entry : entries->as_array()) {
        if (!entry.is_object())
            continue;
        const LayoutPair layout = layout_ids(entry);
        const bool is_current = layout == current;
        const json::Value* stored = entry.find(keys::layout::values);
        // Another layout that flags the slot keeps its own value and is skipped; the current
        // layout is a target either way.
        const bool keeps_slot = stored != nullptr && has_inherit_flag(*stored, slot);
        if (!reach.reaches(layout) || (!is_current && keeps_slot))
            continue;
        json::Value& values = entry.as_object()[keys::layout::values];
        if (values.is_null())
            values = json::Object{};
        if (!values.is_object())
            continue;
        // The last field is true only for a current, non-base layout whose inherit list lacks the
        // slot.
        targets.push_back({&values, layout, is_current && !current.is_base() && !keeps_slot});
    }
    return targets;
}

} // namespace layout_write_detail

} // namespace kesmo::project

/*
 * Takes entries that carry a unit but no value out of a property change and returns them as unit
 * changes, leaving ordinary entries in place. Entries are removed from `change` before their name
 * and unit are checked, so after an error it may already have lost some.
 */
#include <kesmo/project/properties/unit_changes.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/value_checks.hpp>

namespace kesmo::project {

bool is_unit_only_value(const json::Value& value) {
    return value.is_object() && value.as_object().contains("unit") &&
           !value.as_object().contains("value");
}

Result<std::vector<UnitChange>> take_unit_changes(json::Value& change, std::int64_t type_code) {
    struct Group {
        std::string_view name;
        std::optional<ElementType> only; // the one element type that takes it
    };
    // Groups are handled in this order, so the first failing one decides the error. `clip` names
    // no element type and skips that check.
    constexpr Group groups[] = {
        {"corner", ElementType::Div}, {"clip", std::nullopt}, {"crop", ElementType::Image}};

    std::vector<UnitChange> taken;
    for (const Group& group : groups) {
        json::Value* members = change.find(group.name);
        if (members == nullptr || !members->is_object())
            continue;
        // 1. The element check, whether or not the group holds unit-only entries.
        if (group.only)
            KESMO_TRY(ensure_element_takes(type_code == static_cast<std::int64_t>(*group.only),
                                           group.name));
        // 2. The unit-only entries, in name order.
        std::vector<std::string> names;
        // Names are collected first because erasing members while walking the same object would
        // upset the loop.
        for (const auto& [name, value] : members->as_object())
            if (is_unit_only_value(value))
                names.push_back(name);
        // 3. Each leaves the change and becomes a unit change.
        for (const std::string& name : names) {
            // Copied, since the erase below destroys the member that `find` points to and the unit
            // is still read later.
            const json::Value entry = *members->find(name);
            members->as_object().erase(name);
            const PropertySpec* spec = property_document_key(group.name, name);
            if (spec == nullptr || spec->kind != ValueKind::UnitLength)
                return fail("Unknown property " + std::string(group.name) + "." + name);
            const auto unit = KESMO_TRY(expect_one_of(*entry.find("unit"), length_unit_labels));
            taken.push_back({spec->container, spec->key, spec->unit_key, spec->channel_type,
                             static_cast<LengthUnit>(unit)});
        }
        // 4. A group left empty goes.
        if (members->as_object().empty())
            change.as_object().erase(group.name);
    }
    return taken;
}

} // namespace kesmo::project

/*
 * Reads the stored breakpoint record, tolerating missing members for the mode and the current ids
 * but refusing a malformed list.
 */
#include <kesmo/project/layouts/breakpoints.hpp>

namespace kesmo::project {

bool is_responsive_mode(const json::Value* layout_breakpoints) {
    const json::Value* mode =
        layout_breakpoints ? layout_breakpoints->find("responsiveMode") : nullptr;
    return mode && mode->is_true();
}

LayoutPair read_layout_ids(const json::Value& layout_breakpoints) {
    auto id_of = [&](std::string_view key) -> std::int64_t {
        const json::Value* member = layout_breakpoints.find(key);
        // A missing or non-integer id reads as 0, the same as no breakpoint on that axis.
        return member ? member->as_integer().value_or(0) : 0;
    };
    return LayoutPair{id_of("hCurrentId"), id_of("vCurrentId")};
}

// One malformed pair fails the whole list, while a missing or null list is simply empty. Pairs
// keep their stored order and values; ranges and duplicates are left to the callers.
Result<std::vector<Breakpoint>> read_breakpoint_list(const json::Value* list) {
    std::vector<Breakpoint> breakpoints;
    if (!list || list->is_null())
        return breakpoints;
    if (!list->is_array())
        return fail("Invalid breakpoint list");
    breakpoints.reserve(list->as_array().size());
    for (const json::Value& pair : list->as_array()) {
        if (!pair.is_array() || pair.as_array().size() != 2)
            return fail("Invalid breakpoint list");
        auto id = pair.as_array()[0].as_integer();
        auto value = pair.as_array()[1].as_integer();
        if (!id || !value)
            return fail("Invalid breakpoint list");
        breakpoints.push_back(Breakpoint{*id, *value});
    }
    return breakpoints;
}

} // namespace kesmo::project

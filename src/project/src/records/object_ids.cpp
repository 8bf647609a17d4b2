/*
 * Picks the next free object id for a container from the highest id among its descendants and its
 * stored counter.
 */
#include <algorithm>

#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/object_ids.hpp>

namespace kesmo::project {

namespace {
constexpr std::int64_t default_next_child_id = 1000;
}

// Walks the element and its descendants, carrying the largest id so far; a missing or non-integer
// id counts as 0.
std::int64_t max_element_id(const json::Value& element, std::int64_t running) {
    if (const json::Value* id = element.find(keys::element::id))
        running = std::max(running, id->as_integer().value_or(0));
    if (const json::Value* children = element.find(keys::element::children);
        children != nullptr && children->is_array())
        for (const json::Value& child : children->as_array())
            running = max_element_id(child, running);
    return running;
}

Result<std::int64_t> next_object_id(const json::Value& container) {
    std::int64_t highest = 0;
    if (const json::Value* children = container.find(keys::element::children);
        children != nullptr && children->is_array())
        for (const json::Value& child : children->as_array())
            highest = max_element_id(child, highest);
    std::int64_t counter = default_next_child_id;
    if (const json::Value* next = container.find("nextChildId"))
        counter = next->as_integer().value_or(default_next_child_id);
    // Checked before adding one, so the sum cannot overflow; a counter past
    // the limit fails as well as a full tree.
    if (highest >= highest_object_id)
        return fail("No available object IDs");
    // The larger one wins: a highest id of 5 with no counter gives 1000, while 1200 with a counter
    // of 1000 gives 1201. The counter is not advanced here, so a second call on an unchanged
    // container gives the same id.
    const std::int64_t id = std::max(highest + 1, counter);
    if (id > highest_object_id)
        return fail("No available object IDs");
    return id;
}

} // namespace kesmo::project

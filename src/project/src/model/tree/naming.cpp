/*
 * Gives elements names that are unique within their layer. unique_element_name gathers the ids of
 * an element and its descendants and passes them one by one to name_element, which keeps a free
 * name or appends a number. Unnamed elements take their stem from a process-wide localized table
 * guarded by a shared mutex, or else from the default name of their type.
 */
#include <mutex>
#include <shared_mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/model/tree/naming.hpp>
#include <kesmo/project/records/element_record.hpp>

namespace kesmo::project {

namespace {

struct LocalizedTable {
    std::shared_mutex mutex;
    LocalizedElementNames names;
};

// A function-local static is created on first use, and the language makes that step thread-safe.
LocalizedTable& localized_table() {
    static LocalizedTable table;
    return table;
}

std::string stem_of(const json::Value& element) {
    const json::Value* type = element.find("type");
    std::int64_t code = type ? type->as_integer().value_or(-1) : -1;
    if (auto localized = localized_element_stem(code))
        return *localized;
    return std::string(default_element_stem(code));
}

// Gives one element the first free name of its stem.
void name_element(json::Value& root, std::int64_t id, std::span<const std::string> reserved) {
    json::Value* element = find_layer_element(root, id);
    if (!element)
        return;

    // Every name but the element's own, taken afresh so earlier rounds count.
    std::vector<std::pair<std::int64_t, std::string>> layer = walk_element_names(root);
    // The set holds views into `reserved`, `layer` and the root's name, so none of these may
    // change until the search below is done.
    std::unordered_set<std::string_view> taken(reserved.begin(), reserved.end());
    for (const auto& [other_id, name] : layer)
        if (other_id != id)
            taken.insert(name);
    const json::Value* root_name = root.find("name");
    taken.insert(root_name && root_name->is_string() ? std::string_view(root_name->as_string())
                                                     : std::string_view());

    const json::Value* own = element->find("name");
    bool named = own && own->is_string() && !own->as_string().empty();
    std::string stem = named ? own->as_string() : stem_of(*element);
    std::string candidate = named ? stem : stem + "_1";
    // A named element tries its own name first, then adds _1, _2 and so on, so a taken Box_1
    // becomes Box_1_1. An unnamed one has already tried _1 and goes on with _2.
    for (std::uint64_t number = named ? 0 : 1; taken.contains(candidate);)
        candidate = stem + "_" + std::to_string(++number);
    element->as_object().set("name", std::move(candidate));
}

} // namespace

std::string_view default_element_stem(std::int64_t type_code) {
    std::optional<ElementType> type = element_type_of_code(type_code);
    return type ? element_type_name(*type) : "Element";
}

void set_localized_element_names(LocalizedElementNames names) {
    LocalizedTable& table = localized_table();
    std::unique_lock lock(table.mutex);
    table.names = std::move(names);
}

std::optional<std::string> localized_element_stem(std::int64_t type_code) {
    LocalizedTable& table = localized_table();
    std::shared_lock lock(table.mutex);
    auto entry = table.names.find(type_code);
    if (entry == table.names.end())
        return std::nullopt;
    // Returns a copy, because another thread may replace the table once the lock is released.
    return entry->second;
}

json::Value* find_layer_element(json::Value& node, std::int64_t id) {
    json::Value* children = node.find("children");
    if (!children || !children->is_array())
        return nullptr;
    // All direct children are checked before any descent, so for a repeated id a direct child wins
    // over a deeper element.
    for (json::Value& child : children->as_array())
        if (integer_id(child) == id)
            return &child;
    for (json::Value& child : children->as_array())
        if (json::Value* found = find_layer_element(child, id))
            return found;
    return nullptr;
}

void unique_element_name(json::Value& layer_root, std::int64_t element_id,
                         std::span<const std::string> reserved) {
    // The ids are collected before any renaming, parent first, and name_element looks each one up
    // again. An unknown element_id changes nothing.
    std::vector<std::int64_t> work{element_id};
    if (json::Value* element = find_layer_element(layer_root, element_id))
        for (const auto& [id, name] : walk_element_names(*element))
            work.push_back(id);
    for (std::int64_t id : work)
        name_element(layer_root, id, reserved);
}

} // namespace kesmo::project

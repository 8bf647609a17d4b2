/*
 * Shows, hides, locks or unlocks elements of a scene in one manifest edit and reports an undo name
 * with the selection that survives. After the flag name is checked, change_flags keeps a fixed
 * order: snapshot the selection, collect the entries, decide the wanted value, write, then compare
 * the selection with its snapshot. Writes go down to descendants, and a showing or unlocking write
 * also goes up to the ancestors and the layer root.
 */
#include <algorithm>
#include <array>

#include <kesmo/project/elements/element_flags.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>

namespace kesmo::project {

namespace {

constexpr std::string_view visible_flag = "isVisible";
constexpr std::string_view locked_flag = "isLocked";

// The value a flag takes when it is cleared for the user: shown, unlocked.
bool permissive_value(std::string_view flag) {
    // True for isVisible and false for isLocked, the same values element_flag assumes when the
    // member is absent.
    return flag == visible_flag;
}

void set_flag(json::Value& element, std::string_view flag, bool value) {
    if (element.is_object())
        element.as_object().set(flag, value);
}

// The value is the one read before any write, so later steps can compare against it.
struct Entry {
    ElementReference target;
    bool value = false;
};

// The layer roots of a scene: its own layer (0) and the across-scene layer (1).
using LayerRoots = std::array<json::Value*, 2>;

json::Value* root_of(const LayerRoots& roots, std::int64_t layer) {
    return layer == 0 || layer == 1 ? roots[static_cast<std::size_t>(layer)] : nullptr;
}

json::Value* find_target(const LayerRoots& roots, const ElementReference& target) {
    json::Value* root = root_of(roots, target.layer);
    return root ? find_element_by_id(*root, target.element_id) : nullptr;
}

Result<std::vector<Entry>> collect_entries(const LayerRoots& roots, std::string_view flag,
                                           FlagScope scope,
                                           std::span<const ElementReference> targets) {
    std::vector<Entry> entries;
    if (scope == FlagScope::All) {
        // Only the direct children of each root are listed, because writing an entry carries the
        // value down. A missing across-scene layer is skipped, but one child without an id fails
        // the whole change.
        for (std::int64_t layer : {0, 1}) {
            json::Value* root = roots[static_cast<std::size_t>(layer)];
            json::Value* children = root ? root->find("children") : nullptr;
            if (!children || !children->is_array())
                continue;
            for (const json::Value& child : children->as_array()) {
                auto id = integer_id(child);
                if (!id)
                    return fail("Missing element ID");
                entries.push_back(Entry{{*id, layer}, element_flag(child, flag)});
            }
        }
        return entries;
    }
    for (const ElementReference& target : targets) {
        // A target named twice must count once, since undo_name looks at the number of entries.
        bool seen = std::any_of(entries.begin(), entries.end(),
                                [&](const Entry& entry) { return entry.target == target; });
        if (seen)
            continue;
        json::Value* element = find_target(roots, target);
        if (!element)
            return fail("The element changed");
        entries.push_back(Entry{target, element_flag(*element, flag)});
    }
    return entries;
}

std::string undo_name(std::string_view flag, FlagScope scope, std::size_t entries, bool value) {
    bool visible = flag == visible_flag;
    if (scope == FlagScope::All) {
        if (visible)
            return value ? "Show All Elements" : "Hide All Elements";
        return value ? "Lock All Elements" : "Unlock All Elements";
    }
    if (visible)
        return value ? "Show Element" : "Hide Element";
    return entries == 1 && !value ? "Unlock Element" : "Lock Element";
}

Result<FlagChange> change_flags(json::Value& document, std::int64_t scene_id, std::string_view flag,
                                FlagScope scope, std::span<const ElementReference> targets,
                                std::span<const ElementReference> selection) {
    json::Value* scene = find_layer_container(document, scene_id, LayerKind::Main);
    if (!scene)
        return fail("No active scene");
    LayerRoots roots{scene, find_layer_container(document, scene_id, LayerKind::Across)};

    // The selection as it was, to tell afterwards which targets stay selectable.
    std::vector<Entry> selected;
    for (const ElementReference& target : selection)
        if (const json::Value* element = find_target(roots, target))
            selected.push_back(Entry{target, element_flag(*element, flag)});

    std::vector<Entry> entries = KESMO_TRY(collect_entries(roots, flag, scope, targets));

    bool value = false;
    // With visibility over the whole scene, one visible element among three is enough to give
    // false and hide all. The other cases give true when at least one entry is false, so a mix of
    // locked and unlocked elements becomes locked. With no entries the first case gives true and
    // the second false.
    if (scope == FlagScope::All && flag == visible_flag)
        value = std::none_of(entries.begin(), entries.end(),
                             [](const Entry& entry) { return entry.value; });
    else
        value = std::any_of(entries.begin(), entries.end(),
                            [](const Entry& entry) { return !entry.value; });

    // Locking targets toggles each on its own.
    bool each_toggles = flag == locked_flag && scope == FlagScope::Targets;
    for (const Entry& entry : entries) {
        bool wanted = each_toggles ? !entry.value : value;
        if (entry.value == wanted)
            continue;
        // An entry exists only if its layer root was found, so root_of is not null here.
        json::Value& root = *root_of(roots, entry.target.layer);
        set_flag_in_subtree(root, entry.target.element_id, flag, wanted);
        // A shown or unlocked element brings its layer along.
        if (wanted == permissive_value(flag) && element_flag(root, flag) != wanted)
            set_flag(root, flag, wanted);
    }

    FlagChange change;
    change.undo_name = undo_name(flag, scope, entries.size(), value);
    for (const Entry& before : selected) {
        const json::Value* element = find_target(roots, before.target);
        if (!element)
            continue;
        bool after = element_flag(*element, flag);
        // An element drops out if this edit hid or locked it. One that was hidden before and still
        // is has an unchanged value and stays.
        if (after == before.value || after == permissive_value(flag))
            change.remaining_selection.push_back(before.target);
    }
    return change;
}

} // namespace

bool element_flag(const json::Value& element, std::string_view flag) {
    const json::Value* member = element.find(flag);
    // A member that is not a boolean is treated like an absent one: visible, unlocked.
    if (member && member->is_bool())
        return member->as_bool();
    return flag == visible_flag;
}

// The element itself is written without a test, but a child that already has the value is skipped
// together with everything below it.
void set_flag_recursive(json::Value& element, std::string_view flag, bool value) {
    set_flag(element, flag, value);
    json::Value* children = element.find("children");
    if (!children || !children->is_array())
        return;
    for (json::Value& child : children->as_array())
        if (element_flag(child, flag) != value)
            set_flag_recursive(child, flag, value);
}

// Depth-first search that ends at the first match. The result true travels back up the recursion
// so that each ancestor on the path can be updated. root itself is not written here, which is why
// change_flags handles the layer root.
bool set_flag_in_subtree(json::Value& root, std::int64_t id, std::string_view flag, bool value) {
    json::Value* children = root.find("children");
    if (!children || !children->is_array())
        return false;
    for (json::Value& child : children->as_array()) {
        if (integer_id(child) == id) {
            set_flag_recursive(child, flag, value);
            return true;
        }
        if (set_flag_in_subtree(child, id, flag, value)) {
            // Showing or unlocking an element reaches every ancestor.
            if (value == permissive_value(flag))
                set_flag(child, flag, value);
            return true;
        }
    }
    return false;
}

Result<EditOutcome<FlagChange>>
set_element_tree_flags(const Project& project, std::int64_t scene_id, std::string_view flag,
                       FlagScope scope, std::span<const ElementReference> targets,
                       std::span<const ElementReference> selection) {
    // permissive_value and element_flag treat every name other than isVisible like isLocked, so
    // other names have to be refused here.
    if (flag != visible_flag && flag != locked_flag)
        return fail("Invalid element flag");
    return apply_manifest_edit(project, [&](json::Value& document) {
        return change_flags(document, scene_id, flag, scope, targets, selection);
    });
}

} // namespace kesmo::project

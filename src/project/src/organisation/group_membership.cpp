/*
 * Reorders selected siblings, moves elements into or out of groups, and dissolves groups. Group
 * changes resolve the selection once and then run organize_elements operations one after another
 * on a clone, so a failing step hands back no half-finished project. Each step commits to the
 * clone before the next one reads it, and comparing the manifest text before and after shows
 * whether anything changed; the clone is returned only if it did. set_display_order instead does
 * all its work in a single manifest edit.
 */
#include <algorithm>
#include <set>
#include <string>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/model/geometry/element_pixel_size.hpp>
#include <kesmo/project/model/tree/element_lookups.hpp>
#include <kesmo/project/organisation/group_membership.hpp>
#include <kesmo/project/organisation/organize_elements.hpp>
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/element_record.hpp>
#include <kesmo/project/records/selection.hpp>

namespace kesmo::project {
namespace {

// Layer 0 is main and 1 is across; another number gives null, which resolve_selected_element turns
// into an error.
const json::Value* layer_root(const json::Value& document, std::int64_t scene_id, int layer) {
    if (layer == 0)
        return find_layer_container(document, scene_id, LayerKind::Main);
    if (layer == 1)
        return find_layer_container(document, scene_id, LayerKind::Across);
    return nullptr;
}

// Expects 0 or 1, because anything else would read as across. Resolved elements meet this, since
// resolving fails for other layers.
const char* layer_text(int layer) {
    return layer == 0 ? "main" : "across";
}

// One organize_elements operation as a full edit of `project`; a changed
// result replaces it. Gives the operation's result.
Result<json::Value> organize_step(Project& project, std::string_view operation,
                                  const json::Value& arguments, std::uint32_t time) {
    auto outcome = KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) {
        const json::Value* breakpoints = document.find("layoutBreakpoints");
        const LayoutPair current = document_current_layout(breakpoints);
        return organize_elements(document, operation, arguments, time, current);
    }));
    // Multi-step edits depend on this: the next step reads its manifest from `project`, which must
    // already hold this step's result.
    commit_without_history(project, outcome);
    return std::move(outcome.result);
}

Result<void> move_element(Project& project, std::int64_t scene_id, std::uint32_t time,
                          std::int64_t element_id, int layer, std::int64_t parent_id,
                          std::optional<std::size_t> position) {
    json::Object arguments{{"scene_id", json::Value::integer(scene_id)},
                           {"element_id", json::Value::integer(element_id)},
                           {"layer", layer_text(layer)},
                           {"parent_id", json::Value::integer(parent_id)}};
    // Without a position the `index` argument is left out, and the placement is up to
    // organize_elements.
    if (position)
        arguments.set("index", json::Value::integer(static_cast<std::int64_t>(*position)));
    KESMO_TRY(organize_step(project, "move_element", json::Value(std::move(arguments)), time));
    return {};
}

// One entry that cannot be resolved fails the whole selection.
Result<std::vector<SelectedElement>> resolve_selection(const json::Value& document,
                                                       std::int64_t scene_id,
                                                       std::span<const SelectedEntry> selection) {
    std::vector<SelectedElement> resolved;
    for (const SelectedEntry& entry : selection)
        resolved.push_back(
            KESMO_TRY(resolve_selected_element(document, scene_id, entry.layer, entry.element_id)));
    return resolved;
}

enum class Order { front, back, forward, backward };

// Works out all targets from the original order, then applies the moves one at a time by id.
// Selected ids that are not in this list are ignored, which lets reorder_selected_children pass
// the same set for each list in the tree. An empty list produces no moves, so `n - 1` is not
// evaluated for it.
Result<void> reorder_list(json::Array& list, const std::set<std::int64_t>& selected, Order order) {
    struct Move {
        std::int64_t id;
        std::size_t index;
        std::size_t target;
    };
    std::vector<Move> moves;
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<std::int64_t> id = integer_id(list[i]);
        if (!id || !selected.contains(*id))
            continue;
        std::size_t target = 0;
        // The front is the end of the list and the back is its start.
        switch (order) {
        case Order::front:
            target = n - 1;
            break;
        case Order::back:
            target = 0;
            break;
        case Order::forward:
            target = std::min(i + 1, n - 1);
            break;
        case Order::backward:
            target = i == 0 ? 0 : i - 1;
            break;
        }
        // Recorded in list order, which suits front and backward: sending A and B of [A, B, C] to
        // the front gives [B, C, A], then [C, A, B]. Back and forward need the reverse: moving A
        // and B forward takes B first, [A, C, B], then A to index 1, [C, A, B]. In list order A
        // would only swap with B and the block would break up.
        moves.push_back({*id, i, target});
    }
    // Towards the back ascending, towards the front descending, so that a run
    // of selected siblings moves as a block; one already at the end goes last.
    if (order == Order::back || order == Order::forward)
        std::reverse(moves.begin(), moves.end());
    // Moving B and C of [A, B, C] forward shows why this is needed: C is already last, so B goes
    // first, giving [A, C, B], and then C moves to the end again, giving [A, B, C]. Without the
    // partition C would stay put first and B would then jump over it.
    if (order == Order::forward || order == Order::backward)
        std::stable_partition(moves.begin(), moves.end(),
                              [](const Move& m) { return m.target != m.index; });
    for (const Move& move : moves) {
        // Searched by id, because earlier moves have shifted the recorded indexes.
        const auto at = std::find_if(list.begin(), list.end(), [&](const json::Value& child) {
            return integer_id(child) == move.id;
        });
        if (at == list.end())
            return fail("Missing element");
        json::Value child = std::move(*at);
        list.erase(at);
        // The size is taken after the erase, so a target of `n - 1` is now the end of the list and
        // the child is appended.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(move.target, list.size())),
                    std::move(child));
    }
    return {};
}

// Handles this list before going down, so selected elements at any depth move among their own
// siblings and keep their parent.
Result<void> reorder_selected_children(json::Value& node, const std::set<std::int64_t>& selected,
                                       Order order) {
    json::Value* children = node.find("children");
    if (children == nullptr || !children->is_array())
        return {};
    KESMO_TRY(reorder_list(children->as_array(), selected, order));
    for (json::Value& child : children->as_array())
        KESMO_TRY(reorder_selected_children(child, selected, order));
    return {};
}

} // namespace

Result<SelectedElement> resolve_selected_element(const json::Value& document, std::int64_t scene_id,
                                                 int layer, std::int64_t element_id) {
    const json::Value* root = layer_root(document, scene_id, layer);
    if (root == nullptr)
        return fail("Missing scene layer");
    const ElementPath at = KESMO_TRY(locate_element(*root, element_id));
    // `parent_id` stays 0 for an element directly under the layer root, and the callers test for 0
    // to mean top level. A parent that has no integer id gives -1 instead.
    SelectedElement element{element_id, layer, 0, at.index, false};
    if (!at.parent_path.empty())
        element.parent_id = integer_id(*root->at_pointer(at.parent_path)).value_or(-1);
    const json::Value* type = root->at_pointer(at.path)->find("type");
    element.is_group =
        type != nullptr && type->as_integer() == static_cast<std::int64_t>(ElementType::Group);
    return element;
}

Result<EditOutcome<NoResult>> set_display_order(const Project& project, std::int64_t scene_id,
                                                std::span<const SelectedEntry> selection,
                                                std::string_view order_name) {
    Order order{};
    if (order_name == "front")
        order = Order::front;
    else if (order_name == "back")
        order = Order::back;
    else if (order_name == "forward")
        order = Order::forward;
    else if (order_name == "backward")
        order = Order::backward;
    else
        return fail("Invalid display order");
    return apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        json::Value* scene = KESMO_TRY(require_scene(document, scene_id));
        // Each layer is reordered on its own, with only the ids selected in it. The across layer
        // is required only if the selection has an entry for it.
        for (const int layer : {0, 1}) {
            std::set<std::int64_t> ids;
            for (const SelectedEntry& entry : selection)
                if (entry.layer == layer)
                    ids.insert(entry.element_id);
            if (ids.empty())
                continue;
            json::Value* root = layer == 0 ? scene : document.at_pointer("/acrossScenes/0");
            if (root == nullptr)
                return fail("Missing across layer");
            // All ids are located before the first move, because the reordering passes over ids it
            // does not find and a missing element would go unnoticed.
            for (const std::int64_t id : ids)
                KESMO_TRY(locate_element(*root, id));
            KESMO_TRY(reorder_selected_children(*root, ids, order));
        }
        return {};
    });
}

// With `add`, selected elements move into a selected group; otherwise selected children move out,
// next to their parent. `resolved` describes the state before the first step, so each later step
// must allow for elements that have shifted since. On success, `changed` in the result stays unset
// if no step altered the manifest.
Result<MembershipChange> change_group_membership(const Project& project, std::int64_t scene_id,
                                                 std::uint32_t time,
                                                 std::span<const SelectedEntry> selection,
                                                 bool add) {
    Project copy = clone_project(project);
    const std::vector<SelectedElement> resolved =
        KESMO_TRY(resolve_selection(KESMO_TRY(read_manifest_document(copy)), scene_id, selection));
    bool changed = false;
    // Catches steps that succeed without altering anything, which must not count as a change. Once
    // set, the flag stays set, and the short circuit spares later steps the second write.
    auto changed_by = [&](auto&& step) -> Result<void> {
        const std::string before = KESMO_TRY(write_manifest_text(copy));
        KESMO_TRY(step());
        changed = changed || KESMO_TRY(write_manifest_text(copy)) != before;
        return {};
    };
    MembershipChange result;
    if (add) {
        // In a selection that spans both layers, parents are not compared: each other selected
        // element counts as a member of the group, wherever it sits.
        const bool mixed = std::any_of(resolved.begin(), resolved.end(), [&](const auto& e) {
            return e.layer != resolved.front().layer;
        });
        const SelectedElement* group = nullptr;
        // The first group in selection order that has another eligible element wins; further
        // selected groups become ordinary members. Elements are compared by address, which holds
        // because `group` points into `resolved` and that list does not change.
        for (const SelectedElement& candidate : resolved) {
            if (!candidate.is_group)
                continue;
            const bool has_sibling =
                std::any_of(resolved.begin(), resolved.end(), [&](const SelectedElement& other) {
                    if (&other == &candidate)
                        return false;
                    return mixed || (other.layer == candidate.layer &&
                                     other.parent_id == candidate.parent_id);
                });
            if (has_sibling) {
                group = &candidate;
                break;
            }
        }
        if (group == nullptr)
            return fail("Select a group and its siblings");
        std::vector<SelectedElement> members;
        for (const SelectedElement& other : resolved)
            if (&other != group &&
                (mixed || (other.layer == group->layer && other.parent_id == group->parent_id)))
                members.push_back(other);
        // Members are moved in layer and position order, not in the order they were selected,
        // because the counter below hands out indexes in that order.
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
            return std::tie(a.layer, a.position) < std::tie(b.layer, b.position);
        });
        std::size_t counter = 0;
        for (const SelectedElement& member : members) {
            if (member.layer == group->layer) {
                // Members that stood before the group go to the start of its children in their old
                // order, and those after it get no index. For siblings [a, b, G, c], a gets 0, b
                // gets 1 and c gets none.
                std::optional<std::size_t> position;
                if (member.position < group->position)
                    position = counter++;
                KESMO_TRY(changed_by([&] {
                    return move_element(copy, scene_id, time, member.element_id, member.layer,
                                        group->element_id, position);
                }));
                continue;
            }
            // A member from the other layer takes up to three steps: out of its parent to the top
            // level of its own layer, over to the group's layer, and then into the group.
            if (member.parent_id != 0)
                KESMO_TRY(changed_by([&] {
                    return move_element(copy, scene_id, time, member.element_id, member.layer, 0,
                                        std::nullopt);
                }));
            const json::Value arguments =
                json::Object{{"scene_id", json::Value::integer(scene_id)},
                             {"element_ids", json::Array{json::Value::integer(member.element_id)}},
                             {"to_layer", group->layer == 0 ? "main" : "across"}};
            const std::string before = KESMO_TRY(write_manifest_text(copy));
            const json::Value moved =
                KESMO_TRY(organize_step(copy, "move_elements_to_layer", arguments, time));
            // Unlike in changed_by, an unchanged manifest is an error here, because the last step
            // needs the element to be in the group's layer.
            if (KESMO_TRY(write_manifest_text(copy)) == before)
                return fail("Could not change scene layer");
            changed = true;
            const json::Value* elements = moved.find("elements");
            const json::Value* first =
                elements && elements->is_array() && !elements->as_array().empty()
                    ? elements->as_array().front().find("element_id")
                    : nullptr;
            // The last step uses the id reported by the layer move, not `member.element_id`, which
            // named the element in its former layer.
            const std::optional<std::int64_t> new_id = first ? first->as_integer() : std::nullopt;
            if (!new_id)
                return fail("Missing moved element");
            KESMO_TRY(changed_by([&] {
                return move_element(copy, scene_id, time, *new_id, group->layer, group->element_id,
                                    std::nullopt);
            }));
        }
        // Only the group stays selected, since its members are now inside it.
        result.selection = {{group->element_id, group->layer}};
    } else {
        std::vector<SelectedElement> members;
        // Elements already at the top level have no group to leave. They are not moved, but they
        // can still appear in the resulting selection.
        for (const SelectedElement& entry : resolved)
            if (entry.parent_id != 0)
                members.push_back(entry);
        if (members.empty())
            return fail("Select children of a group");
        // `position` is swapped between the two tuples, which sorts it descending within one
        // parent. Each member is inserted right behind the parent, so the last must go first:
        // children x and y of G give [G, y], then [G, x, y].
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
            return std::tuple(a.layer, a.parent_id, b.position) <
                   std::tuple(b.layer, b.parent_id, a.position);
        });
        for (const SelectedElement& member : members) {
            // Resolved afresh from the clone for each member, because earlier moves may have
            // shifted the parent or moved it elsewhere.
            const SelectedElement parent = KESMO_TRY(resolve_selected_element(
                KESMO_TRY(read_manifest_document(copy)), scene_id, member.layer, member.parent_id));
            // Goes up exactly one level, to the parent's own parent, in the slot right behind the
            // parent.
            KESMO_TRY(changed_by([&] {
                return move_element(copy, scene_id, time, member.element_id, member.layer,
                                    parent.parent_id, parent.position + 1);
            }));
        }
        for (const SelectedElement& entry : resolved) {
            // Uses the parents from before the moves: if G and its child x were both selected,
            // only x stays selected.
            const bool parent_of_selected =
                std::any_of(resolved.begin(), resolved.end(), [&](const SelectedElement& other) {
                    return other.layer == entry.layer && other.parent_id == entry.element_id;
                });
            if (!parent_of_selected)
                result.selection.push_back({entry.element_id, entry.layer});
        }
    }
    if (changed)
        result.changed = std::move(copy);
    return result;
}

// Runs one ungroup step per layer, covering all selected groups of that layer. A selection without
// groups is no error: no step runs, `changed` stays unset, and the selection comes back sorted and
// without repeats.
Result<MembershipChange> ungroup_elements(const Project& project, std::int64_t scene_id,
                                          std::uint32_t time,
                                          std::span<const SelectedEntry> selection) {
    const std::vector<SelectedElement> resolved = KESMO_TRY(
        resolve_selection(KESMO_TRY(read_manifest_document(project)), scene_id, selection));
    Project current = clone_project(project);
    bool changed = false;
    std::vector<SelectedEntry> next;
    for (const int layer : {0, 1}) {
        json::Array groups;
        for (const SelectedElement& entry : resolved)
            if (entry.layer == layer && entry.is_group)
                groups.push_back(json::Value::integer(entry.element_id));
        if (groups.empty())
            continue;
        const json::Value arguments = json::Object{{"scene_id", json::Value::integer(scene_id)},
                                                   {"element_ids", std::move(groups)},
                                                   {"layer", layer_text(layer)}};
        const std::string before = KESMO_TRY(write_manifest_text(current));
        const json::Value result =
            KESMO_TRY(organize_step(current, "ungroup_elements", arguments, time));
        changed = changed || KESMO_TRY(write_manifest_text(current)) != before;
        // The elements the operation reports take the place of the groups in the new selection;
        // entries without an integer id are skipped.
        if (const json::Value* elements = result.find("elements"); elements && elements->is_array())
            for (const json::Value& element : elements->as_array())
                if (const json::Value* id = element.find("element_id"); id && id->as_integer())
                    next.push_back({*id->as_integer(), layer});
    }
    // Selected elements that are not groups stay selected, under the ids they had at the start.
    for (const SelectedElement& entry : resolved)
        if (!entry.is_group)
            next.push_back({entry.element_id, entry.layer});
    // Sorting comes first because unique drops only neighbouring repeats. An element can be listed
    // twice when it was selected itself and is also reported by the ungroup step.
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    MembershipChange out;
    out.selection = std::move(next);
    if (changed)
        out.changed = std::move(current);
    return out;
}

} // namespace kesmo::project

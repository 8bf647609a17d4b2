// The edit driver and the history read again only the scenes an edit or a
// step changed, keeping the rest of the index with its spans moved. Two
// copies of a project take the same random operations, one on that road and
// one with every reparse made whole: after each step the two must agree in
// every byte, index record and span, and refuse alike.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/behaviours/behaviour_operation.hpp>
#include <kesmo/project/document/indexed_reads.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/keyframes/keyframe_operation.hpp>
#include <kesmo/project/layouts/layout_operation.hpp>
#include <kesmo/project/organisation/organize_elements.hpp>
#include <kesmo/project/properties/element_update.hpp>
#include <kesmo/project/scenes/scene_deletion.hpp>
#include <kesmo/project/scenes/scene_names.hpp>
#include <kesmo/project/scenes/scene_operation.hpp>

#include "../project_index_text.hpp"
#include "../project_test_support.hpp"
#include "../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;
using testing::parse;
using testing::text_of;

// Every reparse whole while it lives; the switch is process-wide, so the
// two copies run one after the other.
class WholeReparse {
public:
    // The switch is a plain on and off, with no count and no memory of its former value. Guards
    // must not nest: the inner one's end would switch whole reparsing off while the outer one
    // still lives.
    WholeReparse() { detail::reparse_whole_manifests(true); }
    ~WholeReparse() { detail::reparse_whole_manifests(false); }
    // A copy would switch whole reparsing off at its own end, with the first guard still in scope.
    WholeReparse(const WholeReparse&) = delete;
    WholeReparse& operator=(const WholeReparse&) = delete;
};

// ---------------------------------------------------------------------------
// Field by field

void expect_same_history(const std::vector<HistoryEntry>& a, const std::vector<HistoryEntry>& b) {
    // The sizes are asserted first because the loop indexes both lists by the length of `a`. An
    // ASSERT returns from this helper only, so the caller runs on and has to ask the test for
    // failures itself.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("history entry " + std::to_string(i));
        EXPECT_EQ(a[i].label, b[i].label);
        EXPECT_EQ(a[i].whole, b[i].whole);
        EXPECT_TRUE(a[i].splices == b[i].splices);
        // An entry may have no base. Whether it has one must agree, and the views are read only
        // when both sides hold one, so a mismatch is reported here without reading an empty
        // optional.
        EXPECT_EQ(a[i].base.has_value(), b[i].base.has_value());
        if (a[i].base && b[i].base) {
            EXPECT_EQ(a[i].base->view(), b[i].base->view());
        }
    }
}

// `road` took the incremental reparse, `whole` the whole parse: the same
// text, the same index (the kept document spans as the reads that start at
// them see them) and the same history.
void expect_same_project(const Project& road, const Project& whole) {
    // The texts come first and stop the comparison when they differ. Index spans are places in the
    // text, so after a text mismatch they would only add noise to the failure.
    ASSERT_EQ(manifest_text(road), manifest_text(whole));
    ASSERT_EQ(road.text.view(), whole.text.view());
    EXPECT_EQ(testing::index_text(road), testing::index_text(whole));
    expect_same_history(road.undo_list, whole.undo_list);
    expect_same_history(road.redo_list, whole.redo_list);
}

// ---------------------------------------------------------------------------
// Operations

// Runs one operation on a project and commits a change under one undo step;
// a refusal gives its message.
using Step = std::function<Result<void>(Project&)>;

// The shared end of most steps. A refused outcome passes its error on and commits nothing; a good
// one becomes one undo entry under `label`. The outcome is already computed when this is called,
// so the edit has run before anything is committed.
template <class R>
Result<void> commit(Project& project, Result<EditOutcome<R>> outcome, std::string label) {
    if (!outcome)
        return fail(outcome.error());
    commit_undoable(project, *outcome, undo_record({}, std::move(label)));
    return {};
}

// What the operations pick their targets from: the road copy's index (the
// two copies are checked equal before each pick).
struct Target {
    // With no scenes in the project these defaults go into the operation as they stand. That is
    // still a useful step, since both copies must then give the same answer.
    std::int64_t scene_id = 0;
    std::int64_t timeline_id = 1;
    std::int64_t element_id = 0;
    // Drawn apart from `element_id`, so the two can be the same element, and are when the scene
    // has just one.
    std::int64_t other_id = 0; // a second element of the scene
    std::vector<std::int64_t> top_level;
    std::vector<std::int64_t> groups;
};

// Walks the pane tree depth first and puts a group ahead of the groups inside it. The children of
// every entry are searched, whatever the entry's own type.
void collect_groups(const std::vector<PaneEntry>& entries, std::vector<std::int64_t>& groups) {
    for (const PaneEntry& entry : entries) {
        if (entry.type == 6)
            groups.push_back(entry.id);
        collect_groups(entry.children, groups);
    }
}

// The one source of chance in a run. A seed fixes the generator's output, so a failing run can be
// repeated from the seed in its trace. The standard leaves the distribution's method open, so
// another standard library may turn the same seed into other operations.
class Picker {
public:
    explicit Picker(unsigned seed) : m_random(seed) {}

    // Gives 0 to n - 1. `n` must be at least 1, because the distribution needs a lower bound that
    // is not above the upper one.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    // One of w0 to w999. The words hold no quotes or backslashes, so they can be pasted into JSON
    // text unescaped, and they repeat now and then, which also tries names already in use.
    std::string word() { return "w" + std::to_string(pick(1000)); }

    // The keys the run asked to add, as key addresses, for the moves.
    std::vector<std::string> added_keys;

    Target target(const ProjectState& project) {
        Target target;
        if (project.scenes.empty())
            return target;
        // The first, the last or one between.
        const int count = static_cast<int>(project.scenes.size());
        // Favours the two ends, where there is no scene before or no scene after. Each of the
        // three ways has a chance of one third: with three scenes the first and the last come up 4
        // times in 9 each, the middle one once in 9.
        const int at = pick(3) == 0 ? 0 : (pick(2) == 0 ? count - 1 : pick(count));
        const SceneEntry& scene = project.scenes[static_cast<std::size_t>(at)];
        target.scene_id = scene.id;
        target.timeline_id = scene.current_timeline;
        std::vector<std::int64_t> ids;
        for (const auto& [id, name] : scene.element_name_map)
            ids.push_back(id);
        // Both ids are 0 when the scene names no elements; the operations are still run with them.
        target.element_id = one_of(ids, 0);
        target.other_id = one_of(ids, 0);
        for (const PaneEntry& entry : scene.pane_entries)
            target.top_level.push_back(entry.id);
        collect_groups(scene.pane_entries, target.groups);
        return target;
    }

    // One of `ids`, or `otherwise` when there is none.
    std::int64_t one_of(const std::vector<std::int64_t>& ids, std::int64_t otherwise) {
        // An empty list draws nothing from the generator, which keeps `pick` from being called
        // with 0.
        return ids.empty() ? otherwise
                           : ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
    }

private:
    std::mt19937 m_random;
};

std::string n(std::int64_t value) {
    return std::to_string(value);
}

// Three JSON members without braces around them, so that a caller can open the object, add members
// of its own and close it.
std::string address(const Target& t) {
    return R"("scene_id":)" + n(t.scene_id) + R"(,"timeline_id":)" + n(t.timeline_id) +
           R"(,"element_id":)" + n(t.element_id);
}

// The arguments are parsed once, when the step is made, and kept in the step. Both copies
// therefore run on the very same values. The operation's name serves as the undo label too.
Step behaviour(std::string name, std::string arguments) {
    return [name = std::move(name), arguments = parse(arguments)](Project& project) {
        return commit(project, behavior_operation(project, &project, name, arguments), name);
    };
}

// The operation is held by value and only read, so running the step on the first copy cannot alter
// what the second one gets.
Step scene_step(std::int64_t scene_id, SceneOperation operation) {
    return [scene_id, operation = std::move(operation)](Project& project) {
        return commit(project, scene_operation(project, scene_id, operation), "Scene");
    };
}

Step layout_step(std::string name, std::string arguments) {
    return [name = std::move(name), arguments = parse(arguments)](Project& project) {
        // The edit function holds the step's name, arguments and project by reference, which is
        // enough because it is used while this call runs. If it refuses, `commit` hands the error
        // on and the history stays as it was.
        return commit(project,
                      apply_manifest_edit(project,
                                          [&](json::Value& document) {
                                              return apply_layout_operation(name, arguments,
                                                                            project, document);
                                          }),
                      name);
    };
}

Step organise_step(std::string name, std::string arguments) {
    return [name = std::move(name), arguments = parse(arguments)](Project& project) {
        // Read when the step runs and not when it is made, so each copy goes by its own current
        // layouts. If the two had drifted apart there, the results would show it.
        const LayoutPair layout{project.hCurrentId, project.vCurrentId};
        return commit(project,
                      apply_manifest_edit(project,
                                          [&](json::Value& document) {
                                              return organize_elements(document, name, arguments, 0,
                                                                       layout);
                                          }),
                      std::string(organize_undo_name(name, arguments)));
    };
}

// Applies the keyframe operation straight to the manifest document, where `behaviour` goes through
// `behavior_operation`. The keyframe rows use both ways.
Step keyframe_step(std::string name, std::string arguments) {
    return [name = std::move(name), arguments = parse(arguments)](Project& project) {
        return commit(project,
                      apply_manifest_edit(project,
                                          [&](json::Value& document) {
                                              return keyframe_operation(document, name, arguments,
                                                                        0);
                                          }),
                      name);
    };
}

// An edit of the indexes in place, as the drag and rename edits make them.
template <class Change>
Step in_place(std::string label, Change change) {
    // There is no outcome to test, so such a step cannot refuse. `change` is run once for each
    // copy and must do the same both times, which is why the callers give it fixed values drawn
    // beforehand.
    return [label = std::move(label), change](Project& project) -> Result<void> {
        commit_undoable(project, undo_record({}, label), change);
        return {};
    };
}

// An opacity key the index holds, or a random key of a random element (the
// object unclosed, for the caller's members).
std::string key_address(Picker& p, const ProjectState& project) {
    // Half the time, once there are any, an address from an earlier add is used again. It was
    // noted whether or not the add went through, and the key may since have been moved, removed or
    // undone, so a miss is expected and must be a miss on both copies.
    if (!p.added_keys.empty() && p.pick(2) == 0)
        return p
            .added_keys[static_cast<std::size_t>(p.pick(static_cast<int>(p.added_keys.size())))];
    // The random address is drawn first and stands unless an indexed key replaces it below.
    Target t = p.target(project);
    std::string property = p.pick(2) == 0 ? "opacity" : "left";
    // Times from 0 to 1000 in steps of 100, the same grid the added keys use. On so coarse a grid
    // a random address has a fair chance of meeting a real key.
    std::uint32_t time = static_cast<std::uint32_t>(100 * p.pick(11));
    // When the index holds opacity keys, two draws in three take one of them, so that moves and
    // removals do not spend most of their tries on keys that do not exist.
    if (!project.opacity_keys.empty() && p.pick(3) != 0) {
        const OpacityKey& key = project.opacity_keys[static_cast<std::size_t>(
            p.pick(static_cast<int>(project.opacity_keys.size())))];
        const SceneEntry* scene = find_scene_entry(project, key.scene_id);
        t.scene_id = key.scene_id;
        // The key's record gives the scene and the element; the timeline is taken from the scene's
        // entry, with 1 standing in when the scene is not found.
        t.timeline_id = scene ? scene->current_timeline : 1;
        t.element_id = key.element_id;
        property = "opacity";
        time = key.time;
    }
    return "{" + address(t) + R"(,"property":")" + property + R"(","time_ms":)" + n(time);
}

// `make` runs once, on the road copy, and draws all the chances; the step it returns then runs on
// both copies. A step must hold what it drew by value, because the road copy has already changed
// when the whole copy's turn comes. An empty step means the project has nothing for this row to
// act on.
struct Operation {
    std::string name;
    std::function<Step(Picker&, const ProjectState&)> make;
};

std::vector<Operation> operations() {
    // Eleven values, 0 to 1000 in hundreds, so that keys and labels often land on a time already
    // taken.
    auto times = [](Picker& p) { return n(100 * p.pick(11)); };
    return {
        {"element property",
         [](Picker& p, const ProjectState& project) -> Step {
             Target t = p.target(project);
             // An element of the across-scene layer now and then (outside
             // the scenes).
             const bool across = project.across_scene &&
                                 !project.across_scene->element_name_map.empty() && p.pick(4) == 0;
             // The scene id stays that of the drawn scene; the flag passed to the update is what
             // marks the element as one of the layer.
             if (across)
                 t.element_id = project.across_scene->element_name_map.begin()->first;
             // All three texts are built before one is chosen, so the row draws the same count of
             // numbers whichever change it makes. Opacity runs from 0.0 to 0.9 and rotation from 0
             // to 359.
             const std::vector<std::string> changes{
                 R"({"opacity":0.)" + n(p.pick(10)) + "}",
                 R"({"name":")" + p.word() + R"("})",
                 R"({"rotation":)" + n(p.pick(360)) + "}",
             };
             ElementUpdate update{t.scene_id,
                                  across,
                                  t.element_id,
                                  t.timeline_id,
                                  static_cast<std::uint32_t>(100 * p.pick(5)),
                                  parse(changes[static_cast<std::size_t>(p.pick(3))])};
             return [update](Project& project) {
                 return commit(project, update_element_properties(project, update), "Update");
             };
         }},
        {"typing",
         [](Picker& p, const ProjectState& project) -> Step {
             // Steps of one merge key fold into the step before.
             const Target t = p.target(project);
             ElementUpdate update{t.scene_id,    false, t.element_id,
                                  t.timeline_id, 0,     parse(R"({"name":")" + p.word() + R"("})")};
             return [update](Project& project) -> Result<void> {
                 auto outcome = update_element_properties(project, update);
                 if (!outcome)
                     return fail(outcome.error());
                 // The record is built here because `commit` has no place for a merge key. Every
                 // typing step carries the same key, even when the next one names another element.
                 UndoRecord record = undo_record({}, "Typing");
                 record.merge_key = "typing";
                 commit_undoable(project, *outcome, std::move(record));
                 return {};
             };
         }},
        {"edit without history",
         [](Picker& p, const ProjectState& project) -> Step {
             const Target t = p.target(project);
             const bool expanded = p.pick(2) == 0;
             return [id = t.scene_id, expanded](Project& project) -> Result<void> {
                 // An id that matches no scene leaves the document as it was and still succeeds,
                 // so this row also covers an edit that changes nothing.
                 auto outcome =
                     apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
                         for (json::Value& scene : document.find("scenes")->as_array())
                             if (scene.find("id") && scene.find("id")->as_integer() == id)
                                 scene.as_object().set("expanded_elementpane", expanded);
                         return {};
                     });
                 if (!outcome)
                     return fail(outcome.error());
                 // The one row that leaves the undo list out. Undo and redo steps drawn later then
                 // run on a project that also holds a change made outside them.
                 commit_without_history(project, *outcome);
                 return {};
             };
         }},
        {"add keyframe",
         [times](Picker& p, const ProjectState& project) {
             const Target t = p.target(project);
             const std::string property = p.pick(2) == 0 ? "opacity" : "left";
             const std::string value =
                 property == "opacity" ? "0." + n(p.pick(10)) : n(p.pick(400));
             // Left without its closing brace: the add appends the value to it, and a later move
             // or removal appends its own ending.
             const std::string key =
                 "{" + address(t) + R"(,"property":")" + property + R"(","time_ms":)" + times(p);
             // Noted while the step is being made, before it is known whether the add will
             // succeed.
             p.added_keys.push_back(key);
             return behaviour("add_keyframe", key + R"(,"value":)" + value + "}");
         }},
        {"move keyframe",
         [times](Picker& p, const ProjectState& project) {
             // The new time may equal the old one or that of another key, since both come from the
             // same grid.
             const std::string to = times(p);
             return keyframe_step(p.pick(2) == 0 ? "drag_keyframe" : "update_keyframe",
                                  key_address(p, project) + R"(,"changes":{"time_ms":)" + to +
                                      "}}");
         }},
        {"remove keyframe",
         [](Picker& p, const ProjectState& project) {
             // The brace closes the object `key_address` leaves open.
             return behaviour("remove_keyframe", key_address(p, project) + "}");
         }},
        {"timeline",
         [](Picker& p, const ProjectState& project) {
             const Target t = p.target(project);
             const std::string scene = R"({"scene_id":)" + n(t.scene_id);
             // Ids 1 to 3, drawn without a look at the scene's timelines, so updates and removals
             // also ask for ones that are not there.
             const std::string timeline = R"(,"timeline_id":)" + n(1 + p.pick(3));
             switch (p.pick(3)) {
             case 0:
                 return behaviour("add_timeline", scene + "}");
             case 1:
                 // Durations run from 500 to 4000 in steps of 500, so some are shorter than the
                 // latest key time of 1000.
                 return behaviour("update_timeline", scene + timeline +
                                                         R"(,"changes":{"duration_ms":)" +
                                                         n(500 * (1 + p.pick(8))) + "}}");
             default:
                 return behaviour("remove_timeline", scene + timeline + "}");
             }
         }},
        {"timeline label",
         [times](Picker& p, const ProjectState& project) {
             const Target t = p.target(project);
             return behaviour("add_timeline_label", R"({"scene_id":)" + n(t.scene_id) +
                                                        R"(,"timeline_id":)" + n(t.timeline_id) +
                                                        R"(,"name":")" + p.word() +
                                                        R"(","time_ms":)" + times(p) + "}");
         }},
        {"effect",
         [](Picker& p, const ProjectState& project) {
             const Target t = p.target(project);
             const char* effects[] = {"Entrance/Fade", "Exit/Fade", "Emphasis/Pulse"};
             return behaviour("add_timeline_preset_animation", "{" + address(t) +
                                                                   R"(,"effect_id":")" +
                                                                   effects[p.pick(3)] + R"("})");
         }},
        {"event listener",
         [](Picker& p, const ProjectState& project) {
             const Target t = p.target(project);
             // A scene's listener, or the document's (outside the scenes).
             const std::string target =
                 p.pick(3) == 0
                     ? R"({"kind":"document"},"event":"doc_ready")"
                     : R"({"kind":"scene","scene_id":)" + n(t.scene_id) + R"(},"event":"click")";
             return behaviour("add_event_listener",
                              R"({"target":)" + target + R"(,"action":"media_mute_all"})");
         }},
        {"scene",
         [](Picker& p, const ProjectState& project) -> Step {
             const Target t = p.target(project);
             // Of the seven cases three add a scene, two delete one and two rename one. The
             // default stands for the 6 alone.
             switch (p.pick(7)) {
             case 0:
                 return scene_step(t.scene_id, scene_edit::NewScene{});
             case 5:
                 // The index is drawn from the road copy's scene count, from 0 to count - 1. It
                 // fits the whole copy as well because the two agreed after the step before.
                 return scene_step(t.scene_id,
                                   scene_edit::InsertScene{static_cast<std::uint64_t>(
                                       p.pick(static_cast<int>(project.scenes.size())))});
             case 1:
                 return scene_step(t.scene_id, scene_edit::DuplicateScene{});
             case 2:
                 return scene_step(t.scene_id, scene_edit::DeleteScene{});
             case 3:
                 return scene_step(t.scene_id, scene_edit::UpdateScene{
                                                   parse(R"({"name":")" + p.word() + R"("})")});
             case 4: {
                 // Deletes the same single scene as case 2 could, but through the function that
                 // takes a list of scenes.
                 std::vector<std::int64_t> ids{t.scene_id};
                 return [ids](Project& project) {
                     return commit(project, delete_selected_scenes(project, ids), "Delete Scene");
                 };
             }
             default: {
                 std::string name = p.word();
                 return [id = t.scene_id, name](Project& project) {
                     return commit(project, rename_scene(project, id, 0, name), "Rename Scene");
                 };
             }
             }
         }},
        {"element",
         [](Picker& p, const ProjectState& project) -> Step {
             const Target t = p.target(project);
             switch (p.pick(4)) {
             case 0:
                 return scene_step(t.scene_id, scene_edit::InsertRectangle{});
             case 1:
                 return scene_step(t.scene_id, scene_edit::InsertText{p.word()});
             case 2:
                 // In a scene without named elements the id is 0, and the deletion must end alike
                 // on both copies.
                 return scene_step(t.scene_id, scene_edit::DeleteElements{{t.element_id}});
             default:
                 return scene_step(t.scene_id, scene_edit::RenameElement{p.word(), t.element_id});
             }
         }},
        {"reparent",
         [](Picker& p, const ProjectState& project) {
             const Target t = p.target(project);
             const std::string scene = R"({"scene_id":)" + n(t.scene_id);
             switch (p.pick(3)) {
             case 0:
                 // Both ids are drawn from the same list, so one element may be named twice.
                 return organise_step("group_elements",
                                      scene + R"(,"element_ids":[)" +
                                          n(p.one_of(t.top_level, t.element_id)) + "," +
                                          n(p.one_of(t.top_level, t.other_id)) + "]}");
             case 1:
                 // In a scene without groups this asks to ungroup an ordinary element.
                 return organise_step("ungroup_elements", scene + R"(,"element_ids":[)" +
                                                              n(p.one_of(t.groups, t.element_id)) +
                                                              "]}");
             default:
                 // The parent may be the element itself or a group inside it. Nothing filters such
                 // moves out, because equal answers to them are part of the test.
                 return organise_step("move_element", scene + R"(,"element_id":)" +
                                                          n(t.element_id) + R"(,"parent_id":)" +
                                                          n(p.one_of(t.groups, t.other_id)) + "}");
             }
         }},
        {"layout",
         [](Picker& p, const ProjectState& project) {
             const Target t = p.target(project);
             switch (p.pick(3)) {
             case 0:
                 return layout_step("add_breakpoint", R"({"direction":"horizontal","value":)" +
                                                          n(300 + p.pick(900)) + "}");
             // Half the draws ask for id 0, the others for 1 to 3, whether or not a breakpoint of
             // that id has been added.
             case 1:
                 return layout_step("set_current_breakpoint",
                                    R"({"horizontal_id":)" + n(p.pick(2) == 0 ? 0 : 1 + p.pick(3)) +
                                        R"(,"vertical_id":0})");
             default:
                 return layout_step("update_scene_properties", R"({"scene_ids":[)" + n(t.scene_id) +
                                                                   R"(],"changes":{"easing":)" +
                                                                   n(p.pick(5)) + "}}");
             }
         }},
        {"move in place",
         [](Picker& p, const ProjectState& project) -> Step {
             // Returning nullptr gives an empty step, which the test loop passes over without
             // counting it.
             if (project.positions.empty())
                 return nullptr;
             // An index into the road copy's records picks the same record in the whole copy,
             // since the indexes were compared after the step before.
             const std::size_t index =
                 static_cast<std::size_t>(p.pick(static_cast<int>(project.positions.size())));
             const double x = p.pick(500);
             const double y = p.pick(500);
             return in_place("Change Position", [index, x, y](ProjectState& state) {
                 PositionRecord& record = state.positions.change()[index];
                 record.x = x;
                 record.y = y;
             });
         }},
        {"opacity in place",
         [](Picker& p, const ProjectState& project) -> Step {
             if (project.opacity_keys.empty())
                 return nullptr;
             const std::size_t index =
                 static_cast<std::size_t>(p.pick(static_cast<int>(project.opacity_keys.size())));
             // Tenths from 0.0 to 1.0, both ends included.
             const double value = p.pick(11) / 10.0;
             return in_place("Change Opacity", [index, value](ProjectState& state) {
                 state.opacity_keys.change()[index].value = value;
             });
         }},
        {"rename in place",
         [](Picker& p, const ProjectState& project) -> Step {
             if (project.scenes.empty())
                 return nullptr;
             const std::size_t index =
                 static_cast<std::size_t>(p.pick(static_cast<int>(project.scenes.size())));
             std::string name = p.word();
             return in_place("Rename Scene", [index, name](ProjectState& state) {
                 // Only the name in the index record is set; no JSON document is touched. The test
                 // sees the change through the manifest text, which it compares before and after
                 // the step.
                 state.scenes.change()[index].name = name;
             });
         }},
        {"undo",
         [](Picker&, const ProjectState&) -> Step {
             // The step reports success whatever `undo_step` came to, so an undo with an empty
             // list is not a refusal. It simply does not count as a change.
             return [](Project& project) -> Result<void> {
                 undo_step(project);
                 return {};
             };
         }},
        {"redo",
         [](Picker&, const ProjectState&) -> Step {
             return [](Project& project) -> Result<void> {
                 redo_step(project);
                 return {};
             };
         }},
    };
}

// A seed takes the entry at seed modulo the list's length. With nine entries and seeds 1 to 40
// each fixture is used at least four times; adding or moving an entry gives the seeds other
// projects.
const std::vector<std::string> fixtures{
    "elements/scene_edits.kesmo", "behaviours/behaviours.kesmo",
    "timelines/bulk_keys.kesmo",  "basic.kesmo",
    "elements/creation.kesmo",    "property_writes.kesmo",
    "timelines/track_view.kesmo", "open/v4/Show.kesmo",
    "symbol_export/Parent.kesmo",
};

// Runs a step on both copies, the whole copy under the switch, and checks
// that they refused alike or now agree.
void run_on_both(const Step& step, Project& road, Project& whole) {
    // The road copy goes first, with the switch off.
    Result<void> on_road = step(road);
    // The guard lives only inside this lambda, so the switch is off again before the two results
    // are compared.
    Result<void> on_whole = [&] {
        WholeReparse guard;
        return step(whole);
    }();
    // The message is built only when this check fails, and then exactly one of the two was
    // refused. The choice picks that one's error, so `error()` is not asked of a result that
    // succeeded.
    ASSERT_EQ(on_road.has_value(), on_whole.has_value())
        << (on_road ? on_whole.error().message : on_road.error().message);
    if (!on_road) {
        EXPECT_EQ(on_road.error().message, on_whole.error().message);
    }
    // Compared after a refusal too: a refused step must not leave the copies different.
    expect_same_project(road, whole);
}

TEST(ReparseProperty, RandomOperationsOnTheSceneRoadEqualTheWholeParse) {
    const std::vector<Operation> table = operations();
    std::map<std::string, int> succeeded;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const std::string fixture = fixtures[seed % fixtures.size()];
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + fixture);
        // The macro declares `road`; the clone below starts the second copy from the same state,
        // so that any later difference comes from the steps.
        KESMO_PARSE_OK(road, testing::read_fixture(fixture));
        Project whole = clone_project(road);
        // A first, a middle and a last scene at least.
        for (int copy = 0; copy < 2; ++copy) {
            // Copies the first scene twice, so even a fixture with a single scene enters the run
            // with three. These two steps go through the same comparison and stand in the undo
            // list as well.
            run_on_both(scene_step(road.scenes[0].id, scene_edit::DuplicateScene{}), road, whole);
            // A fatal failure in `run_on_both` ends that function alone, so it has to be asked for
            // here.
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
        Picker picker(seed);
        for (int step = 0; step < 50; ++step) {
            const Operation& operation =
                table[static_cast<std::size_t>(picker.pick(static_cast<int>(table.size())))];
            SCOPED_TRACE("step " + std::to_string(step) + ": " + operation.name);
            Step run = operation.make(picker, road);
            if (!run)
                continue;
            const std::string before = manifest_text(road);
            run_on_both(run, road, whole);
            // Stops at any failure, fatal or not. Once the copies differ, each later step would
            // fail for the same reason and bury the first one.
            if (::testing::Test::HasFailure())
                return;
            // Counts only steps that changed the written manifest. A refusal, an undo with nothing
            // to undo or a value set to what it was does not count.
            if (manifest_text(road) != before)
                ++succeeded[operation.name];
        }
        // Every state again, back and forth.
        for (auto* list : {&road.undo_list, &road.redo_list}) {
            const bool back = list == &road.undo_list;
            while (!list->empty()) {
                const std::size_t left = list->size();
                run_on_both(
                    [back](Project& project) -> Result<void> {
                        back ? undo_step(project) : redo_step(project);
                        return {};
                    },
                    road, whole);
                // The loop ends only when the list is empty, so a step that took nothing off it
                // would run for ever without this check.
                ASSERT_LT(list->size(), left) << "a step that did not move";
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    // A row that never changed a project would test nothing.
    for (const Operation& operation : table)
        EXPECT_GT(succeeded[operation.name], 0) << operation.name;
}

// Three scenes, each with one element placed in pixels.
std::string three_scenes() {
    // Scenes 1 to 3 are named A to C, with their boxes 10, 20 and 30 from the left. The element id
    // is 1001 in all three, so only the scene tells them apart. The text has no spaces between its
    // parts, and the tests below search for exact pieces of it.
    std::string scenes;
    for (int i = 1; i <= 3; ++i) {
        const std::string name(1, static_cast<char>('A' + i - 1));
        scenes += (i > 1 ? "," : "") + std::string(R"({"id":)") + n(i) + R"(,"name":")" + name +
                  R"(","children":[{"id":1001,"type":5,"name":"Box","respProps":[{"hLayoutId":0,)" +
                  R"("vLayoutId":0,"values":{"path":{"l":)" + n(10 * i) +
                  R"(,"t":20,"w":100,"h":50,"unitX":0,"unitY":0,"coordinateType":0}}}]}]})";
    }
    return R"({"document":{"docVersion":4,"width":800,"height":600,"scenes":[)" + scenes + "]}}";
}

TEST(ReparseProperty, OnlySplicesInsideOneSceneKeepTheOtherScenesRecords) {
    struct Row {
        std::string name;
        std::string from; // the bytes the splice replaces
        std::string to;
        // Asked of the first two scenes only, as the third is the one the first row edits.
        bool kept; // the earlier scenes' records are those of the old project
    };
    // Only the first row stays inside one scene and leaves its id alone. The third row adds a
    // single space between two scenes, which alters no value, but its splice starts in scene 1 and
    // ends in scene 2. The last row lies within one scene, yet changes the id its records go by.
    const std::vector<Row> rows{
        {"inside the last scene", R"("name":"C")", R"("name":"Cee")", true},
        {"a top-level member", R"("width":800)", R"("width":1024)", false},
        {"across two scenes' boundary", R"(}]}]},{"id":2)", R"(}]}]}, {"id":2)", false},
        {"a scene's id", R"("id":2,"name":"B")", R"("id":7,"name":"B")", false},
    };
    const std::string text = three_scenes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(old, text);
        // One position for each scene, so the index of a position is also that of its scene in the
        // checks below.
        ASSERT_EQ(old.positions.size(), 3u);
        const std::size_t at = text.find(row.from);
        ASSERT_NE(at, std::string::npos);
        // The range is half open, from `at` up to the end of `from`. In the first row 10 bytes
        // become 12, so everything behind the splice moves by 2.
        const std::vector<TextSplice> splices{TextSplice{at, at + row.from.size(), row.to}};
        const std::string changed = apply_text_splices(text, splices);

        auto whole = parse_manifest(changed);
        auto fresh = reparse_manifest(old, old.text, changed, splices);
        ASSERT_TRUE(whole) << whole.error().message;
        ASSERT_TRUE(fresh) << fresh.error().message;
        // A parse alone does not bring along what the old project held beside its text. Both
        // results take it from the same project, so the comparison covers like with like.
        carry_over_project_state(*whole, old);
        carry_over_project_state(*fresh, old);
        expect_same_project(*fresh, *whole);
        for (std::size_t i = 0; i < 2; ++i) {
            // Equal values cannot tell a kept record from one read again, so this asks whether the
            // spans are the same storage as the old project's.
            EXPECT_EQ(fresh->positions[i].x_spans.shares_with(old.positions[i].x_spans), row.kept)
                << "scene " << i + 1;
            // The counter-check: a whole parse builds its own spans, so sharing in the line above
            // can come only from the reparse.
            EXPECT_FALSE(whole->positions[i].x_spans.shares_with(old.positions[i].x_spans));
        }

        // The switch makes the same call the whole parse.
        WholeReparse guard;
        // Same arguments as before, and now even the first row must share nothing. The guard lasts
        // to the end of this pass, so the next row starts with the switch off.
        auto switched = reparse_manifest(old, old.text, changed, splices);
        ASSERT_TRUE(switched) << switched.error().message;
        EXPECT_FALSE(switched->positions[0].x_spans.shares_with(old.positions[0].x_spans));
    }
}

// A scene the whole parse refuses inside its manifest is refused alike,
// with the whole parse's message: read on its own, the scene would pass.
TEST(ReparseProperty, ASceneTheWholeParseRefusesIsRefusedWithItsMessage) {
    // The 124 arrays inside the scene's object make 125 levels. The root object, the document
    // object and the scene list around it add three more, 128 in all. The number has to stay in
    // that narrow gap, where the scene alone passes and the manifest does not.
    const std::string deep = std::string(124, '[') + std::string(124, ']');
    struct Row {
        std::string name;
        std::string from;
        std::string to;
    };
    // Both rows change the last scene only and keep its id, so the splice by itself gives no cause
    // to read the whole manifest. The cause has to come from the scene's content.
    const std::vector<Row> rows{
        {"nested past the limit counting the manifest around it", R"("name":"C")",
         R"("name":"C","deep":)" + deep},
        {"malformed", R"("name":"C")", R"("name":C")"},
    };
    const std::string text = three_scenes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KESMO_PARSE_OK(old, text);
        const std::size_t at = text.find(row.from);
        ASSERT_NE(at, std::string::npos);
        const std::vector<TextSplice> splices{TextSplice{at, at + row.from.size(), row.to}};
        const std::string changed = apply_text_splices(text, splices);
        auto whole = parse_manifest(changed);
        auto fresh = reparse_manifest(old, old.text, changed, splices);
        // Both refusals are asserted before the messages are read, because a result that succeeded
        // has no error to give.
        ASSERT_FALSE(whole);
        ASSERT_FALSE(fresh);
        EXPECT_EQ(fresh.error().message, whole.error().message);
    }
}

} // namespace
} // namespace kesmo::project

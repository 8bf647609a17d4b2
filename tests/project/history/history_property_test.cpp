// Random runs of edits, undo and redo against a model that keeps every
// state's whole text: the history, which keeps only what changed, must give
// each state back byte for byte.

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>

#include "../project_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::manifest_text;

// An entry holds the text on the far side of its step: the state before the step while it waits in
// the undo list, the state after it once it has moved to the redo list.
struct ModelStep {
    std::string text; // of the state the step goes back or forward to
    std::string label;
    std::optional<std::string> merge_key;
};

// What the history must do, with whole texts.
struct Model {
    std::string current;
    std::vector<ModelStep> undo;
    std::vector<ModelStep> redo;

    // Takes the text from before the edit and leaves `current` for the caller to set. The redo
    // list goes even when the edit merges, since its states no longer follow from the new one.
    void record(std::string before, std::string label, std::optional<std::string> key) {
        redo.clear();
        // The test for a key comes first because two absent keys compare equal: without it, two
        // "Rename Scene" steps in a row would fold into one.
        if (key && !undo.empty() && undo.back().merge_key == key && undo.back().label == label)
            return; // merged into the step before, which keeps its state
        undo.push_back(ModelStep{std::move(before), std::move(label), std::move(key)});
    }
    // Serves undo and redo alike, with the lists passed in opposite order.
    void step(std::vector<ModelStep>& from, std::vector<ModelStep>& to) {
        if (from.empty())
            return;
        ModelStep entry = std::move(from.back());
        from.pop_back();
        // The swap keeps the state being left. With current "B" and an entry holding "A", current
        // becomes "A" and the entry goes to the other list holding "B", ready for the way back.
        std::swap(entry.text, current);
        to.push_back(std::move(entry));
    }
};

// Applies every operation to the project and to the model side by side. The seed fixes the
// sequence of picks, so a failing seed can be run again.
class RandomRun {
public:
    // A constructor cannot use ASSERT, so a failed parse is only reported and the run goes on with
    // an empty project. The model starts from the project's own written text, not from the
    // fixture's.
    explicit RandomRun(unsigned seed) : m_random(seed) {
        auto parsed = parse_manifest(testing::read_fixture("basic.kesmo"));
        EXPECT_TRUE(parsed) << parsed.error().message;
        if (parsed)
            m_project = std::move(*parsed);
        m_model.current = manifest_text(m_project);
    }

    void one_operation() {
        // pick(9) gives 0 to 8: six values edit, 6 and 7 undo, and 8 falls to the default and
        // redoes. Undo and redo are also called on empty lists, where both sides must stay as they
        // are.
        switch (pick(9)) {
        case 0:
            driver_edit();
            break;
        case 1:
            driver_edit_in_two_places();
            break;
        case 2:
            in_place_move();
            break;
        case 3:
            in_place_rename();
            break;
        case 4:
            edit_without_history();
            break;
        case 5:
            merged_edit();
            break;
        case 6:
        case 7:
            undo_step(m_project);
            m_model.step(m_model.undo, m_model.redo);
            break;
        default:
            redo_step(m_project);
            m_model.step(m_model.redo, m_model.undo);
            break;
        }
    }

    // The project agrees with the model, then every step is undone and
    // redone again, each state checked.
    void check(const std::string& where) {
        ASSERT_EQ(manifest_text(m_project), m_model.current) << where;
        ASSERT_EQ(m_project.undo_list.size(), m_model.undo.size()) << where;
        // The list sizes must agree before the labels are compared, because the loop indexes the
        // project's list by the model's length.
        ASSERT_EQ(m_project.redo_list.size(), m_model.redo.size()) << where;
        for (std::size_t i = 0; i < m_model.undo.size(); ++i)
            ASSERT_EQ(m_project.undo_list[i].label, m_model.undo[i].label) << where;
    }

    // Walks copies, so the run itself stays where it was. With 3 undo and 2 redo entries it goes
    // back 3 states and then forward 5, so states that were undone during the run are visited too.
    void check_every_state() {
        Project copy = clone_project(m_project);
        Model model = m_model;
        while (!model.undo.empty()) {
            undo_step(copy);
            model.step(model.undo, model.redo);
            ASSERT_EQ(manifest_text(copy), model.current) << "undoing all";
        }
        while (!model.redo.empty()) {
            redo_step(copy);
            model.step(model.redo, model.undo);
            ASSERT_EQ(manifest_text(copy), model.current) << "redoing all";
        }
    }

private:
    // Both bounds are inclusive, so the result is 0 to n - 1 and n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    std::string word() { return "w" + std::to_string(pick(1000)); }

    // The new `current` is read from the project itself, so a check right after an edit proves
    // little about the text. The proof comes when a later undo or redo has to reproduce a text the
    // model stored earlier.
    template <class Edit>
    void undoable(Edit&& edit, std::string label, std::optional<std::string> key = {}) {
        std::string before = manifest_text(m_project);
        auto outcome = apply_manifest_edit(m_project, std::forward<Edit>(edit));
        ASSERT_TRUE(outcome) << outcome.error().message;
        UndoRecord record = undo_record({}, label);
        record.merge_key = key;
        // A word can be drawn twice and leave the document as it was, so the model records a step
        // only when the commit reports one.
        if (commit_undoable(m_project, *outcome, std::move(record)))
            m_model.record(std::move(before), std::move(label), std::move(key));
        m_model.current = manifest_text(m_project);
    }

    void driver_edit() {
        std::string name = word();
        int element = pick(2);
        undoable(
            [&](json::Value& document) -> Result<void> {
                json::Value* child =
                    document.at_pointer("/scenes/0/children/" + std::to_string(element));
                child->as_object().set("name", name);
                // Only note0 to note2 exist, so early picks add a member and later ones may
                // overwrite it.
                if (pick(3) == 0) // a member the element did not have
                    child->as_object().set("note" + std::to_string(pick(3)), name);
                return {};
            },
            "Rename Element");
    }

    // One step that touches separate parts of the document, one of them an array that grows. The
    // appended ids range over 1000 to 1049 and may repeat.
    void driver_edit_in_two_places() {
        std::string name = word();
        undoable(
            [&](json::Value& document) -> Result<void> {
                *document.at_pointer("/scenes/1/name") = json::Value(name);
                *document.at_pointer("/width") = json::Value::integer(700 + pick(200));
                document.at_pointer("/acrossScenes/0/children")
                    ->as_array()
                    .push_back(json::Object{{"id", json::Value::integer(1000 + pick(50))}});
                return {};
            },
            "Change Scenes");
    }

    // Changes the typed state directly instead of going through the JSON driver. It returns early
    // when there is no such position or x would not change, because the model below records a step
    // unconditionally.
    void in_place_move() {
        std::string before = manifest_text(m_project);
        double x = pick(500);
        std::size_t index = static_cast<std::size_t>(pick(2));
        if (m_project.positions->size() <= index || m_project.positions[index].x == x)
            return;
        commit_undoable(m_project, undo_record({}, "Change Position"),
                        [&](ProjectState& state) { state.positions.change()[index].x = x; });
        m_model.record(std::move(before), "Change Position", std::nullopt);
        m_model.current = manifest_text(m_project);
    }

    void in_place_rename() {
        std::string before = manifest_text(m_project);
        std::string name = word();
        if (m_project.scenes[0].name == name)
            return;
        commit_undoable(m_project, undo_record({}, "Rename Scene"),
                        [&](ProjectState& state) { state.scenes.change()[0].name = name; });
        m_model.record(std::move(before), "Rename Scene", std::nullopt);
        m_model.current = manifest_text(m_project);
    }

    // Only `current` moves here; the lists stay. A later undo therefore goes to the text stored in
    // the entry, without this change, while the swapped entry keeps the changed text for redo.
    void edit_without_history() {
        bool expanded = pick(2) == 0;
        auto outcome = apply_manifest_edit(m_project, [&](json::Value& document) -> Result<void> {
            document.at_pointer("/scenes/0")->as_object().set("expanded_elementpane", expanded);
            return {};
        });
        ASSERT_TRUE(outcome) << outcome.error().message;
        commit_without_history(m_project, *outcome);
        m_model.current = manifest_text(m_project);
    }

    // Two of these in a row make one step, as key and label match. Another recorded step in
    // between keeps them apart, whereas an edit without history does not.
    void merged_edit() {
        std::string value = word();
        undoable(
            [&](json::Value& document) -> Result<void> {
                *document.at_pointer("/scenes/0/children/1/name") = json::Value(value);
                return {};
            },
            "Typing", std::string("typing"));
    }

    std::mt19937 m_random;
    Project m_project;
    Model m_model;
};

// Runs 40 seeds of 60 operations each. A failed ASSERT leaves only the helper it stands in, so the
// loop has to ask for fatal failures itself to stop at the first wrong state.
TEST(HistoryProperty, RandomEditsUndoAndRedoGiveEveryByteBack) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomRun run(seed);
        for (int operation = 0; operation < 60; ++operation) {
            run.one_operation();
            run.check("after operation " + std::to_string(operation));
            if (::testing::Test::HasFatalFailure())
                return;
        }
        run.check_every_state();
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace kesmo::project

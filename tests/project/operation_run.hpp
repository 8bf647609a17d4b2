#pragma once

// Document operations run as their callers run them: through the edit
// driver, with a changed result committed under an undo step. The checks
// that every case shares: a refusal leaves the manifest byte for byte as it
// was and no undo step; a success changes the document only below the
// members named.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>

#include "project_test_support.hpp"
#include "test_json.hpp"

namespace kesmo::project::testing {

// The `document` member of the project's current manifest.
inline json::Value document_of(const ProjectState& project) {
    json::Value manifest = parse(manifest_text(project));
    const json::Value* document = manifest.find("document");
    return document ? *document : json::Value();
}

// The JSON pointers at which two values differ: down through objects and
// arrays of the same length, stopping at the first difference.
inline void collect_changes(const json::Value& a, const json::Value& b, const std::string& at,
                            std::vector<std::string>& changes) {
    if (a == b)
        return;
    if (a.is_object() && b.is_object()) {
        std::vector<std::string> names;
        for (const auto& member : a.as_object())
            names.push_back(member.first);
        for (const auto& member : b.as_object())
            names.push_back(member.first);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& name : names) {
            const json::Value* x = a.find(name);
            const json::Value* y = b.find(name);
            if (!x || !y)
                changes.push_back(at + "/" + name);
            else
                collect_changes(*x, *y, at + "/" + name, changes);
        }
        return;
    }
    if (a.is_array() && b.is_array() && a.as_array().size() == b.as_array().size()) {
        for (std::size_t i = 0; i < a.as_array().size(); ++i)
            collect_changes(a.as_array()[i], b.as_array()[i], at + "/" + std::to_string(i),
                            changes);
        return;
    }
    changes.push_back(at);
}

inline std::vector<std::string> changed_pointers(const json::Value& a, const json::Value& b) {
    std::vector<std::string> changes;
    collect_changes(a, b, "", changes);
    return changes;
}

struct OperationRun {
    Result<json::Value> result;
    std::string text_before;
    std::string text_after;
    json::Value document_before;
    json::Value document_after;
    std::size_t undo_steps = 0;
};

// Runs an edit of the document through the driver on the project and
// commits a change with one undo step.
template <class Edit>
OperationRun run_document_operation(Project& project, Edit&& edit,
                                    std::string label = "Edit Document") {
    OperationRun run{json::Value(), manifest_text(project), {}, document_of(project), {}, 0};
    const std::size_t steps_before = project.undo_list.size();
    auto outcome = apply_manifest_edit(project, edit);
    if (!outcome) {
        run.result = fail(outcome.error());
    } else {
        run.result = outcome->result;
        commit_undoable(project, *outcome, undo_record({}, std::move(label)));
    }
    run.text_after = manifest_text(project);
    run.document_after = document_of(project);
    run.undo_steps = project.undo_list.size() - steps_before;
    return run;
}

// Runs an operation that goes through the driver itself (a callable giving
// Result<EditOutcome<R>>) and commits a change with one undo step. A
// success's result is null: callers that need it keep it from inside the
// callable.
template <class Operation>
OperationRun run_operation(Project& project, Operation&& operation,
                           std::string label = "Edit Document") {
    OperationRun run{json::Value(), manifest_text(project), {}, document_of(project), {}, 0};
    const std::size_t steps_before = project.undo_list.size();
    auto outcome = operation();
    if (!outcome) {
        run.result = fail(outcome.error());
    } else {
        commit_undoable(project, *outcome, undo_record({}, std::move(label)));
    }
    run.text_after = manifest_text(project);
    run.document_after = document_of(project);
    run.undo_steps = project.undo_list.size() - steps_before;
    return run;
}

// Each row of a table under its name, checked by the `check_row` that takes
// its type (found beside the row's type).
template <class Row>
void run_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        check_row(row);
    }
}

// The refusal's message, with the manifest untouched and no undo step.
inline void expect_refusal(const OperationRun& run, std::string_view message) {
    ASSERT_FALSE(run.result) << text_of(*run.result);
    EXPECT_EQ(run.result.error().message, message);
    EXPECT_EQ(run.text_after, run.text_before);
    EXPECT_EQ(run.undo_steps, 0u);
}

// A success whose changes all lie below the members named, each of which
// changed; no members means nothing changed (no text change, no undo step).
inline void expect_changes_below(const OperationRun& run, std::vector<std::string> members) {
    ASSERT_TRUE(run.result) << run.result.error().message;
    const std::vector<std::string> changes =
        changed_pointers(run.document_before, run.document_after);
    if (members.empty()) {
        EXPECT_TRUE(changes.empty()) << changes.front();
        EXPECT_EQ(run.text_after, run.text_before);
        EXPECT_EQ(run.undo_steps, 0u);
        return;
    }
    auto below = [](const std::string& pointer, const std::string& member) {
        return pointer == member || pointer.starts_with(member + "/");
    };
    for (const std::string& change : changes)
        EXPECT_TRUE(std::any_of(members.begin(), members.end(),
                                [&](const std::string& m) { return below(change, m); }))
            << "unexpected change at " << change;
    for (const std::string& member : members)
        EXPECT_TRUE(std::any_of(changes.begin(), changes.end(),
                                [&](const std::string& c) { return below(c, member); }))
            << "no change below " << member;
    EXPECT_EQ(run.undo_steps, 1u);
}

} // namespace kesmo::project::testing

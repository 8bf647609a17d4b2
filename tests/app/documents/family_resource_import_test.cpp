// A resource import committed to a project while its symbols and preloader
// are open in windows of their own: one step in the project, the open
// symbols given the new shared tables at once, and a snapshot that went
// stale, or a project that moved, changes nothing anywhere.

#include <gtest/gtest.h>

#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/documents/related_snapshot.hpp>
#include <kesmo/app/documents/snapshot_commit.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>

#include "../support/documents_app.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::DocumentsApp;
using testing::Reply;
using testing::TempHome;

constexpr std::int64_t outer_id = 5, inner_id = 6;

class FamilyImport : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fs::path(KESMO_FIXTURES) / "app" / "documents" / "Family", home.root / "Family",
                 fs::copy_options::recursive);
    }

    // The document `owner` owns with that kind and id, opened from `from`.
    std::string open_related(const std::string& from, const std::string& owner,
                             std::optional<std::int64_t> id) {
        const std::string argument = R"(,"id":)" + (id ? std::to_string(*id) : std::string("null"));
        const Reply reply = docs.call(from, "open_related_document", docs.route(from, argument));
        EXPECT_TRUE(reply.resolved) << json::write_compact(reply.value);
        docs.settle();
        for (const auto& [label, entry] : *lock_shared(docs.app.states.get<Relations>().shared))
            if (entry.owner == owner && entry.kind == (id ? 1u : 2u) &&
                entry.value == static_cast<std::uint64_t>(id.value_or(0)))
                return label;
        ADD_FAILURE() << "nothing opened from " << from;
        return {};
    }

    std::string manifest(const std::string& label) {
        return docs.with_session(label, [](Session& s) {
            return project::write_manifest_text(s.project()).value_or("");
        });
    }
    std::size_t steps(const std::string& label) {
        return docs.with_session(label, [](Session& s) { return s.project().undo_list.size(); });
    }
    void rename_first_scene(const std::string& label, const std::string& name) {
        const Reply renamed =
            docs.call(label, "edit",
                      docs.route(label, R"(,"action":"rename","scene":1,"name":")" + name + "\""));
        ASSERT_TRUE(renamed.resolved) << json::write_compact(renamed.value);
    }

    // A script resource added to the label's family as it stands now.
    std::pair<RelatedSnapshot, project::EditOutcome<json::Value>>
    prepare_import(const std::string& label) {
        RelatedSnapshot snapshot = *related_documents_of_label(docs.app, label);
        auto outcome = project::apply_resource_operation(
            snapshot.project, snapshot.project_path, "add_resource",
            json::Object{{"changes", json::Object{}}},
            project::ResourceFileInput{"notes.js", project::FileBytes("var notes = 1;\n")},
            {outer_id, inner_id});
        EXPECT_TRUE(outcome && outcome->changed) << (outcome ? "" : outcome.error().message);
        return {std::move(snapshot), std::move(*outcome)};
    }

    TempHome home;
    const fs::path path = home.root / "Family" / "Family.kesmo";
    DocumentsApp docs;
};

bool lists_notes(std::string_view text) {
    return text.find("notes.js") != std::string_view::npos;
}

TEST_F(FamilyImport, LandsInTheProjectAndEveryOpenSymbolAtOnce) {
    docs.drive([&] {
        const std::string project = docs.open(path);
        const std::string outer = open_related(project, project, outer_id);
        const std::string inner = open_related(outer, project, inner_id);
        const std::string preloader = open_related(project, project, std::nullopt);
        ASSERT_FALSE(outer.empty() || inner.empty() || preloader.empty());
        // Outer's unsaved edit is part of the snapshot, and stays Outer's.
        rename_first_scene(outer, "O2");
        const std::size_t before = steps(project);
        const std::string preloader_before = manifest(preloader);
        const std::size_t outer_scripts = docs.platform.scripts(outer).size();

        auto [snapshot, outcome] = prepare_import(project);
        const auto applied =
            apply_related_resource_import(docs.app, project, snapshot, outcome, "Add Google Font");
        ASSERT_TRUE(applied) << applied.error().message;

        docs.with_session(project, [&](Session& s) {
            ASSERT_EQ(s.project().undo_list.size(), before + 1);
            EXPECT_EQ(s.project().undo_list.back().label, "Add Google Font");
        });
        EXPECT_TRUE(lists_notes(manifest(project)));
        const RelationMap relations = *lock_shared(docs.app.states.get<Relations>().shared);
        for (const std::string& symbol : {outer, inner}) {
            SCOPED_TRACE(symbol);
            EXPECT_TRUE(lists_notes(manifest(symbol)));
            docs.with_session(symbol, [&](Session& s) {
                // The new table is no unsaved change of the symbol's.
                EXPECT_TRUE(lists_notes(s.saved_text));
                EXPECT_EQ(has_unsaved_changes(s), symbol == outer);
                const auto* stage = dynamic_cast<HeadlessStage*>(s.stage.get());
                ASSERT_TRUE(stage && !stage->rebuilds.empty());
                EXPECT_TRUE(lists_notes(stage->rebuilds.back()));
            });
            EXPECT_TRUE(
                lists_notes(json::write_compact(relations.at(symbol).link.shared_snapshot)));
            EXPECT_TRUE(lists_notes(relations.at(symbol).link.baseline_text));
            const auto scripts = docs.platform.scripts(symbol);
            EXPECT_NE(std::find(scripts.begin(), scripts.end(), "window.refreshEditor?.()"),
                      scripts.end());
        }
        EXPECT_GT(docs.platform.scripts(outer).size(), outer_scripts);
        EXPECT_NE(manifest(outer).find("O2"), std::string::npos);
        // The preloader is a document of its own, not a symbol.
        EXPECT_EQ(manifest(preloader), preloader_before);
    });
}

TEST_F(FamilyImport, AStaleSnapshotOrAMovedProjectChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(const std::string& project, const std::string& outer)> meanwhile;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the project was edited",
         [&](const std::string& project, const std::string&) {
             rename_first_scene(project, "Edited");
         },
         std::string(project_changed_during_import)},
        {"an open symbol was edited",
         [&](const std::string&, const std::string& outer) { rename_first_scene(outer, "O3"); },
         std::string(project_changed_during_import)},
        {"the project was saved elsewhere",
         [&](const std::string& project, const std::string&) {
             docs.with_session(project, [&](Session& s) {
                 s.project_path = home.root / "Elsewhere" / "Elsewhere.kesmo";
             });
         },
         "The project closed or changed location"},
        {"the project is closing",
         [&](const std::string& project, const std::string&) {
             docs.with_session(project, [](Session& s) { s.closing = true; });
         },
         "The project closed or changed location"},
    };
    docs.drive([&] {
        const std::string project = docs.open(path);
        const std::string outer = open_related(project, project, outer_id);
        ASSERT_FALSE(outer.empty());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto [snapshot, outcome] = prepare_import(project);
            c.meanwhile(project, outer);
            const std::string project_before = manifest(project);
            const std::string outer_before = manifest(outer);
            const std::size_t steps_before = steps(project);
            const RelationEntry entry_before =
                lock_shared(docs.app.states.get<Relations>().shared)->at(outer);

            const auto applied = apply_related_resource_import(docs.app, project, snapshot, outcome,
                                                               "Import Resource URL");
            ASSERT_FALSE(applied);
            EXPECT_EQ(applied.error().message, c.message);
            EXPECT_EQ(manifest(project), project_before);
            EXPECT_EQ(steps(project), steps_before);
            EXPECT_EQ(manifest(outer), outer_before);
            EXPECT_FALSE(lists_notes(manifest(outer)));
            EXPECT_EQ(
                lock_shared(docs.app.states.get<Relations>().shared)->at(outer).link.baseline_text,
                entry_before.link.baseline_text);
            docs.with_session(project, [&](Session& s) {
                s.project_path = path;
                s.closing = false;
            });
        }
        // Prepared again on what is there now, it lands.
        auto [snapshot, outcome] = prepare_import(project);
        EXPECT_TRUE(apply_related_resource_import(docs.app, project, snapshot, outcome,
                                                  "Import Resource URL"));
        EXPECT_TRUE(lists_notes(manifest(outer)));
    });
}

TEST_F(FamilyImport, AnOpenSymbolCountsAsUsed) {
    // A symbol no scene places, so that only its open editor keeps it.
    std::string text = testing::read_file(path);
    const std::string leaf = R"("fileName": "Leaf.kesmosym")";
    ASSERT_NE(text.find(leaf), std::string::npos);
    text.insert(text.find(leaf) + leaf.size(),
                R"(}, {"id": 8, "type": 3, "name": "Spare", "fileName": "Spare.kesmosym")");
    testing::write_file(path, text);
    fs::copy_file(path.parent_path() / "Family_res" / "Leaf.kesmosym",
                  path.parent_path() / "Family_res" / "Spare.kesmosym");
    docs.drive([&] {
        const std::string project = docs.open(path);
        const std::string spare = open_related(project, project, 8);
        ASSERT_FALSE(spare.empty());
        const auto remove = [&] {
            const Reply reply = docs.call(
                project, "resource_action",
                json::write_compact(json::Object{
                    {"document",
                     docs.with_session(project, [](Session& s) { return s.document_id; })},
                    {"page", docs.with_session(
                                 project, [](Session& s) { return s.page_token.value_or(""); })},
                    {"action", "remove_pane_resources"},
                    {"args", *json::parse(R"({"ids":[8]})")}}));
            return (reply.resolved ? "" : "error ") + json::write_compact(reply.value);
        };
        EXPECT_EQ(remove(), R"({"remaining":[8],"removed":[]})");
        EXPECT_EQ(steps(project), 0u);
        // Once its editor is left, it goes.
        ASSERT_TRUE(
            docs.call(spare, "open_symbol_level", docs.route(spare, R"(,"depth":0)")).resolved);
        docs.settle();
        EXPECT_EQ(remove(), R"({"remaining":[],"removed":[8]})");
    });
}

} // namespace
} // namespace kesmo::app

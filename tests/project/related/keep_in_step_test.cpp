// Keeping open related documents in step with their parent: the parent's
// tables pushed into an open symbol, an editor's view put back into a
// text, an old preloader staged as an upgrade, and the history after a save.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/files/migrations/open_migrations.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/related/keep_in_step.hpp>
#include <kesmo/project/related/merge_back.hpp>

#include "../project_test_support.hpp"
#include "../storage/zip_builder.hpp"
#include "../test_json.hpp"
#include "related_test_support.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

// Applies the edit to the document and commits it without an undo step. The check on is_changed
// stops a test from running on with an edit that did nothing. An ASSERT here returns from this
// helper only, so the calling test goes on after a failure and may report more.
template <class Edit>
void edit_document(Project& project, Edit&& edit) {
    auto outcome = apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        edit(document);
        return {};
    });
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    commit_without_history(project, *outcome);
}

// The edit callback receives the document value itself, so the pointer starts at /scenes, while
// the tests that parse a whole manifest text start at /document. The result is dereferenced
// unchecked: the fixture must have this element with this property.
void move_face(json::Value& document) {
    document.at_pointer("/scenes/0/children/0/respProps/0/values/path")
        ->as_object()
        .set("l", json::Value::integer(15));
}

FileBytes bytes(std::string text) {
    return FileBytes(std::move(text));
}

// The Show project with the Button symbol open, and the symbol editor's
// saved text (what its tab compares against).
struct OpenButton {
    // The initialisers depend on declaration order: the copy is opened from show, and saved_text
    // is taken from the link of that copy. Reordering the members would read one before it is
    // built.
    ShowProject show;
    WorkingCopy copy = show.open(RelatedKind::Symbol, 5);
    std::string saved_text = copy.link.baseline_text;

    // The push takes saved_text by reference and brings it up to date together with the working
    // project and the link. It therefore starts equal to the link's baseline text, as it would for
    // a tab just opened.
    void push() {
        auto pushed = push_parent_tables(copy.link, show.project, copy.project, saved_text);
        ASSERT_TRUE(pushed) << pushed.error().message;
    }
    void merge() {
        auto merged = merge_related_document(show.project, copy.link, copy.project);
        ASSERT_TRUE(merged) << merged.error().message;
    }
};

// Follows one import through push, no-op merge and real merge. The first two must leave no trace
// of a change, because what the symbol received came from the parent and is no work of the
// symbol's editor. The last shows that the push has not made the copy deaf to real edits.
TEST(PushParentTables, AnImportIntoTheParentReachesTheSymbolUnseen) {
    OpenButton open;
    // The parent imports an image while the symbol is open.
    edit_document(open.show.project, [](json::Value& document) {
        document.find("resources")
            ->as_array()
            .push_back(parse(R"({"id":8,"type":0,"name":"star","fileName":"star.png"})"));
    });
    // An import has two halves, the table entry above and the pending bytes here. The push has to
    // carry both, or the symbol would list an image whose file it can't find.
    open.show.project.renamed_files["star.png"] = bytes("star");
    open.push();

    const json::Value parent_resources =
        *parse(manifest_text(open.show.project)).at_pointer("/document/resources");
    EXPECT_EQ(*parse(manifest_text(open.copy.project)).at_pointer("/document/resources"),
              parent_resources);
    // The snapshot moves along with the table. A later merge compares the symbol's resources with
    // it, so a snapshot left at the old table would make the received image look like one the
    // symbol added.
    EXPECT_EQ(open.copy.link.shared_snapshot, parent_resources);
    EXPECT_EQ(open.copy.project.renamed_files.at("star.png"), "star");
    // The name is also noted as received. That mark lets a later merge tell a file that came from
    // the parent from one imported in the symbol, which could clash.
    EXPECT_TRUE(open.copy.project.file_name_set.contains("star.png"));
    // Neither the tab nor the merge sees a change.
    EXPECT_FALSE(*differs_from_saved_manifest(open.saved_text, open.copy.project));
    EXPECT_FALSE(*differs_from_saved_manifest(open.copy.link.baseline_text, open.copy.project));
    const std::string parent_text = manifest_text(open.show.project);
    // With the copy equal to its moved baseline, the merge takes the no-op path: the parent's text
    // stays the same and no sidecar is staged.
    open.merge();
    EXPECT_EQ(manifest_text(open.show.project), parent_text);
    EXPECT_TRUE(open.show.project.file_set.empty());

    // A real change later merges, the received file no clash.
    edit_document(open.copy.project, move_face);
    // The moved element now makes the copy differ, so this merge stages the symbol's sidecar
    // although star.png is pending on both sides.
    open.merge();
    EXPECT_TRUE(open.show.project.file_set.contains("Button.kesmosym"));
}

// The parent may already hold a merged but unsaved text of the same symbol in its file set. The
// push takes scenes and acrossScenes from that text into the open copy and leaves the other
// members of the copy alone.
TEST(PushParentTables, AnEarlierMergeOfTheSymbolGivesItsScenes) {
    OpenButton open;
    const std::string scenes = R"([{"id":1,"name":"Merged","children":[]}])";
    const std::string across = R"([{"id":100,"name":"Over","children":[]}])";
    // The three values of an entry are its contents, its baseline and the automatic flag. The
    // width of 1 is a decoy: the copy must keep its own 120, which shows that the text is not
    // taken over whole.
    open.show.project.file_set["Button.kesmosym"] =
        FileSetEntry{R"({"scenes":)" + scenes + R"(,"acrossScenes":)" + across + R"(,"width":1})",
                     open.copy.link.stored_text, false};
    open.push();
    const json::Value document = *parse(manifest_text(open.copy.project)).find("document");
    EXPECT_EQ(*document.find("scenes"), parse(scenes));
    EXPECT_EQ(*document.find("acrossScenes"), parse(across));
    EXPECT_EQ(*document.find("width"), json::Value::integer(120)) << "only the scenes";
}

// A file set key without a folder names a file of the resource folder; a key with folders, such as
// the preloader's, belongs elsewhere. The push hands on the first kind as a pending file and skips
// the second.
TEST(PushParentTables, TextFilesOfTheResourceFolderOnly) {
    OpenButton open;
    open.show.project.file_set["app.js"] = FileSetEntry{"js 2", std::string("js 1"), false};
    open.show.project.file_set["preloader/preloader_res/x.js"] =
        FileSetEntry{"x 2", std::string("x 1"), false};
    open.push();
    EXPECT_EQ(open.copy.project.renamed_files.at("app.js"), "js 2");
    EXPECT_TRUE(open.copy.project.file_name_set.contains("app.js"));
    EXPECT_FALSE(open.copy.project.renamed_files.contains("preloader/preloader_res/x.js"));

    // Merges go on: the preloader's key never becomes a file name, and the
    // parent editing its script again is no clash with what the symbol
    // received.
    edit_document(open.copy.project, move_face);
    open.merge();
    // The parent now has other bytes than the symbol received. Without the received mark on
    // app.js, the merge would see two different new files under one name and refuse.
    open.show.project.file_set["app.js"].contents = "js 3";
    // A further edit of the symbol gives the second merge something to carry, so that it doesn't
    // end as a no-op before it looks at the files.
    edit_document(open.copy.project, [](json::Value& document) {
        document.as_object().set("width", json::Value::integer(130));
    });
    open.merge();
    // The parent's newer script wins; the older "js 2" still pending in the symbol must not be
    // written back over it.
    EXPECT_EQ(open.show.project.file_set.at("app.js").contents, "js 3");
}

// For a preloader the push succeeds and changes nothing. For a symbol it either moves the link,
// the working project and the saved text together or leaves all three as they were; a half-done
// push would make the tab show changes nobody made.
TEST(PushParentTables, NothingForThePreloaderAndAllOrNothing) {
    ShowProject show;
    WorkingCopy preloader = show.open(RelatedKind::Preloader);
    std::string saved = preloader.link.baseline_text;
    const std::string before = manifest_text(preloader.project);
    ASSERT_TRUE(push_parent_tables(preloader.link, show.project, preloader.project, saved));
    EXPECT_EQ(manifest_text(preloader.project), before);

    // A saved text that does not parse ends the push before anything moved.
    OpenButton open;
    open.saved_text = "{";
    // Copied before the push, as the link is passed by reference and could be changed by the call.
    const RelatedLink link = open.copy.link;
    const std::string working = manifest_text(open.copy.project);
    // Called directly because the push() helper asserts success, and here the failure is what
    // counts.
    auto pushed =
        push_parent_tables(open.copy.link, open.show.project, open.copy.project, open.saved_text);
    ASSERT_FALSE(pushed);
    EXPECT_EQ(open.copy.link.baseline_text, link.baseline_text);
    EXPECT_EQ(manifest_text(open.copy.project), working);
    EXPECT_EQ(open.saved_text, "{");
}

// Runs one view through three texts in turn: the stored one, which needs changes, the restored
// one, which needs none, and again the restored one with another selection. The later calls depend
// on the result of the first.
TEST(RestoreEditorState, PutsTheViewBackIntoTheText) {
    const std::string stored = read_file(show_fixture / "Show_res" / "Button.kesmosym");
    SavedEditorState view;
    view.selected = {1};
    view.current_timelines = {{1, 1}};
    // The pair {1, 1} leads to the first timeline of the first scene here, and 250 is read back
    // from there as current_time.
    view.playheads = {{{1, 1}, 250}};
    auto restored = restore_editor_state(view, stored);
    ASSERT_TRUE(restored) << restored.error().message;
    // The result has two layers: an error when the text can't be used, and an empty optional when
    // it can but nothing has to change. Hence the double dereference below.
    ASSERT_TRUE(restored->has_value());
    const json::Value shown = parse(**restored);
    const json::Value* timeline = shown.at_pointer("/scenes/0/timelines/timelines/0");
    EXPECT_EQ(*timeline->find("current_time"), json::Value::integer(250));
    EXPECT_TRUE(timeline->find("grid_size")) << "display defaults filled in";
    // Only what changed is rewritten.
    EXPECT_NE((*restored)->find(R"("notes": {"kept":   "as stored",  "list": [1, 2,   3]})"),
              std::string::npos);

    // A text that shows the view already gives nothing.
    auto again = restore_editor_state(view, **restored);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_FALSE(again->has_value());

    // A selected scene the text lacks: the present one is unselected, no
    // member is added.
    view.selected = {9};
    auto other = restore_editor_state(view, **restored);
    ASSERT_TRUE(other) << other.error().message;
    ASSERT_TRUE(other->has_value());
    const json::Value unselected = parse(**other);
    // The deselected scene keeps its isSelected member with the value false, since it had one; the
    // text is not given a scene 9 to select.
    EXPECT_EQ(*unselected.at_pointer("/scenes/0/isSelected"), json::Value(false));
    EXPECT_EQ(unselected.find("scenes")->as_array().size(), 1u);
    // This scene has neither isSelected nor timelines. The view still holds a playhead for {1, 1},
    // but it finds nothing to land on, so the result is empty rather than a text with new members.
    auto untouched = restore_editor_state(view, R"({"scenes":[{"id":1,"children":[]}]})");
    ASSERT_TRUE(untouched) << untouched.error().message;
    EXPECT_FALSE(untouched->has_value()) << "no isSelected is added";
}

// The view is empty, so there is nothing to restore, yet unusable text is still an error and not
// "no change". In the first row \xc3 starts a two-byte UTF-8 character whose second byte doesn't
// follow; in the third the text ends right after the brace.
TEST(RestoreEditorState, RefusesTextsThatAreNoDocument) {
    const SavedEditorState view;
    const std::pair<std::string, std::string> rows[] = {
        {"{\"a\":\"\xc3\"}", "stream did not contain valid UTF-8"},
        {"[1]", "invalid type: sequence, expected a map at line 1 column 1"},
        {"{", "unexpected end of input at line 1 column 2"},
    };
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(text);
        auto restored = restore_editor_state(view, text);
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error().message, message);
    }
}

// The preloader of Show replaced by a manifest of another version.
std::string preloader_of_version(int version, const std::string& resources) {
    // The resources text is pasted in as it stands, so callers must pass valid JSON.
    return R"({"appName":"Kesmo Studio","document":{"docVersion":)" + std::to_string(version) +
           R"(,"width":200,"height":100,"scenes":[],"resources":)" + resources + "}}";
}

// The upgrade works in memory: the new manifest and the file under its plain name become file set
// entries, while the parent's manifest text stays the same. A later save can then write them, and
// the parent counts as modified until it does.
TEST(StagePreloaderUpgrade, OldPreloaderBecomesAChangedSidecar) {
    ShowProject show;
    const fs::path preloader = show.resource_folder() / "preloader";
    // Version 1 keeps spin.png under its digest name only.
    const std::string old = preloader_of_version(1, R"([{"id":1,"type":0,"fileName":"spin.png"}])");
    write_file(preloader / "preloader.kesmo", old);
    // With spin.png gone under its plain name, the upgrade has to find it by its legacy name to
    // bring it along.
    fs::rename(preloader / "preloader_res" / "spin.png",
               preloader / "preloader_res" / legacy_stored_name("spin.png", false));
    const std::string text = manifest_text(show.project);

    ASSERT_TRUE(stage_preloader_upgrade(show.project, show.path));
    EXPECT_EQ(manifest_text(show.project), text);
    ASSERT_EQ(show.project.file_set.size(), 2u);
    // No baseline, because nothing is stored under the plain name yet.
    EXPECT_EQ(show.project.file_set.at("preloader/preloader_res/spin.png"),
              (FileSetEntry{"PNG spin bytes", std::nullopt, false}));
    const FileSetEntry& staged = show.project.file_set.at("preloader/preloader.kesmo");
    // The baseline is the text on disk and the contents are the upgraded text, so the two differ
    // and the entry is a real change. It is also not marked automatic.
    EXPECT_EQ(staged.baseline, old);
    EXPECT_FALSE(staged.automatic);
    const json::Value upgraded = parse(staged.contents);
    EXPECT_EQ(*upgraded.at_pointer("/document/docVersion"), json::Value::integer(4));
    EXPECT_EQ(*upgraded.at_pointer("/document/width"), json::Value::integer(200));
}

// Neither a preloader of the current version nor a project without one may get an entry, or
// opening such a project would show it as modified.
TEST(StagePreloaderUpgrade, LeavesOthersAlone) {
    {
        SCOPED_TRACE("a current preloader");
        ShowProject show;
        ASSERT_TRUE(stage_preloader_upgrade(show.project, show.path));
        EXPECT_TRUE(show.project.file_set.empty());
    }
    {
        SCOPED_TRACE("no custom preloader");
        KESMO_PARSE_OK(plain, R"({"document":{"docVersion":4,"scenes":[],"resources":[]}})");
        // The path leads nowhere, so success shows that a project without a custom preloader is
        // answered without needing its files.
        ASSERT_TRUE(stage_preloader_upgrade(plain, "/nowhere/Plain.kesmo"));
        EXPECT_TRUE(plain.file_set.empty());
    }
}

// The row name selects the setup below, and the last else serves the row about the legacy file. A
// new row needs a branch of its own, or it would silently get that setup.
TEST(StagePreloaderUpgrade, Refusals) {
    struct Row {
        std::string name;
        std::string message;
    };
    const Row rows[] = {
        {"stored document outside the resource folder", "Resource outside project"},
        {"package without the preloader",
         "Missing package entry kesmo-studio_res/preloader/preloader.kesmo"},
        {"invalid legacy name", "Invalid project resource filename"},
        {"legacy file under neither name", "No such file or directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShowProject show;
        fs::path path = show.path;
        const fs::path preloader = show.resource_folder() / "preloader";
        // The edited preloader is an old one in memory.
        show.project.file_set["preloader/preloader.kesmo"] =
            FileSetEntry{preloader_of_version(3, "[]"), std::nullopt, false};
        if (row.name == "stored document outside the resource folder") {
            write_file(show.folder / "elsewhere.kesmo", preloader_of_version(4, "[]"));
            // The stored file has to go first, since create_symlink fails on an existing path. The
            // link sits inside the resource folder but leads out of it, so checking the name alone
            // would not catch it.
            fs::remove(preloader / "preloader.kesmo");
            fs::create_symlink(show.folder / "elsewhere.kesmo", preloader / "preloader.kesmo");
        } else if (row.name == "package without the preloader") {
            // The project in memory stays the same; only the path now names a package, which has
            // the manifest and a logo but no preloader entry.
            path = show.folder / "Show.kesmopack";
            write_file(path, ZipBuilder()
                                 .add("kesmo-studio.kesmo", read_file(show.path))
                                 .add("kesmo-studio_res/logo.png", "logo")
                                 .build());
        } else if (row.name == "invalid legacy name") {
            show.project.file_set["preloader/preloader.kesmo"].contents =
                preloader_of_version(1, R"([{"id":1,"type":0,"fileName":"a:b.png"}])");
        } else {
            show.project.file_set["preloader/preloader.kesmo"].contents =
                preloader_of_version(1, R"([{"id":1,"type":0,"fileName":"gone.png"}])");
        }
        // Taken after the setup, so the comparison covers just the call: neither the file set nor
        // the files on disk may change on a refusal.
        const auto before = show.project.file_set;
        const std::string tree = tree_digest(show.folder.path());
        auto staged = stage_preloader_upgrade(show.project, path);
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error().message, row.message);
        EXPECT_EQ(show.project.file_set, before);
        EXPECT_EQ(tree_digest(show.folder.path()), tree);
    }
}

// A history of five steps over Show: two scene renames, the preloader
// edited (merged from its editor), the script changed, one more rename.
struct EditedShow {
    ShowProject show;
    // Read while show is still untouched, which works because show is declared first.
    std::string disk_preloader =
        read_file(show.resource_folder() / "preloader" / "preloader.kesmo");
    std::string edited_preloader;

    void rename(const std::string& name) {
        auto outcome =
            apply_manifest_edit(show.project, [&](json::Value& document) -> Result<void> {
                document.at_pointer("/scenes/0")->as_object().set("name", name);
                return {};
            });
        ASSERT_TRUE(outcome) << outcome.error().message;
        commit_undoable(show.project, *outcome, undo_record(HistoryTarget{}, "Rename Scene"));
    }

    // Takes the snapshot before the change and pushes it afterwards. The order matters: a snapshot
    // taken later would hold the changed state, and undoing the step would restore nothing.
    template <class Change>
    void step(const std::string& label, Change&& change) {
        Project before = history_snapshot(show.project);
        change(show.project);
        push_history_record(show.project, std::move(before), undo_record(HistoryTarget{}, label));
    }

    EditedShow() {
        rename("A");
        rename("B");
        // The edit happens in the preloader's own working copy and leaves no step in the parent.
        // The parent's step is the merge below, which stages the preloader as a sidecar.
        WorkingCopy preloader = show.open(RelatedKind::Preloader);
        edit_document(preloader.project, [](json::Value& document) {
            document.as_object().set("width", json::Value::integer(250));
        });
        edited_preloader = manifest_text(preloader.project);
        step("Edit Preloader", [&](Project& project) {
            ASSERT_TRUE(merge_related_document(project, preloader.link, preloader.project));
        });
        step("Edit Script", [](Project& project) {
            project.file_set["app.js"] =
                FileSetEntry{"script 2", std::string("function app() { return 2; }\n"), false};
        });
        rename("C");
    }
};

TEST(RebaseHistoryAfterSave, UndoingPastASavedChangeShowsItModified) {
    EditedShow edited;
    Project& current = edited.show.project;
    ASSERT_EQ(current.undo_list.size(), 5u);
    const std::string disk_script = "function app() { return 2; }\n";
    // An unchanged preloader file that the save does not write stays.
    current.file_set["preloader/preloader_res/spin.png"] =
        FileSetEntry{"PNG spin bytes", std::string("PNG spin bytes"), true};
    const std::string text = manifest_text(current);

    // The save wrote the project as it is now, its sidecars with it.
    Project saved = history_snapshot(current);
    // The saved snapshot lacks this entry, as for a save that didn't write the file. The current
    // project must therefore keep it, while the entries the save did write are dropped because
    // they now equal the disk.
    saved.file_set.erase("preloader/preloader_res/spin.png");
    rebase_history_after_save(current, std::move(saved));

    EXPECT_EQ(manifest_text(current), text);
    EXPECT_EQ(current.file_set,
              (std::map<std::string, FileSetEntry>{
                  {"preloader/preloader_res/spin.png",
                   FileSetEntry{"PNG spin bytes", std::string("PNG spin bytes"), true}}}));

    // Entry by entry, oldest first: the state before each step.
    const FileSetEntry old_preloader{edited.disk_preloader, edited.edited_preloader, false};
    const FileSetEntry old_script{disk_script, std::string("script 2"), false};
    // An older state that held no entry for a file relied on the disk having the old text. After
    // the save it needs an entry, up to the step that changed the file. So app.js appears in the
    // first four states, the preloader in the first three, and the state before "C" needs neither.
    const std::vector<std::map<std::string, FileSetEntry>> expected = {
        {{"app.js", old_script}, {"preloader/preloader.kesmo", old_preloader}}, // before "A"
        {{"app.js", old_script}, {"preloader/preloader.kesmo", old_preloader}}, // before "B"
        {{"app.js", old_script},
         {"preloader/preloader.kesmo", old_preloader}}, // before the preloader
        {{"app.js", old_script}},                       // before the script
        {},                                             // before "C"
    };
    const std::vector<std::string> labels = {"Rename Scene", "Rename Scene", "Edit Preloader",
                                             "Edit Script", "Rename Scene"};
    ASSERT_EQ(current.undo_list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(current.undo_list[i].label, labels[i]);
        EXPECT_EQ(current.undo_list[i].snapshot->file_set, expected[i]);
    }

    // Undoing to before the preloader's edit shows it modified again.
    for (int i = 0; i < 3; ++i)
        undo_step(current);
    // Three undos take back "C", the script and the preloader merge, which lands on the third
    // state from the list above.
    EXPECT_EQ(current.file_set.at("preloader/preloader.kesmo"), old_preloader);
    EXPECT_TRUE(has_modified_files(current));
}

TEST(RebaseHistoryAfterSave, HistoryFollowsPendingFilesAndDropsLoadedOnes) {
    ShowProject show;
    Project& current = show.project;
    // Before the step, the script was pending and a symbol file only loaded.
    current.renamed_files["app.js"] = bytes("pending script");
    current.file_set["Badge.kesmosym"] = FileSetEntry{"{}", std::string("{}"), true};
    // The snapshot must be taken between the two settings of app.js, so that the undo state holds
    // "pending script" and the current project "script 3".
    Project before = history_snapshot(current);
    current.renamed_files["app.js"] = bytes("script 3");
    current.file_set["app.js"] = FileSetEntry{"script 3", std::string("on disk"), false};
    push_history_record(current, std::move(before), undo_record(HistoryTarget{}, "Edit Script"));

    Project saved = history_snapshot(current);
    // The saved text differs from the current "script 3" on purpose: the checks below can then
    // tell whether the rebase takes the baseline from what was saved or from what is open.
    saved.file_set["app.js"].contents = "script 4";
    rebase_history_after_save(current, std::move(saved));

    const ProjectState& state = *current.undo_list.at(0).snapshot;
    EXPECT_EQ(state.renamed_files.at("app.js"), "script 4");
    // The state before the step had the script as a pending file. Its text becomes the contents of
    // a sidecar entry, against the saved "script 4", so undoing brings back "pending script" as a
    // change.
    EXPECT_EQ(state.file_set.at("app.js"),
              (FileSetEntry{"pending script", std::string("script 4"), false}));
    // The Badge entry was automatic with contents equal to its baseline, so it holds no change the
    // undo state would need.
    EXPECT_FALSE(state.file_set.contains("Badge.kesmosym"));
    EXPECT_EQ(current.renamed_files.at("app.js"), "script 4");
    EXPECT_TRUE(current.file_set.empty());
}

TEST(RebaseHistoryAfterSave, SavedExportSettingsAreNoChangeAnyMore) {
    KESMO_PARSE_OK(saved_text,
                   R"({"document":{"docVersion":4,"scenes":[]},"htmlExportConfig":{"a":1}})");
    Project current = clone_project(saved_text);
    // Settings the save wrote, and settings newer than what it wrote.
    current.pending_html_export_config = R"({"a":1})";
    current.pending_video_config = R"({"b":2})";
    rebase_history_after_save(current, clone_project(saved_text));
    EXPECT_FALSE(current.pending_html_export_config);
    EXPECT_EQ(current.pending_video_config, std::optional<std::string>(R"({"b":2})"));
}

} // namespace
} // namespace kesmo::project

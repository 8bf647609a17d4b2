// Save, Save As and Save as Package as the editor page asks for them: the
// destination question, the overwrite confirmation, the upgrade question,
// the package panel, and what may change on disk while they are open.

#include <algorithm>
#include <future>

#include <gtest/gtest.h>
#include <unistd.h>

#include <kesmo/app/documents/auto_backup.hpp>
#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/documents/related_snapshot.hpp>
#include <kesmo/app/documents/saving.hpp>
#include <kesmo/project/files/project_lock.hpp>

#include "../support/documents_app.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::DocumentsApp;
using testing::eventually;
using testing::read_file;
using testing::Reply;
using testing::TempHome;
using testing::write_file;

const fs::path fixture = fs::path(KESMO_FIXTURES) / "app" / "documents" / "Two.kesmo";

// Lays out what a loose project looks like on disk: for "Two", Two/Two.kesmo next to an empty
// Two/Two_res. fs::copy_file throws when the target exists, so each name can be used once per
// home.
fs::path copy_project(const TempHome& home, const std::string& name) {
    const fs::path folder = home.root / name;
    fs::create_directories(folder / (name + "_res"));
    fs::copy_file(fixture, folder / (name + ".kesmo"));
    return folder / (name + ".kesmo");
}

// Each test gets a home of its own, so locks, backups and preferences of one cannot reach the
// next. Documents is made up front because the package panel is expected to start there.
class SaveFlow : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(home.root / "Documents"); }

    TempHome home;
};

// The page's questions stay open for the test to answer.
struct Page {
    // An empty answer from the policy settles nothing, so an export call that asks a question
    // stays pending until answer() sends a reply for its token.
    explicit Page(DocumentsApp& docs) : docs(docs) {
        docs.policy->file_answer = [](const json::Value&) { return std::optional<std::string>(); };
    }

    // Makes an unsaved change through the same edit command the page uses. The name is pasted into
    // the JSON as it stands, so it must need no escaping. The assertion leaves only this helper;
    // the calling test goes on after a failed rename.
    void rename(const std::string& label, const std::string& name) {
        const Reply renamed =
            docs.call(label, "edit",
                      docs.route(label, R"(,"action":"rename","scene":1,"name":")" + name + "\""));
        ASSERT_TRUE(renamed.resolved) << json::write_compact(renamed.value);
    }

    // Runs the save on a thread of its own, because the call does not return until its questions
    // are answered and the test has to answer them meanwhile. The future comes from std::async, so
    // destroying it waits for the call: a test that leaves a question open hangs there instead of
    // failing.
    std::future<Reply> start(const std::string& label, const std::string& format) {
        std::lock_guard lock(docs.log->mutex);
        // Counted before the call is launched, so question() passes over everything asked by
        // earlier saves and cannot miss one asked at once by this save.
        seen = docs.log->questions.size();
        const std::string arguments = docs.route(label, R"(,"format":")" + format + "\"");
        return std::async(std::launch::async, [this, label, arguments] {
            return docs.call(label, "export_project", arguments);
        });
    }

    // The next question's token, once it is of that kind.
    std::string question(const std::string& kind) {
        // Stays empty when the wait runs out; the failed expectation names the kind that was
        // awaited.
        std::string token;
        EXPECT_TRUE(eventually([&] {
            std::lock_guard lock(docs.log->mutex);
            // Only the question at index `seen` is looked at. If it is of another kind the wait
            // goes on until it times out, so a question asked out of order fails the test instead
            // of being skipped.
            if (docs.log->questions.size() <= seen)
                return false;
            const json::Value& asked = docs.log->questions[seen];
            if (asked.find("kind")->as_string() != kind)
                return false;
            token = asked.find("token")->as_string();
            // Moves past this question, so the next call finds the following one of the same save,
            // such as "upgrade" after "project-destination".
            ++seen;
            return true;
        })) << kind;
        return token;
    }

    // Sends one reply and returns what the command gave back, as compact JSON. "null" means the
    // question is settled; "confirm-overwrite" or an error message means it is still open, and the
    // same token takes the next reply. The result of the save itself arrives through the future
    // from start().
    std::string answer(const std::string& label, const std::string& token,
                       const std::string& choice, const std::string& name = "",
                       bool default_location = false) {
        std::string arguments = R"({"token":")" + token + R"(","choice":")" + choice + "\"";
        // A reply without a name carries no destination, as "Yes", "No" and "Cancel" do. With one,
        // `location` must have been set by the test: name "Fresh" in location L stands for
        // L/Fresh/Fresh.kesmo.
        if (!name.empty())
            arguments += R"(,"destination":{"name":")" + name + R"(","location":")" +
                         location.string() + R"(","defaultLocation":)" +
                         (default_location ? "true" : "false") + "}";
        return json::write_compact(docs.call(label, "answer_file_prompt", arguments + "}").value);
    }

    DocumentsApp& docs;
    fs::path location;
    // Index into the log of the next question to look at; set by start() and moved on by
    // question().
    std::size_t seen = 0;
};

// Folds both ways a call can end into one string. A path comes out as a quoted JSON string, a
// cancelled save as null, and a refusal as the word error followed by the quoted message.
std::string outcome(const Reply& reply) {
    return (reply.resolved ? "" : "error ") + json::write_compact(reply.value);
}

// One document goes through all the steps, from Two to Three to Fresh, and each step relies on
// where the previous one left the session and its lock. Steps cannot be reordered or run alone.
TEST_F(SaveFlow, SaveAsAsksWhereAndReplacesOnlyWhatTheUserConfirmed) {
    const fs::path path = copy_project(home, "Two");
    const fs::path other = copy_project(home, "Other");
    const fs::path three = copy_project(home, "Three");
    DocumentsApp docs;
    Page page(docs);
    page.location = home.root;
    docs.drive([&] {
        const std::string label = docs.open(path);
        // Opened only so that it counts as a project in use; its label is not needed.
        docs.open(other);
        page.rename(label, "Changed");

        // Another open project cannot be replaced; the root's own file can,
        // as a plain save.
        auto saving = page.start(label, "project");
        std::string token = page.question("project-destination");
        // The file exists, so the overwrite question comes first. That the project is open
        // elsewhere is reported only after "Yes", and the token stays good for another
        // destination.
        EXPECT_EQ(page.answer(label, token, "OK", "Other"), R"("confirm-overwrite")");
        EXPECT_EQ(page.answer(label, token, "Yes"),
                  R"("Cannot overwrite a project that is currently open.")");
        // The same token again, now naming the document's own file. It is open too, but by this
        // very window, so the confirmed overwrite goes through.
        EXPECT_EQ(page.answer(label, token, "OK", "Two"), R"("confirm-overwrite")");
        EXPECT_EQ(page.answer(label, token, "Yes"), "null");
        EXPECT_EQ(outcome(saving.get()), json::write_compact(json::Value(path.string())));
        EXPECT_NE(read_file(path).find("\"Changed\""), std::string::npos);
        // The refused overwrite must not have touched the other project, which still equals the
        // fixture byte for byte.
        EXPECT_EQ(read_file(other), read_file(fixture));
        EXPECT_FALSE(docs.with_session(label, [](Session& s) { return has_unsaved_changes(s); }));

        // A closed project the user agreed to replace: written over, and the
        // document goes on there, locked.
        page.rename(label, "Replaced");
        saving = page.start(label, "project");
        token = page.question("project-destination");
        EXPECT_EQ(page.answer(label, token, "OK", "Three"), R"("confirm-overwrite")");
        EXPECT_EQ(page.answer(label, token, "Yes"), "null");
        EXPECT_EQ(outcome(saving.get()), json::write_compact(json::Value(three.string())));
        EXPECT_NE(read_file(three).find("\"Replaced\""), std::string::npos);
        // The project left behind keeps its last saved state, with "Changed" in it and not the
        // later name.
        EXPECT_EQ(read_file(path).find("\"Replaced\""), std::string::npos);
        // A lock can be had only while nobody holds it. Failing on Three shows that the session
        // took the new file's lock, and succeeding on Two shows that it gave up the old one. The
        // lock taken by the check itself is a temporary, released at the end of the statement.
        EXPECT_FALSE(project::lock_loose_project(three));
        EXPECT_TRUE(project::lock_loose_project(path));
        EXPECT_EQ(docs.platform.window(label)->spec.title, "Three.kesmo - Kesmo Studio");

        // Cancel answers null and writes nothing.
        saving = page.start(label, "project");
        token = page.question("project-destination");
        EXPECT_EQ(page.answer(label, token, "Cancel"), "null");
        // A cancelled save resolves with null and is not reported as an error.
        EXPECT_EQ(outcome(saving.get()), "null");

        // A backup waiting where the new project would go is another
        // project's unsaved work.
        const fs::path waiting = home.root / "Waiting" / "Waiting.kesmobak";
        // Only the backup is put there, with no Waiting.kesmo beside it.
        fs::create_directories(waiting.parent_path());
        write_file(waiting, "unsaved work");
        saving = page.start(label, "project");
        token = page.question("project-destination");
        // Without a project file there is nothing to confirm, so the destination is accepted at
        // once and the refusal comes as the result of the save.
        EXPECT_EQ(page.answer(label, token, "OK", "Waiting"), "null");
        EXPECT_EQ(outcome(saving.get()),
                  R"(error "This project has recovery data. Choose another name.")");
        EXPECT_EQ(read_file(waiting), "unsaved work");
        // The refusal must come before anything is written, or a fresh project would sit beside a
        // backup that does not belong to it.
        EXPECT_FALSE(fs::exists(waiting.parent_path() / "Waiting.kesmo"));

        // A new project, its folder made here, its location the default now.
        saving = page.start(label, "project");
        token = page.question("project-destination");
        // The last argument sends defaultLocation as true, which makes the chosen location, not
        // the new project's folder, the preference checked below.
        EXPECT_EQ(page.answer(label, token, "OK", "Fresh", true), "null");
        const fs::path fresh = home.root / "Fresh" / "Fresh.kesmo";
        EXPECT_EQ(outcome(saving.get()), json::write_compact(json::Value(fresh.string())));
        // The saved text kept in the session has to match the file byte for byte, since later
        // comparisons with the disk build on it.
        EXPECT_EQ(read_file(fresh),
                  docs.with_session(label, [](Session& s) { return s.saved_text; }));
        EXPECT_EQ(lock_shared(docs.app.states.get<Requests>().preferences)->default_location,
                  home.root.string());
    });
}

// Every case changes something between a question and its answer, then expects the save to notice.
// The upgrade question is the useful moment, because it comes after the destination has been
// agreed and before anything is written.
TEST_F(SaveFlow, WhatChangesWhileTheQuestionsAreOpenStopsTheSave) {
    const fs::path path = copy_project(home, "Two");
    const fs::path three = copy_project(home, "Three");
    DocumentsApp docs;
    Page page(docs);
    page.location = home.root;
    docs.drive([&] {
        const std::string label = docs.open(path);
        // As a document read from an older format.
        docs.with_session(label, [](Session& s) { s.format_code = 3; });
        // Only the session's format number was lowered; the file on disk is untouched. The rename
        // gives the save something that can be seen in the file.
        page.rename(label, "Changed");
        // Taken after the rename, which stays in memory, so this is still the text of the opened
        // file.
        const std::string before = read_file(path);

        // An older format asks first; any answer but "Yes" writes nothing.
        for (const char* choice : {"No", "Cancel"}) {
            // Each round starts a whole new save, and the upgrade is asked again each time: a
            // refusal is not remembered.
            auto saving = page.start(label, "save");
            const std::string token = page.question("upgrade");
            EXPECT_EQ(page.answer(label, token, choice), "null");
            EXPECT_EQ(outcome(saving.get()), "null") << choice;
            EXPECT_EQ(read_file(path), before) << choice;
        }

        // The confirmed destination is deleted while the upgrade is asked.
        auto saving = page.start(label, "project");
        std::string token = page.question("project-destination");
        // The questions come in a fixed order here: destination, overwrite, upgrade. The write
        // follows the last "Yes".
        EXPECT_EQ(page.answer(label, token, "OK", "Three"), R"("confirm-overwrite")");
        EXPECT_EQ(page.answer(label, token, "Yes"), "null");
        token = page.question("upgrade");
        // Removes the folder with the project in it. The user agreed to replace a certain file,
        // and its absence counts as a change just as new content would.
        fs::remove_all(three.parent_path());
        EXPECT_EQ(page.answer(label, token, "Yes"), "null");
        EXPECT_EQ(outcome(saving.get()),
                  R"(error "The destination changed during overwrite confirmation")");
        // The save must not put a new project in place of the deleted one after the refusal.
        EXPECT_FALSE(fs::exists(three));

        // The window's document moves to another file meanwhile.
        saving = page.start(label, "project");
        token = page.question("project-destination");
        // Nothing is there under this name, so no overwrite question comes between the destination
        // and the upgrade.
        EXPECT_EQ(page.answer(label, token, "OK", "Moved"), "null");
        token = page.question("upgrade");
        // Kept so that the session can be pointed back at its own file; the final save in place
        // depends on it.
        const fs::path own = docs.with_session(label, [](Session& s) { return s.project_path; });
        // Changes the path behind the open question. The save remembers the path it began with and
        // refuses when the session no longer has it.
        docs.with_session(label, [&](Session& s) { s.project_path = home.root / "Else.kesmo"; });
        EXPECT_EQ(page.answer(label, token, "Yes"), "null");
        EXPECT_EQ(outcome(saving.get()),
                  R"(error "The document changed location or format during confirmation")");
        EXPECT_FALSE(fs::exists(home.root / "Moved" / "Moved.kesmo"));
        docs.with_session(label, [&](Session& s) { s.project_path = own; });

        // "Yes" upgrades and writes in place.
        saving = page.start(label, "save");
        token = page.question("upgrade");
        EXPECT_EQ(page.answer(label, token, "Yes"), "null");
        EXPECT_EQ(outcome(saving.get()), json::write_compact(json::Value(path.string())));
        EXPECT_NE(read_file(path).find("\"Changed\""), std::string::npos);
        // The session takes the new number along with the file, from 3 to 4, so it no longer
        // counts as an older format.
        EXPECT_EQ(docs.with_session(label, [](Session& s) { return s.format_code; }), 4u);
    });
}

// Calls the save directly with SaveChecks, the conditions that confirmation leaves behind, and no
// page in between. This pins the last look at the disk and at the session, taken just before
// writing.
TEST_F(SaveFlow, ConfirmedDestinationsAreCheckedAgainBeforeTheyAreReplaced) {
    const fs::path path = copy_project(home, "Two");
    const fs::path three = copy_project(home, "Three");
    DocumentsApp docs;
    docs.drive([&] {
        const std::string label = docs.open(path);
        // Stands for the state of the file the user saw when agreeing to replace it. Dereferencing
        // it requires the file to exist.
        const std::string revision = *project::disk_state_token(three);
        SaveChecks checks;
        checks.destination_revision = revision;
        // Changed by another program since the confirmation: left as it is.
        const std::string theirs = read_file(three) + "\n";
        // One added newline is enough: the project still means the same, but the file is no longer
        // the one that was confirmed.
        write_file(three, theirs);
        auto refused =
            save_related_document(docs.app, label, SaveKind::project, three, true, checks);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message,
                  "The project has changed on disk. Use Save As to keep your changes.");
        // Compared with the changed text, not with the fixture, to show that the other program's
        // version survives.
        EXPECT_EQ(read_file(three), theirs);
        EXPECT_TRUE(project::lock_loose_project(three)); // not kept locked
        // The document as the user confirmed it, elsewhere by now.
        SaveChecks moved;
        // A path the session does not have. The destination itself is free, so this mismatch alone
        // causes the refusal.
        moved.expected_path = home.root / "Else.kesmo";
        refused = save_related_document(docs.app, label, SaveKind::project, home.root / "New.kesmo",
                                        false, moved);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message,
                  "The document changed location or format during confirmation");
        EXPECT_FALSE(fs::exists(home.root / "New.kesmo"));
    });
}

TEST_F(SaveFlow, ChangedByAnotherProgramWhileOpen) {
    const fs::path path = copy_project(home, "Two");
    DocumentsApp docs;
    Page page(docs);
    page.location = home.root;
    docs.drive([&] {
        const std::string label = docs.open(path);
        page.rename(label, "Mine");
        // As `sed -i` would: a new file renamed over the old one.
        std::string theirs = read_file(path);
        // Replaces the 15 characters of `"docVersion": 4` with the same member holding one more
        // space, 16 in all. The JSON value stays equal while the bytes differ, so the change has
        // to be noticed from the file and not from its meaning. If the fixture lacked that text,
        // replace() would throw.
        theirs.replace(theirs.find("\"docVersion\": 4"), 15, "\"docVersion\":  4");
        write_file(path.string() + ".sed", theirs);
        // A rename puts a different inode at the path, so a look through a descriptor opened
        // earlier would still show the old content. The check has to go by the path.
        fs::rename(path.string() + ".sed", path);

        // The format is current and the destination is the document's own file, so no question is
        // asked and the result can be read right away.
        auto saving = page.start(label, "save");
        EXPECT_EQ(outcome(saving.get()),
                  R"(error "The project has changed on disk. Use Save As to keep your changes.")");
        EXPECT_EQ(read_file(path), theirs);

        // The way out that the message offers: a new destination leaves the changed file alone, so
        // the save goes through although saving in place is still refused.
        saving = page.start(label, "project");
        const std::string token = page.question("project-destination");
        EXPECT_EQ(page.answer(label, token, "OK", "Kept"), "null");
        const fs::path kept = home.root / "Kept" / "Kept.kesmo";
        EXPECT_EQ(outcome(saving.get()), json::write_compact(json::Value(kept.string())));
        EXPECT_NE(read_file(kept).find("\"Mine\""), std::string::npos);
        // The other program's text survives both the refused save and the successful one.
        EXPECT_EQ(read_file(path), theirs);
    });
}

// Once the edits are safe in the new project, a backup left beside the old one would offer work
// for recovery that is no longer lost.
TEST_F(SaveFlow, SavedAsANewProjectTheOldBackupGoes) {
    const fs::path path = copy_project(home, "Two");
    const fs::path backup = project::backup_file_path(path);
    // Declared before the app, which keeps a pointer to it, so that it is destroyed after the app.
    ManualClock clock;
    DocumentsApp docs(&clock);
    Page page(docs);
    // One minute between backups, so advancing the clock by 60 seconds is just enough for the pass
    // below.
    lock_shared(docs.app.states.get<Requests>().preferences)->minutes = 1;
    docs.drive([&] {
        const std::string label = docs.open(path);
        page.rename(label, "Unsaved");
        clock.advance(std::chrono::seconds(60));
        // The pass is called by hand, with no waiting for a timer.
        auto_backup_pass(docs.app);
        ASSERT_TRUE(fs::exists(backup));
        const fs::path fresh = home.root / "Fresh" / "Fresh.kesmo";
        // A direct call has no destination question in front of it, so the test provides the
        // folder.
        fs::create_directories(fresh.parent_path());
        ASSERT_TRUE(save_related_document(docs.app, label, SaveKind::project, fresh, false));
        EXPECT_FALSE(fs::exists(backup));
        // The edits went to the backup and then to the new project; the old project file was never
        // written.
        EXPECT_EQ(read_file(path), read_file(fixture));
        EXPECT_NE(read_file(fresh).find("\"Unsaved\""), std::string::npos);
    });
}

// Covers both sources of a folder: an entry in user-dirs.dirs, and the named folder under the home
// directory when there is no entry.
TEST(StandardLocations, EachIdTakesTheDesktopsFolderOrTheHomeFoldersNamedOne) {
    TempHome home;
    // Documents has an entry relative to $HOME and Videos an absolute one, while Music and
    // Pictures have none. So 1001 becomes Dokumente under the home, 1003 becomes /srv/Films and
    // 1004 falls back to Music under the home. The folders need not exist.
    write_file(home.config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                               "XDG_VIDEOS_DIR=\"/srv/Films\"\n");
    const std::string documents = (home.root / "Dokumente").string();
    const std::string videos = "/srv/Films";
    const std::string music = (home.root / "Music").string();
    const std::string pictures = (home.root / "Pictures").string();
    // The whole map is compared, so a missing or additional id fails as well. Ids without a folder
    // are present with an empty string, not left out.
    const StandardLocations expected = {
        {1001, documents}, {1002, documents}, {1003, videos},   {1004, music}, {1005, pictures},
        {1006, documents}, {1007, documents}, {1008, ""},       {1009, ""},    {1010, ""},
        {1011, ""},        {1012, documents}, {1013, pictures}, {1014, music}, {1015, videos},
        {1016, documents}, {1017, documents}, {1018, ""},       {1019, ""},    {1020, ""},
    };
    EXPECT_EQ(standard_locations(), expected);

    fs::remove(home.config / "user-dirs.dirs");
    // A second call must read the file's state again: the entries seen before may not linger once
    // the file is gone.
    const StandardLocations unset = standard_locations();
    EXPECT_EQ(unset.at(1001), (home.root / "Documents").string());
    EXPECT_EQ(unset.at(1003), (home.root / "Videos").string());
    EXPECT_EQ(unset.at(1015), (home.root / "Videos").string());
}

TEST_F(SaveFlow, ASavedFamilyReloadsItsStageAndRemembersTheStandardFolders) {
    const fs::path path = copy_project(home, "Two");
    DocumentsApp docs;
    Page page(docs);
    docs.drive([&] {
        const std::string label = docs.open(path);
        // The cast gives null for any other kind of stage; the assertion below checks that once,
        // and the later dereferences rely on it.
        auto stage = [&] {
            return docs.with_session(
                label, [](Session& s) { return dynamic_cast<HeadlessStage*>(s.stage.get()); });
        };
        ASSERT_NE(stage(), nullptr);

        // Saved as a new project: the stage reads the new project's files,
        // and the session takes the user's folders.
        page.rename(label, "Moved");
        const fs::path fresh = home.root / "Fresh" / "Fresh.kesmo";
        fs::create_directories(fresh.parent_path());
        ASSERT_TRUE(save_related_document(docs.app, label, SaveKind::project, fresh, false));
        // Exactly one reload, with the new path: the rename before the save caused none.
        EXPECT_EQ(stage()->reloads, std::vector<fs::path>{fresh});
        // The session receives the folders when it moves to the new project, and the file shows
        // them from the next save on.
        EXPECT_EQ(docs.with_session(label, [](Session& s) { return s.standard_locations; }),
                  standard_locations());

        // The next save writes them into the manifest's locations.
        page.rename(label, "Again");
        ASSERT_TRUE(save_document(docs.app, label));
        // Saving in place reloads the stage too, so the same path is listed twice.
        EXPECT_EQ(stage()->reloads, (std::vector<fs::path>{fresh, fresh}));
        const auto saved = json::parse(read_file(fresh));
        ASSERT_TRUE(saved);
        const json::Value* locations = saved->find("locations");
        ASSERT_NE(locations, nullptr);
        // This home has no user-dirs.dirs, so the folder is the plain Documents one.
        EXPECT_EQ(locations->find("1001")->as_string(), (home.root / "Documents").string());
        EXPECT_EQ(locations->find("1020")->as_string(), "");
        EXPECT_FALSE(docs.with_session(label, [](Session& s) { return has_unsaved_changes(s); }));

        // A stage that cannot reload: the files are written all the same,
        // and the caller is told.
        stage()->reload_fails_with = "no stage files";
        const std::string told =
            "The project was saved. Canvas could not reload its resources: no stage files";
        page.rename(label, "Unreloaded");
        const auto in_place = save_document(docs.app, label);
        // A failed result does not mean that nothing was saved. Callers have to show the message
        // without treating the document as unsaved, as the next checks confirm.
        ASSERT_FALSE(in_place);
        EXPECT_EQ(in_place.error().message, told);
        EXPECT_NE(read_file(fresh).find("\"Unreloaded\""), std::string::npos);
        EXPECT_FALSE(docs.with_session(label, [](Session& s) { return has_unsaved_changes(s); }));

        const fs::path other = home.root / "Other" / "Other.kesmo";
        fs::create_directories(other.parent_path());
        const auto moved = save_related_document(docs.app, label, SaveKind::project, other, false);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().message, told);
        // Save As completes its move as well: the session belongs to the new file even though the
        // call reports an error.
        EXPECT_EQ(docs.with_session(label, [](Session& s) { return s.project_path; }), other);
        EXPECT_NE(read_file(other).find("\"Unreloaded\""), std::string::npos);
    });
}

// The merge brings a project's output locations up to date: "1000" its web
// export folder (empty without one), then the standard folders, and a
// `videoConfig` kept inside `document` moves to the top level. The sessions
// keep their own texts.
TEST_F(SaveFlow, TheMergeBringsTheOutputLocationsUpToDate) {
    // Written compactly by hand; the checks parse it and write it again before comparing, so only
    // its members and their values matter.
    const std::string video =
        R"({"video_format":0,"output_file":"/tmp/a.mp4","project_location":"",)"
        R"("keep_aspect_ratio":true,"export_audio":false,"video_width":1280,"video_height":720,)"
        R"("video_framerate":30,"video_quality":80,"video_pics_group":12,"audio_channels":2,)"
        R"("audio_samplerate":44100,"audio_bitrate":128})";
    const fs::path path = copy_project(home, "Two");
    const fs::path older = home.root / "Older" / "Older.kesmo";
    {
        // The earlier layout: the video settings inside the document.
        std::string text = read_file(fixture);
        // Finds the first brace after the "document" key, which opens that object, and inserts the
        // settings as its first member. The trailing comma is valid because the fixture's document
        // has members of its own.
        const std::size_t document = text.find("\"document\"");
        const std::size_t open = text.find('{', document);
        text.insert(open + 1, "\"videoConfig\":" + video + ",");
        write_file(older, text);
        fs::create_directories(home.root / "Older" / "Older_res");
    }
    DocumentsApp docs;
    docs.drive([&] {
        const std::string two = docs.open(path);
        const std::string old_layout = docs.open(older);
        // Takes the merged project out of a fresh snapshot. When the merge fails, an empty project
        // is returned, so the test goes on to failed comparisons and does not dereference an
        // error.
        const auto merged = [&](const std::string& label) {
            auto snapshot = related_documents_of_label(docs.app, label);
            EXPECT_TRUE(snapshot) << snapshot.error().message;
            return snapshot ? std::move(snapshot->project) : project::Project();
        };
        // Text that does not parse becomes a default value, in which the lookups below find
        // nothing.
        const auto top = [](const project::Project& project) {
            auto value = json::parse(project.text.view());
            return value ? std::move(*value) : json::Value();
        };
        // Returns compact JSON, so an empty string shows as two quotes and cannot be confused with
        // an absent member, which gives the bare word none.
        const auto member = [](const json::Value& value, const char* pointer) {
            const json::Value* found = value.at_pointer(pointer);
            return found ? json::write_compact(*found) : std::string("none");
        };
        // Quoted because member() returns strings with their JSON quotes.
        const std::string documents = json::quote((home.root / "Documents").string());
        struct Row {
            const char* name;
            std::optional<fs::path> web_folder;
            bool standard;
            std::string locations;
        };
        // The last row leaves `locations` empty, since its 21 entries are checked one by one
        // further down.
        const Row rows[] = {
            {"no folders", std::nullopt, false, R"({"1000":""})"},
            {"a web export folder", fs::path("/out/web"), false, R"({"1000":"/out/web"})"},
            {"the standard folders too", fs::path("/out/web"), true, ""},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // Both fields are set for every row, so nothing carries over from the row before.
            docs.with_session(two, [&](Session& s) {
                s.html_output_folder = row.web_folder;
                s.standard_locations = row.standard ? standard_locations() : StandardLocations{};
            });
            const json::Value value = top(merged(two));
            if (row.standard) {
                EXPECT_EQ(member(value, "/locations/1000"), R"("/out/web")");
                EXPECT_EQ(member(value, "/locations/1001"), documents);
                EXPECT_EQ(member(value, "/locations/1020"), R"("")");
                // The 20 standard ids from 1001 to 1020, plus "1000" for the web export folder.
                EXPECT_EQ(value.find("locations")->as_object().size(), 21u);
            } else {
                EXPECT_EQ(member(value, "/locations"), row.locations);
            }
            // A project without video settings must not gain an empty member from the merge.
            EXPECT_EQ(member(value, "/videoConfig"), "none");
        }
        // The sessions are left alone.
        EXPECT_EQ(docs.with_session(two, [](Session& s) { return s.project().text.str(); }),
                  read_file(path));
        EXPECT_FALSE(docs.with_session(two, [](Session& s) { return has_unsaved_changes(s); }));

        // The earlier layout's settings move to the top level, as they are.
        const json::Value moved = top(merged(old_layout));
        // The settings are moved, not copied: leaving them in both places would give two versions
        // that could drift apart.
        EXPECT_EQ(member(moved, "/document/videoConfig"), "none");
        EXPECT_EQ(member(moved, "/videoConfig"), json::write_compact(*json::parse(video)));
        EXPECT_EQ(member(moved, "/locations"), R"({"1000":""})");

        // Saved, the project holds them, and the next merge keeps its copy
        // as it is (the very same text, not parsed again).
        ASSERT_TRUE(save_document(docs.app, old_layout));
        EXPECT_EQ(member(top(merged(old_layout)), "/videoConfig"), member(moved, "/videoConfig"));
        const auto kept = merged(old_layout);
        // Compares addresses, not contents. Equal pointers prove that the merge handed on the
        // session's own buffer because nothing needed changing; a rebuilt text with the same bytes
        // would fail here.
        EXPECT_EQ(kept.text.data(), docs.with_session(old_layout, [](Session& s) {
            return s.project().text.data();
        }));
        EXPECT_EQ(read_file(older), kept.text.str());
    });
}

// An open and a save leave the project's own text as the saved one, so an
// unchanged document is told by identity; an edit is still seen.
TEST_F(SaveFlow, OpenAndSaveKeepTheProjectsOwnTextAsTheSavedOne) {
    const fs::path path = copy_project(home, "Two");
    DocumentsApp docs;
    Page page(docs);
    docs.drive([&] {
        const std::string label = docs.open(path);
        // First, whether both texts share one buffer; second, whether the document counts as
        // changed. With a shared buffer no byte has to be compared to know that nothing changed.
        const auto state = [&] {
            return docs.with_session(label, [](Session& s) {
                return std::pair(s.saved_text.shares_with(s.project().text),
                                 has_unsaved_changes(s));
            });
        };
        EXPECT_EQ(state(), std::pair(true, false));
        page.rename(label, "Renamed");
        EXPECT_TRUE(state().second);
        ASSERT_TRUE(save_document(docs.app, label));
        // The save has to adopt the current text as the saved one. Keeping an equal copy would
        // pass the second check and fail the first.
        EXPECT_EQ(state(), std::pair(true, false));
        EXPECT_EQ(docs.with_session(label, [](Session& s) { return s.saved_text.str(); }),
                  read_file(path));
    });
}

// Save As writes the web export folder the document had, then the new
// project forgets it: the next save writes "1000" empty.
TEST_F(SaveFlow, SaveAsForgetsTheWebExportFolder) {
    const fs::path path = copy_project(home, "Two");
    DocumentsApp docs;
    Page page(docs);
    docs.drive([&] {
        const std::string label = docs.open(path);
        docs.with_session(label, [](Session& s) { s.html_output_folder = fs::path("/out/web"); });
        ASSERT_TRUE(save_document(docs.app, label));
        // Reads the folder from the file, not from the session, as the two differ on purpose after
        // Save As. A missing entry gives none, an empty one an empty string.
        const auto web_folder = [](const fs::path& file) {
            const auto value = json::parse(read_file(file));
            const json::Value* folder = value ? value->at_pointer("/locations/1000") : nullptr;
            return folder ? folder->as_string() : std::string("none");
        };
        EXPECT_EQ(web_folder(path), "/out/web");

        const fs::path fresh = home.root / "Fresh" / "Fresh.kesmo";
        fs::create_directories(fresh.parent_path());
        ASSERT_TRUE(save_related_document(docs.app, label, SaveKind::project, fresh, false));
        // The new file is written from the session as it was, before the session forgets the
        // folder.
        EXPECT_EQ(web_folder(fresh), "/out/web");
        EXPECT_FALSE(docs.with_session(label, [](Session& s) { return s.html_output_folder; }));
        page.rename(label, "Again");
        ASSERT_TRUE(save_document(docs.app, label));
        EXPECT_EQ(web_folder(fresh), "");
        // Later saves go to the new project only, so the old one keeps its folder.
        EXPECT_EQ(web_folder(path), "/out/web");
    });
}

// A package is written beside the open document, which stays what it was. Its destination comes
// from the platform's file panel, so these saves ask nothing through the page and can be waited
// for directly.
TEST_F(SaveFlow, APackageGoesWhereThePanelSaysWhenItsExtensionIsOurs) {
    const fs::path path = copy_project(home, "Two");
    const fs::path packs = home.root / "Packs";
    const fs::path zips = home.root / "Zips";
    fs::create_directories(packs);
    fs::create_directories(zips);
    DocumentsApp docs;
    Page page(docs);
    std::mutex mutex;
    std::vector<FileDialog> dialogs;
    std::vector<std::optional<std::string>> answers;
    // Each panel records what it was opened with and takes the first answer off the list. The list
    // must hold one entry for each panel opened, since front() on an empty vector is undefined. An
    // empty entry stands for a cancelled panel.
    docs.platform.set_file_answers(
        [&](const FileDialog& dialog) -> std::optional<std::vector<std::string>> {
            std::lock_guard lock(mutex);
            dialogs.push_back(dialog);
            std::optional<std::string> next = answers.front();
            answers.erase(answers.begin());
            if (!next)
                return std::nullopt;
            return std::vector<std::string>{*next};
        });
    const auto package_directory = [&] {
        return lock_shared(docs.app.states.get<Requests>().preferences)->export_package_directory;
    };
    docs.drive([&] {
        const std::string label = docs.open(path);
        page.rename(label, "Packed");
        // The text of the last save, without the rename, which is still unsaved. It is compared
        // again at the end.
        const std::string saved_text =
            docs.with_session(label, [](Session& s) { return s.saved_text.str(); });
        // The capitals check that the extension is matched without regard to case and that the
        // name is kept as the panel gave it.
        const fs::path package = packs / "Copy.KESMOPACK";
        // In order: cancelled, an extension that is refused, a new package, and the same package
        // again.
        answers = {std::nullopt, (zips / "Copy.zip").string(), package.string(), package.string()};

        EXPECT_EQ(outcome(page.start(label, "package").get()), "null");
        // Neither a cancelled panel nor a refused file may become the folder the next panel starts
        // in.
        EXPECT_EQ(package_directory(), std::nullopt);
        EXPECT_EQ(outcome(page.start(label, "package").get()),
                  R"(error "Unsupported file format.")");
        EXPECT_EQ(package_directory(), std::nullopt);
        EXPECT_FALSE(fs::exists(zips / "Copy.zip"));
        // Playback running stops where it is before the package is written.
        docs.with_session(label, [&](Session& s) {
            // A running clock, started just now, which the package save has to clear.
            s.playback = PlaybackClock{docs.app.clock().now(), 1000, true};
        });
        EXPECT_EQ(outcome(page.start(label, "package").get()),
                  json::write_compact(json::Value(package.string())));
        // The folder is remembered only once a package has been written there.
        EXPECT_EQ(package_directory(), packs.string());
        EXPECT_FALSE(docs.with_session(label, [](Session& s) { return s.playback.has_value(); }));
        const auto scripts = docs.platform.scripts(label);
        // Clearing the session's clock is not enough: the page runs its own animation frames and
        // has to be told to stop them and refresh.
        EXPECT_NE(std::find(scripts.begin(), scripts.end(),
                            "cancelAnimationFrame(playbackFrame); window.refreshEditor?.()"),
                  scripts.end());
        // Over an existing package: replaced whole, no temporary folder left.
        const auto first_size = fs::file_size(package);
        EXPECT_EQ(outcome(page.start(label, "package").get()),
                  json::write_compact(json::Value(package.string())));
        // The same document gives the same size; a package appended to the old one would be
        // larger.
        EXPECT_EQ(fs::file_size(package), first_size);
        // The package is the only entry in the folder, so nothing used for writing remains beside
        // it.
        EXPECT_EQ(std::distance(fs::directory_iterator(packs), fs::directory_iterator()), 1);

        ASSERT_EQ(dialogs.size(), 4u);
        EXPECT_EQ(dialogs[0].title, "Save as Package");
        EXPECT_EQ(dialogs[0].filters,
                  std::vector<std::string>{"Kesmo Studio Package File (*.kesmopack)"});
        // With no remembered folder, the first panel starts in Documents. The fourth starts where
        // the third one's package went.
        EXPECT_EQ(dialogs[0].folder, (home.root / "Documents").string());
        EXPECT_EQ(dialogs[3].folder, packs.string());
        // The open document keeps its file, its text and its title.
        EXPECT_EQ(docs.with_session(label, [](Session& s) { return s.saved_text; }), saved_text);
        // Saving a package does not count as saving the document, so its rename is still unsaved.
        EXPECT_TRUE(docs.with_session(label, [](Session& s) { return has_unsaved_changes(s); }));
        EXPECT_EQ(docs.platform.window(label)->spec.title, "Two.kesmo - Kesmo Studio");
    });
}

} // namespace
} // namespace kesmo::app

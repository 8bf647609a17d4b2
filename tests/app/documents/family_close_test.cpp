// Closing a document family: the fingerprint of what a save would write, the
// check that the family is still what the close question showed, and the
// close flow's questions and answers over a project with symbols and a
// custom preloader.

#include <future>

#include <gtest/gtest.h>

#include <kesmo/app/documents/closing.hpp>
#include <kesmo/app/documents/document_state.hpp>
#include <kesmo/app/documents/family_close.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/state/app.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "../support/document_family.hpp"
#include "../support/documents_app.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::DocumentsApp;
using testing::eventually;
using testing::read_file;
using testing::rename_first_scene;
using testing::Reply;
using testing::TempHome;

// Checks that closing or quitting acts only on the document family the user was asked about. The
// first tests compare the document fingerprint with a reference script and show when the stored
// video settings alter it. The next ones take a family's entries, change a member, and pass the
// old entries to the confirmation, which accepts, declines or reports an error. The rest send page
// commands to a headless application, feed answers to its questions, then look at windows,
// sessions and files on disk. Sessions are the shared state: their closing mark tells a refused
// close from an accepted one.
const fs::path fixtures = fs::path(KESMO_FIXTURES) / "app" / "documents";
using testing::outer_id;

// The fingerprint case as the C++ side reads it.
project::ProjectState case_project(const json::Value& fingerprint_case) {
    // Both lookups are dereferenced directly, so a case must hold a "files" and a "renamed"
    // object, even when one has no entries. They fill separate maps, because the fingerprint is
    // computed from the project state as well as from the manifest text.
    project::ProjectState project;
    for (const auto& [name, content] : fingerprint_case.find("files")->as_object())
        project.file_set.emplace(name, project::FileSetEntry(content.as_string()));
    for (const auto& [name, bytes] : fingerprint_case.find("renamed")->as_object())
        project.renamed_files.emplace(name, project::FileBytes(bytes.as_string()));
    return project;
}

// Runs the reference script and the C++ function on the same case file and compares the results,
// so a change to the fingerprint's layout has to be made on both sides. It needs an interpreter at
// /usr/bin/python3.
TEST(DocumentFingerprint, MatchesTheLayoutWrittenOutInPython) {
    const fs::path folder = fixtures / "fingerprint";
    const auto fingerprint_case = json::parse(read_file(folder / "case.json"));
    ASSERT_TRUE(fingerprint_case);
    const project::ProjectState project = case_project(*fingerprint_case);
    const std::string text = fingerprint_case->find("text")->as_string();
    TempHome home;
    std::set<std::string> seen;
    // The pairs are no mark, video only and html only. Both marks together are not tried, which is
    // why three distinct fingerprints are expected at the end.
    for (const auto& [video, html] : {std::pair{false, false}, {true, false}, {false, true}}) {
        const testing::Outcome reference =
            testing::run({"/usr/bin/python3", (folder / "fingerprint.py").string(),
                          (folder / "case.json").string(), video ? "1" : "0", html ? "1" : "0"},
                         home.root);
        // Stops here when the script fails, showing its error output, since comparing against
        // missing output would only hide the cause.
        ASSERT_EQ(reference.status, 0) << reference.err;
        const std::string fingerprint = document_fingerprint(project, text, video, html);
        // The script ends its output with a newline, so one is added to the fingerprint before
        // comparing.
        EXPECT_EQ(fingerprint + "\n", reference.out) << video << html;
        seen.insert(fingerprint);
    }
    // Only a mark differs, yet every fingerprint does.
    EXPECT_EQ(seen.size(), 3u);
}

// The session overload derives the marks itself, and the overload taking two flags serves as the
// yardstick. Pending settings that differ from the saved ones must give the same result as passing
// true for video. Once the saved copy equals the pending one, the fingerprint returns to the plain
// value although the settings are still set.
TEST(DocumentFingerprint, MarksTheStoredVideoSettingsOnlyWhileChanged) {
    ManualClock clock;
    auto parsed = project::parse_manifest(R"({"document":{"docVersion":4,"scenes":[]}})");
    ASSERT_TRUE(parsed) << parsed.error().message;
    Session session(clock, std::move(*parsed), nullptr);
    // The text is written once, before the settings change, and reused throughout, so any
    // difference in the fingerprints below comes from the mark and not from the manifest.
    const std::string text = *project::write_manifest_text(session.project());
    const std::string plain = document_fingerprint(session, text);
    EXPECT_EQ(plain, document_fingerprint(session.project(), text, false, false));
    session.project().pending_video_config = R"({"video_format":0})";
    const std::string marked = document_fingerprint(session, text);
    EXPECT_NE(marked, plain);
    EXPECT_EQ(marked, document_fingerprint(session.project(), text, true, false));
    session.saved_video_config = session.project().pending_video_config;
    EXPECT_EQ(document_fingerprint(session, text), plain);
}

// Gives every test a writable copy of the fixture family in a temporary home, so tests that save
// or close leave the source fixtures untouched.
class FamilyClose : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fixtures / "Family", home.root / "Family", fs::copy_options::recursive);
    }

    TempHome home;
    // Must stay declared after the home, because members are initialised in declaration order and
    // this path is built from the home's root.
    const fs::path path = home.root / "Family" / "Family.kesmo";
};

// The window of a document the project owns: a symbol by its id, else the
// preloader.
std::string open_member(DocumentsApp& docs, const std::string& from,
                        std::optional<std::int64_t> id) {
    return id ? testing::open_symbol(docs, from, *id) : testing::open_preloader(docs, from);
}

bool closing(DocumentsApp& docs, const std::string& label) {
    return docs.with_session(label, [](Session& s) { return s.closing; });
}

// A failed collection is recorded as a test failure and yields an empty list, so the calling test
// carries on instead of dereferencing an error.
std::vector<FamilyMember> entries_of(DocumentsApp& docs, const std::string& label) {
    auto state = collect_family_save_state(docs.app, label);
    EXPECT_TRUE(state) << state.error().message;
    return state ? state->entries : std::vector<FamilyMember>{};
}

Result<bool> confirm(DocumentsApp& docs, const std::string& label,
                     const std::vector<FamilyMember>& expected, bool allow_unsaved) {
    // Reads the document id and page token from the live session, so the identity check passes and
    // the outcome depends on the expected entries and the unsaved flag. A session without a page
    // token sends an empty one.
    const auto [document, page] = docs.with_session(label, [](Session& s) {
        return std::pair{s.document_id, s.page_token.value_or("")};
    });
    return confirm_family_close(docs.app, label, document, page, expected, allow_unsaved);
}

// The project's text with its playhead moved: a view change, no edit.
void move_playhead(DocumentsApp& docs, const std::string& label) {
    // Rewrites the manifest text and parses it back instead of sending an edit, so the text
    // changes while the session still counts as having no unsaved changes.
    docs.with_session(label, [](Session& s) {
        auto manifest = json::parse(*project::write_manifest_text(s.project()));
        ASSERT_TRUE(manifest);
        json::Value* timeline = manifest->at_pointer("/document/scenes/0/timelines/timelines/0");
        ASSERT_TRUE(timeline);
        timeline->as_object().set("current_time", json::Value::integer(750));
        auto moved = project::parse_manifest(json::write_compact(*manifest));
        ASSERT_TRUE(moved) << moved.error().message;
        // Parsing builds a fresh state from the text alone. The files, renamed files, path and
        // role are carried over from the old state first, so that the playhead is the only thing
        // that differs after the replacement.
        moved->file_set = s.project().file_set;
        moved->renamed_files = s.project().renamed_files;
        moved->file_path = s.project().file_path;
        moved->document_role = s.project().document_role;
        s.project() = std::move(*moved);
    });
}

// Follows one family through the ways a confirmation can be declined before one succeeds. A
// mismatch is an ordinary false result, while a request from the wrong page is an error, so
// callers have to tell the two apart.
TEST_F(FamilyClose, ConfirmsOnlyTheFamilyTheQuestionShowed) {
    DocumentsApp docs;
    docs.drive([&] {
        const std::string project = docs.open(path);
        const std::vector<FamilyMember> alone = entries_of(docs, project);
        ASSERT_EQ(alone.size(), 1u);

        // A symbol opened after the question makes the family longer.
        const std::string outer = open_member(docs, project, outer_id);
        ASSERT_FALSE(outer.empty());
        // The old list has one entry and the family now has two, so even permission to discard
        // changes does not help.
        EXPECT_EQ(confirm(docs, project, alone, true), Result<bool>(false));

        // A member edited again after the question no longer matches, even
        // when the user agreed to discard.
        rename_first_scene(docs, outer, "Asked about");
        const std::vector<FamilyMember> asked = entries_of(docs, project);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].label, outer);
        rename_first_scene(docs, outer, "Edited since");
        EXPECT_EQ(confirm(docs, project, asked, true), Result<bool>(false));
        // A declined confirmation must leave no member marked as closing; otherwise its window
        // would remain but count as on its way out.
        EXPECT_FALSE(closing(docs, project) || closing(docs, outer));

        // Unsaved members need the user's leave, then match as asked.
        const std::vector<FamilyMember> now = entries_of(docs, project);
        // The entries match exactly here, so the false comes only from the unsaved change in the
        // symbol and the flag that forbids it.
        EXPECT_EQ(confirm(docs, project, now, false), Result<bool>(false));
        auto wrong_page = confirm_family_close(
            docs.app, project, docs.with_session(project, [](Session& s) { return s.document_id; }),
            "another-page", now, true);
        ASSERT_FALSE(wrong_page);
        EXPECT_EQ(wrong_page.error().message,
                  "The editor belongs to another document or page load");
        EXPECT_EQ(confirm(docs, project, now, true), Result<bool>(true));
        // Success marks the whole family, not just the document that was asked to close.
        EXPECT_TRUE(closing(docs, project) && closing(docs, outer));
    });
}

// The entries do differ after the playhead moves, yet the confirmation succeeds even without
// permission to discard. With nothing unsaved, no work can be lost, so the mismatch is not held
// against the close.
TEST_F(FamilyClose, AViewChangeNeedsNoMatch) {
    DocumentsApp docs;
    docs.drive([&] {
        const std::string project = docs.open(path);
        const std::vector<FamilyMember> asked = entries_of(docs, project);
        move_playhead(docs, project);
        EXPECT_FALSE(docs.with_session(project, [](Session& s) { return has_unsaved_changes(s); }));
        EXPECT_NE(entries_of(docs, project), asked);
        EXPECT_EQ(confirm(docs, project, asked, false), Result<bool>(true));
        EXPECT_TRUE(closing(docs, project));
    });
}

TEST_F(FamilyClose, AGoneMemberIsAnError) {
    DocumentsApp docs;
    docs.drive([&] {
        const std::string project = docs.open(path);
        const std::string outer = open_member(docs, project, outer_id);
        const std::vector<FamilyMember> asked = entries_of(docs, project);
        // Drops the session from the map directly, without a close, so the asked list names a
        // member that no longer exists.
        lock_shared(docs.app.states.get<SessionMap>().shared)->erase(outer);
        const auto gone = confirm(docs, project, asked, true);
        ASSERT_FALSE(gone);
        EXPECT_EQ(gone.error().message, "Related editor closed");
        // An unknown label is reported differently from a vanished relative: here the editor being
        // closed is itself missing.
        const auto closed = confirm_family_close(docs.app, "editor-none", "", "", asked, true);
        ASSERT_FALSE(closed);
        EXPECT_EQ(closed.error().message, "Editor closed");
    });
}

std::vector<json::Value> questions_so_far(DocumentsApp& docs) {
    // Returns a copy made under the log's mutex, so callers can read the questions while the
    // application may still be adding more.
    std::lock_guard lock(docs.log->mutex);
    return docs.log->questions;
}

// "kind name" of each question asked since `from`.
std::vector<std::string> asked_since(DocumentsApp& docs, std::size_t from) {
    // Callers pass the number of questions logged before their action. With 2 logged earlier and 3
    // now, only the one at index 2 is returned.
    std::vector<std::string> asked;
    const auto questions = questions_so_far(docs);
    for (std::size_t i = from; i < questions.size(); ++i)
        asked.push_back(questions[i].find("kind")->as_string() + " " +
                        questions[i].find("name")->as_string());
    return asked;
}

// The page command, the next questions answered with `answers`.
Reply close_project(DocumentsApp& docs, const std::string& label,
                    std::vector<std::string> answers) {
    // The answers are queued before the command is sent, because the call does not return until
    // the close flow has received them.
    docs.answer_questions(std::move(answers));
    Reply reply = docs.call(label, "close_project", docs.route(label));
    docs.settle();
    return reply;
}

bool stays_open(DocumentsApp& docs, const std::string& label) {
    // The window is looked up first, so the session is only consulted when the window still
    // exists.
    return docs.platform.window(label).has_value() && !closing(docs, label);
}

bool gone(DocumentsApp& docs, const std::string& label) {
    // Polls until both the window and its session have disappeared, since the reply to a close may
    // arrive before either is removed.
    return eventually([&] {
        return !docs.platform.window(label) &&
               !lock_shared(docs.app.states.get<SessionMap>().shared)->contains(label);
    });
}

TEST_F(FamilyClose, TheQuestionFitsTheDocumentAndItsAnswerIsKept) {
    enum class Change { none, edit, backup, preloader };
    struct Case {
        const char* name;
        Change change;
        std::vector<std::string> answers;
        const char* kind; // none: no question
        bool closes;
    };
    // Each row gives the change made, the queued answers, the expected question kind and whether
    // the document closes. Cancel keeps it open for every kind of question, and the unchanged row
    // must close without asking.
    const Case cases[] = {
        {"unchanged", Change::none, {}, nullptr, true},
        {"edited, Cancel or Escape", Change::edit, {"Cancel"}, "close", false},
        {"edited, No", Change::edit, {"No"}, "close", true},
        {"edited, Yes", Change::edit, {"Yes"}, "close", true},
        {"from its backup, Cancel", Change::backup, {"Cancel"}, "backup-close", false},
        {"from its backup, No", Change::backup, {"No"}, "backup-close", true},
        {"preloader, Cancel or Escape", Change::preloader, {"Cancel"}, "preloader-close", false},
        {"preloader, No", Change::preloader, {"No"}, "preloader-close", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row works on its own numbered copy of the family, because the Yes row rewrites its
        // file and would upset the comparison in later rows.
        const fs::path folder = home.root / ("case-" + std::to_string(n++));
        fs::create_directories(folder);
        fs::copy(fixtures / "Family", folder / "Family", fs::copy_options::recursive);
        const fs::path file = folder / "Family" / "Family.kesmo";
        const std::string saved = read_file(file);
        DocumentsApp docs;
        docs.answer_from_queue();
        docs.drive([&] {
            const std::string project = docs.open(file);
            std::string closed = project;
            if (c.change == Change::edit)
                rename_first_scene(docs, project, "Edited");
            if (c.change == Change::backup)
                docs.with_session(project, [](Session& s) {
                    // Sets the recovery flag by hand and makes no edit, so the question must come
                    // from the document's origin in a backup and not from an unsaved change.
                    ASSERT_TRUE(s.recovery);
                    s.recovery->opened_from_backup = true;
                });
            if (c.change == Change::preloader) {
                closed = open_member(docs, project, std::nullopt);
                ASSERT_FALSE(closed.empty());
                rename_first_scene(docs, closed, "Edited");
            }
            // The question names the document being closed, so the stem is read from that session:
            // for the preloader row it is the preloader's own, not the project's.
            const std::string stem =
                docs.with_session(closed, [](Session& s) { return s.project_path.stem(); });
            const std::size_t before = questions_so_far(docs).size();
            const Reply reply = close_project(docs, closed, c.answers);
            // Cancelling is not an error: the command resolves with null whether the document
            // closes or stays.
            EXPECT_TRUE(reply.resolved) << json::write_compact(reply.value);
            EXPECT_TRUE(reply.value.is_null());
            EXPECT_EQ(asked_since(docs, before),
                      c.kind ? std::vector<std::string>{std::string(c.kind) + " " + stem}
                             : std::vector<std::string>{});
            if (c.closes)
                EXPECT_TRUE(gone(docs, closed));
            else
                EXPECT_TRUE(stays_open(docs, closed));
            // Only "Yes" writes; the preloader's owner stays either way.
            const bool written = c.answers == std::vector<std::string>{"Yes"};
            // Compares two truth values: after Yes the file must differ from the saved text, and
            // after any other row it must be identical.
            EXPECT_EQ(read_file(file) == saved, !written);
            if (closed != project) {
                EXPECT_TRUE(stays_open(docs, project));
            }
        });
    }
}

TEST_F(FamilyClose, ANoAfterARelatedEditorCommittedKeepsTheDocumentOpen) {
    DocumentsApp docs;
    docs.answer_from_queue();
    docs.drive([&] {
        const std::string project = docs.open(path);
        const std::string outer = open_member(docs, project, outer_id);
        rename_first_scene(docs, outer, "Seen");
        const std::string route = docs.route(project);
        // The close command waits for its question to be answered, so it runs on another thread
        // while this one edits the symbol and then answers.
        auto closing_run = std::async(std::launch::async,
                                      [&] { return docs.call(project, "close_project", route); });
        ASSERT_TRUE(eventually([&] { return !questions_so_far(docs).empty(); }));
        const json::Value question = questions_so_far(docs).back();
        EXPECT_EQ(question.find("kind")->as_string(), "close");
        // The symbol's window commits a change the question did not show.
        rename_first_scene(docs, outer, "Unseen");
        // No answers were queued, so the question is still pending. The reply carries the
        // question's own token to say which one it settles.
        const Reply answered = docs.call(
            project, "answer_file_prompt",
            R"({"token":)" + json::write_compact(*question.find("token")) + R"(,"choice":"No"})");
        ASSERT_TRUE(answered.resolved) << json::write_compact(answered.value);
        // Collected only after the answer is sent; waiting any earlier would block on a question
        // nobody has answered.
        const Reply reply = closing_run.get();
        EXPECT_TRUE(reply.resolved && reply.value.is_null()) << json::write_compact(reply.value);
        docs.settle();
        // The No covered only the change that was shown. Discarding now would also lose the newer
        // one, so neither window may close or remain marked as closing.
        EXPECT_TRUE(stays_open(docs, project));
        EXPECT_TRUE(stays_open(docs, outer));
    });
}

// Quitting asks once per family, also when only a symbol's window holds
// the change, and ends the application only once every family closed as
// it was answered.
TEST_F(FamilyClose, QuittingAsksAboutEachFamilyAsAWhole) {
    struct Case {
        const char* answer;
        bool exits;
        bool written;
    };
    // The order matters because the rows share one home and one earlier reading of the symbol
    // file. Cancel and No leave that file alone, so Yes, which rewrites it, has to come last.
    const Case cases[] = {{"Cancel", false, false}, {"No", true, false}, {"Yes", true, true}};
    const fs::path symbol = home.root / "Family" / "Family_res" / "Outer.kesmosym";
    const std::string before = read_file(symbol);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const fs::path plain = home.root / "Plain.kesmo";
        fs::copy_file(fixtures / "Two.kesmo", plain, fs::copy_options::overwrite_existing);
        DocumentsApp docs;
        docs.answer_from_queue();
        std::string project;
        std::string outer;
        const int status = docs.drive([&] {
            project = docs.open(path);
            outer = open_member(docs, project, outer_id);
            rename_first_scene(docs, outer, "Only the symbol");
            const std::string other = docs.open(plain);
            docs.answer_questions({c.answer});
            docs.exited = c.exits;
            // The quit is sent from the unchanged document's window, yet the only question
            // expected is about the other family, under the project's name and not the symbol's.
            const Reply quit = docs.call(other, "quit_application", "{}");
            EXPECT_TRUE(quit.resolved) << json::write_compact(quit.value);
            EXPECT_EQ(asked_since(docs, 0), std::vector<std::string>{"close Family"});
            // An ending application keeps its busy mark.
            if (c.exits && !docs.app.busy.load()) {
                ADD_FAILURE() << "the application stays";
                // Ends the run by hand with status 1, which then also fails the check for 0 after
                // the drive.
                docs.platform.exit(1);
            }
            if (!c.exits) {
                docs.settle();
                EXPECT_TRUE(stays_open(docs, project));
                EXPECT_TRUE(stays_open(docs, outer));
                EXPECT_TRUE(stays_open(docs, other));
                EXPECT_FALSE(docs.app.busy.load());
            }
        });
        if (c.exits) {
            EXPECT_EQ(status, 0);
        }
        // The change lives only in the symbol, so its file, not the project's, shows whether Yes
        // saved it.
        EXPECT_EQ(read_file(symbol) != before, c.written);
        EXPECT_EQ(read_file(plain), read_file(fixtures / "Two.kesmo"));
    }
}

// A change committed in a symbol's window after the quit's question keeps
// every document open.
TEST_F(FamilyClose, QuittingOverAChangeNotShownKeepsEverythingOpen) {
    DocumentsApp docs;
    docs.answer_from_queue();
    docs.drive([&] {
        const std::string project = docs.open(path);
        const std::string outer = open_member(docs, project, outer_id);
        rename_first_scene(docs, outer, "Seen");
        auto quitting = std::async(std::launch::async,
                                   [&] { return docs.call(project, "quit_application", "{}"); });
        ASSERT_TRUE(eventually([&] { return !questions_so_far(docs).empty(); }));
        const json::Value question = questions_so_far(docs).back();
        rename_first_scene(docs, outer, "Unseen");
        const Reply answered = docs.call(
            project, "answer_file_prompt",
            R"({"token":)" + json::write_compact(*question.find("token")) + R"(,"choice":"No"})");
        ASSERT_TRUE(answered.resolved) << json::write_compact(answered.value);
        const Reply reply = quitting.get();
        EXPECT_TRUE(reply.resolved) << json::write_compact(reply.value);
        // A quit that is called off must release the busy mark. If it is still held, the
        // application is ending and the window checks below would mean nothing.
        ASSERT_FALSE(docs.app.busy.load()) << "the application ends";
        docs.settle();
        EXPECT_TRUE(stays_open(docs, project));
        EXPECT_TRUE(stays_open(docs, outer));
        EXPECT_FALSE(docs.app.busy.load());
    });
}

TEST_F(FamilyClose, AnUnavailableCanvasIsRetriedOrClosedWithout) {
    DocumentsApp docs;
    docs.answer_from_queue();
    docs.policy->stage_unavailable = "stage-7";
    docs.drive([&] {
        const std::string project = docs.open(path);
        rename_first_scene(docs, project, "Edited");
        const std::string saved = read_file(path);
        const std::size_t before = questions_so_far(docs).size();
        // Retry does not settle the matter: the canvas is still unavailable, so the same question
        // comes again and Cancel answers the second one. That is why two identical questions are
        // expected.
        const Reply kept = close_project(docs, project, {"Retry", "Cancel"});
        EXPECT_TRUE(kept.resolved && kept.value.is_null()) << json::write_compact(kept.value);
        EXPECT_EQ(asked_since(docs, before),
                  (std::vector<std::string>{"canvas-close Family", "canvas-close Family"}));
        const auto scripts = docs.platform.scripts(project);
        // Only Retry may run the reload script, so it appears once for the two answers. Its
        // optional call does nothing on a page that does not define the function.
        EXPECT_EQ(std::count(scripts.begin(), scripts.end(), "window.retryCanvasLoad?.()"), 1);
        EXPECT_TRUE(stays_open(docs, project));

        const Reply closed = close_project(docs, project, {"Close Without Saving"});
        EXPECT_TRUE(closed.resolved && closed.value.is_null()) << json::write_compact(closed.value);
        EXPECT_TRUE(gone(docs, project));
        EXPECT_EQ(read_file(path), saved);
    });
}

TEST_F(FamilyClose, AWindowThatCannotGoLeavesTheFamilyUsable) {
    DocumentsApp docs;
    docs.drive([&] {
        const std::string project = docs.open(path);
        const std::string outer = open_member(docs, project, outer_id);
        // Makes the platform refuse to destroy windows, so the close fails after the family has
        // been accepted for closing. The closing marks must then be taken back, which the checks
        // for open windows below cover.
        docs.platform.fail_destroys("The window is busy");
        const Reply refused = close_project(docs, project, {});
        EXPECT_FALSE(refused.resolved);
        EXPECT_EQ(json::write_compact(refused.value), R"("The window is busy")");
        EXPECT_TRUE(stays_open(docs, project));
        EXPECT_TRUE(stays_open(docs, outer));
        // Besides showing that the symbol still takes edits, this leaves an unsaved change, so the
        // second close has a question to ask.
        rename_first_scene(docs, outer, "Still editable");

        docs.platform.fail_destroys(std::nullopt);
        // Answers every question with No, so the pending edit does not stop the retried close.
        docs.policy->file_answer = [](const json::Value&) { return std::string("No"); };
        const Reply closed = close_project(docs, project, {});
        EXPECT_TRUE(closed.resolved) << json::write_compact(closed.value);
        EXPECT_TRUE(gone(docs, project));
    });
}

TEST_F(FamilyClose, TheNextDocumentTakesTheClosingWindowsPlace) {
    for (const bool fullscreen : {false, true}) {
        SCOPED_TRACE(fullscreen ? "full screen" : "windowed");
        // Both passes share one home and the copy does not overwrite, so each needs a folder of
        // its own.
        const fs::path other = home.root / (fullscreen ? "Full" : "Windowed") / "Two.kesmo";
        fs::create_directories(other.parent_path());
        fs::copy_file(fixtures / "Two.kesmo", other);
        DocumentsApp docs;
        docs.drive([&] {
            const std::string first = docs.open(path);
            const std::string second = docs.open(other);
            // Opening the second document hides the first. Waiting for that makes its later
            // visibility a result of the close and not a leftover from opening.
            ASSERT_TRUE(eventually([&] { return !docs.platform.window(first)->visible; }));
            const PhysicalBounds own = docs.platform.window(first)->bounds;
            const PhysicalBounds place{300, 200, 900, 700};
            docs.platform.set_window_geometry(second, place, 1);
            if (fullscreen) {
                ASSERT_TRUE(docs.platform.set_fullscreen(second, true));
            }
            // Shown before the old window goes: seen even when it cannot go.
            docs.platform.fail_destroys("The window is busy");
            // The refused destroy freezes the handover halfway: the old window remains, so what
            // has already been done to the next one can be inspected.
            EXPECT_FALSE(close_project(docs, second, {}).resolved);
            const auto handed = docs.platform.window(first);
            EXPECT_EQ(handed->visible, !fullscreen);
            // A windowed document hands over its place, here 900 by 700 at 300, 200. A full-screen
            // one does not: the next window keeps its own bounds and stays hidden at this stage.
            EXPECT_EQ(handed->bounds, fullscreen ? own : place);
            if (!fullscreen) {
                EXPECT_EQ(handed->opacity, 1.0);
            }
            docs.platform.fail_destroys(std::nullopt);
            ASSERT_TRUE(close_project(docs, second, {}).resolved);
            EXPECT_TRUE(gone(docs, second));
            // Once the closing window is really gone the next one must be visible in both modes,
            // which for full screen is the first time it appears.
            EXPECT_TRUE(eventually([&] { return docs.platform.window(first)->visible; }));
        });
    }
}

} // namespace
} // namespace kesmo::app

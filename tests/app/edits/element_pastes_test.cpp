// Copy, cut and paste of elements through the edit rows: offsets of
// repeated pastes, the checks before a paste, and that a refusal leaves
// manifest, history and clipboard as they were.

#include <gtest/gtest.h>

#include <kesmo/app/edits/edit_table.hpp>
#include <kesmo/app/edits/editor_clipboard.hpp>
#include <kesmo/app/edits/element_pastes.hpp>
#include <kesmo/project/document/file_bytes.hpp>

#include "../support/session_edits.hpp"

namespace kesmo::app {
namespace {

const std::string fixture = std::string(KESMO_FIXTURES) + "/app/documents/Organise.kesmo";

// The clipboard is a new one for each session, so a test starts with nothing copied. The first
// paste of the refusal test counts on that.
Session open_fixture(Clock& clock) {
    Session session = testing::open_session(clock, fixture, "4");
    session.clipboard = std::make_shared<SharedClipboard>();
    return session;
}

// `elements` is the selection as the sender saw it. The tests pass the session's own selection to
// get through and a different one to be refused.
EditRequest request_for(std::string action, std::vector<ElementPair> elements) {
    EditRequest request;
    request.action = std::move(action);
    request.elements = std::move(elements);
    request.scene = 1;
    return request;
}

// Folds the outcome into one string, "ok" or the refusal's message. A notice inside a successful
// answer is dropped here and no current symbol is passed, so the symbol test calls dispatch_edit
// itself where either matters.
std::string run(Session& session, EditRequest request) {
    auto result = dispatch_edit(session, request, std::nullopt);
    return result ? "ok" : result.error().message;
}

// The left edge of the scene's last element, where a paste lands.
double last_left(const Session& session) {
    const json::Value manifest = testing::parse_json(testing::manifest_text(session));
    const json::Value& last = manifest.at_pointer("/document/scenes/0/children")->as_array().back();
    return *last.at_pointer("/respProps/0/values/path/l")->as_double();
}

// Counts the scene's top level, so a pasted group adds one however many children it has.
std::size_t children(const Session& session) {
    const json::Value manifest = testing::parse_json(testing::manifest_text(session));
    return manifest.at_pointer("/document/scenes/0/children")->as_array().size();
}

// Without a point, paste n lands at 200 + 10 * (n - 1) until the offset reaches 500 at the 51st;
// the 52nd begins again at 200.
TEST(ElementPastes, RepeatedPastesStepApartAndPointsLeaveTheOffsetsAlone) {
    ManualClock clock;
    Session session = open_fixture(clock);
    session.selection = {{13, 0}};
    const std::size_t steps = session.project().undo_list.size();
    ASSERT_EQ(run(session, request_for("copy-elements", {{13, 0}})), "ok");
    EXPECT_EQ(session.project().undo_list.size(), steps); // a copy is no step
    EXPECT_TRUE(elements_pasteable(clipboard_content(session), 0));

    std::vector<double> lefts;
    for (int i = 0; i < 3; ++i) {
        // The selection is read again in each round, because a request whose elements differ from
        // it is refused with "The paste target changed".
        EditRequest paste = request_for("paste-elements", session.selection);
        ASSERT_EQ(run(session, paste), "ok");
        lefts.push_back(last_left(session));
        EXPECT_EQ(session.project().undo_list.back().label, "Paste Elements");
    }
    EXPECT_EQ(lefts, (std::vector<double>{200, 210, 220}));
    EXPECT_EQ(session.project().undo_list.size(), steps + 3);

    // This refusal must not use up an offset either: the next paste without a point is expected at
    // 230, straight after 220.
    EXPECT_EQ(run(session, request_for("paste-here", session.selection)),
              "Missing Canvas position");
    EditRequest here = request_for("paste-here", session.selection);
    here.paste_point = std::array<double, 2>{5, 6};
    ASSERT_EQ(run(session, here), "ok");
    EXPECT_EQ(last_left(session), 5);
    ASSERT_EQ(run(session, request_for("paste-elements", session.selection)), "ok");
    // The fourth paste without a point: 200 + 3 * 10. Had the pasted point counted as a step, this
    // would be 240.
    EXPECT_EQ(last_left(session), 230);

    // 48 more pastes bring the 52nd without a point back to 0.
    for (int i = 0; i < 47; ++i)
        ASSERT_EQ(run(session, request_for("paste-elements", session.selection)), "ok");
    // Four pastes plus the 47 of the loop make 51, so the offset is 50 * 10 = 500, the largest one
    // used.
    EXPECT_EQ(last_left(session), 200 + 500);
    ASSERT_EQ(run(session, request_for("paste-elements", session.selection)), "ok");
    EXPECT_EQ(last_left(session), 200);
}

TEST(ElementPastes, RefusalsChangeNothing) {
    ManualClock clock;
    Session session = open_fixture(clock);
    session.selection = {{13, 0}};
    // Takes a snapshot, the manifest's text with the number of undo steps; the comparison with
    // `before` is made where it is called.
    auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        return std::pair{testing::manifest_text(session), session.project().undo_list.size()};
    };
    const auto before = unchanged("start");
    EXPECT_EQ(run(session, request_for("paste-elements", {{13, 0}})),
              "No elements on the clipboard");
    // Element 13 is selected and 14 is asked for, so the request is out of date and nothing may be
    // copied.
    EXPECT_EQ(run(session, request_for("copy-elements", {{14, 0}})),
              "The selection changed before the edit");
    session.selection = {{31, 0}}; // inside a locked group
    EXPECT_EQ(run(session, request_for("copy-elements", {{31, 0}})), "Select editable elements");
    // Both refused copies must leave the clipboard empty, not holding elements that a later paste
    // would accept.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(clipboard_content(session)));
    EXPECT_EQ(unchanged("after copies"), before);

    session.selection = {{13, 0}};
    ASSERT_EQ(run(session, request_for("copy-elements", {{13, 0}})), "ok");
    EXPECT_EQ(run(session, request_for("paste-elements", {{12, 0}})), "The paste target changed");
    // The elements agree with the selection here, which leaves the pasteboard count as the cause
    // of the refusal.
    EditRequest stale = request_for("paste-elements", {{13, 0}});
    stale.pasteboard_count = 1; // another program copied since
    EXPECT_EQ(run(session, stale), "The clipboard changed before paste");
    EXPECT_EQ(unchanged("after pastes"), before);
    EXPECT_FALSE(elements_pasteable(clipboard_content(session), 1));
}

TEST(ElementPastes, ACutIsOneStepAndItsElementsPasteBack) {
    ManualClock clock;
    Session session = open_fixture(clock);
    session.selection = {{13, 0}};
    const std::size_t count = children(session);
    const std::size_t steps = session.project().undo_list.size();
    ASSERT_EQ(run(session, request_for("cut-elements", {{13, 0}})), "ok");
    EXPECT_EQ(children(session), count - 1);
    ASSERT_EQ(session.project().undo_list.size(), steps + 1);
    EXPECT_EQ(session.project().undo_list.back().label, "Cut Elements");
    // The cut element can no longer be a target, so both the selection and the request are empty,
    // and the two still agree.
    session.selection = {};
    ASSERT_EQ(run(session, request_for("paste-animation", {})), "ok");
    EXPECT_EQ(children(session), count);
    EXPECT_EQ(session.project().undo_list.back().label, "Paste with Animation");
    // A cut starts the offsets from the beginning as a copy does: its first paste lands at 200,
    // not at 210.
    EXPECT_EQ(last_left(session), 200);
}

// The fixture with symbol 5 (whose document is the session's) inside Group A.
Session symbol_document(Clock& clock) {
    // This session serves as the source of the manifest's text; the one returned is built from the
    // edited copy.
    const Session plain = open_fixture(clock);
    json::Value manifest = testing::parse_json(testing::manifest_text(plain));
    manifest.at_pointer("/document/resources")
        ->as_array()
        .push_back(testing::parse_json(
            R"({"id":5,"type":3,"name":"Badge","uuid":"badge-1","fileName":"badge.kesmosym"})"));
    // The symbol's element sits one level down, so a check of the copied elements alone would miss
    // it: Group A has to be searched for resource 5.
    manifest.at_pointer("/document/scenes/0/children/0/children")
        ->as_array()
        .push_back(testing::parse_json(R"({"id":15,"type":7,"name":"Badge","resourceId":5,
            "respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":0,"t":0,"w":9,"h":9,
            "unitX":0,"unitY":0}}}]})"));
    manifest.at_pointer("/document/scenes/0/timelines/timelines/0")
        ->as_object()
        .set("respAnims",
             testing::parse_json(R"([{"hLayoutId":0,"vLayoutId":0,"animations":[]}])"));
    auto project = project::parse_manifest(json::write_compact(manifest));
    EXPECT_TRUE(project) << project.error().message;
    // The key equals the resource's fileName above, which is how the symbol's content is found for
    // the added resource.
    project->renamed_files.emplace("badge.kesmosym",
                                   project::FileBytes(std::string(R"({"document":{}})")));
    Session session(clock, std::move(*project), std::make_unique<HeadlessStage>());
    session.document_id = "4";
    session.current_scene = 1;
    session.scene_selection = {1};
    session.clipboard = std::make_shared<SharedClipboard>();
    return session;
}

// Element 10 is the group holding symbol 5 and 12 is free of it. The same two are pasted first
// without and then with a current symbol, so that the symbol alone accounts for the difference.
TEST(ElementPastes, ElementsHoldingTheCurrentSymbolStayBehind) {
    ManualClock clock;
    Session session = symbol_document(clock);
    session.selection = {{10, 0}, {12, 0}};
    ASSERT_EQ(run(session, request_for("copy-elements", session.selection)), "ok");
    const std::size_t count = children(session);

    // Without a current symbol the group goes too.
    ASSERT_EQ(run(session, request_for("paste-elements", session.selection)), "ok");
    EXPECT_EQ(children(session), count + 2);

    EditRequest into_symbol = request_for("paste-elements", session.selection);
    // The last argument names symbol 5 as the one being edited. Pasting the group into it would
    // make the symbol contain itself.
    auto result = dispatch_edit(session, into_symbol, 5);
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->text, "Cannot insert an element that contains the current symbol.");
    EXPECT_EQ((*result)->count, 1u);
    // Of the two copied elements one went in and one stayed behind: count + 2 from the paste
    // before, plus 1. The notice's count is of those left out.
    EXPECT_EQ(children(session), count + 3);
    ASSERT_EQ(session.selection.size(), 1u);

    // Only the group copied: nothing pasted, no step, the notice all the same.
    session.selection = {{10, 0}};
    // The copy replaces what the clipboard held, so the paste below has the group alone to offer
    // and ends as a success without a step, not as a refusal.
    ASSERT_EQ(run(session, request_for("copy-elements", session.selection)), "ok");
    const std::size_t steps = session.project().undo_list.size();
    into_symbol = request_for("paste-elements", session.selection);
    result = dispatch_edit(session, into_symbol, 5);
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->count, 1u);
    EXPECT_EQ(session.project().undo_list.size(), steps);
    EXPECT_EQ(children(session), count + 3);
}

} // namespace
} // namespace kesmo::app

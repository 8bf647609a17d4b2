// Every element, organisation and document operation once through the
// page's edit road and once through the assistant's tool, over one small
// project: the answer, the manifest, one undo step with its label, the next
// editor state and the undo that takes it back byte for byte.

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include <kesmo/app/assistant/tools/domain.hpp>
#include <kesmo/app/assistant/tools/project_tools.hpp>
#include <kesmo/app/pages/edit.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/project/document/manifest.hpp>

#include "../support/document_page.hpp"
#include "../support/element_round_trip.hpp"
#include "../support/session_edits.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;

// One placement, so the fixture below stays readable.
std::string box(int left, int top, int width, int height) {
    // Returns a bare `respProps` member without braces around it, for the layout 0/0. box(10, 60,
    // 100, 50) gives l 10, t 60, w 100 and h 50.
    return R"("respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":{"l":)" +
           std::to_string(left) + R"(,"t":)" + std::to_string(top) + R"(,"w":)" +
           std::to_string(width) + R"(,"h":)" + std::to_string(height) +
           R"(,"unitX":0,"unitY":0}}}])";
}

// Joins the text as it is, so `name` must need no JSON escaping, `placement` must be a complete
// member and `more` must bring its own leading comma, as in ",\"isLocked\":true".
std::string element(int id, int type, const std::string& name, const std::string& placement,
                    const std::string& more = "") {
    return "{\"id\":" + std::to_string(id) + ",\"type\":" + std::to_string(type) + ",\"name\":\"" +
           name + "\"," + placement + more + "}";
}

// Two scenes; on the first: text, rectangle, AutoShape, freeform, image, a
// group with a child, a locked element and a locked group with a child; two
// across elements; the first scene's timeline keys the rectangle's opacity.
std::string fixture_text() {
    // The rows name elements by their place in this list, not by id: Title is children/0, Box 1,
    // Star 2, Wave 3, Picture 4, Group 5, Locked 6 and Locked Group 7. An element put in before
    // another shifts the pointers of the rows that follow it, such as /scenes/0/children/2 for the
    // star.
    const std::string main_layer =
        element(10, 4, "Title", box(10, 10, 120, 30)) + "," +
        element(11, 5, "Box", box(10, 60, 100, 50)) + "," +
        element(12, 9, "Star", box(150, 60, 60, 60)) + "," +
        element(13, 11, "Wave", box(220, 60, 60, 40)) + "," +
        element(14, 0, "Picture", box(10, 130, 2, 2), ",\"resourceId\":7") + "," +
        element(20, 6, "Group", box(100, 150, 100, 100),
                ",\"children\":[" + element(21, 5, "Child", box(5, 5, 40, 40)) + "]") +
        "," + element(15, 5, "Locked", box(300, 10, 20, 20), ",\"isLocked\":true") + "," +
        element(30, 6, "Locked Group", box(250, 150, 100, 100),
                ",\"isLocked\":true,\"children\":[" + element(31, 5, "Inside", box(5, 5, 30, 30)) +
                    "]");
    // Element 11 has keys at 0 ms with 1 and at 500 ms with 0.5, with one segment between the two.
    // The timeline stands at 0, so an opacity set in the pane falls on the first key, and that row
    // names keyValues/0 beside the element's own value.
    const std::string keys =
        R"("respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[{"element_id":11,"keyframes":[{"type":14,"unit":"%","keyValues":[{"time":0,"type":6,"value":{"val":1},"valueMinus":{"val":1}},{"time":500,"type":6,"value":{"val":0.5},"valueMinus":{"val":0.5}}],"keyframeSegments":[{}]}]}]}])";
    // The id counters lie above the ids in use: 50 on the first scene, whose highest element is
    // 31, and 70 on the across layer, whose highest is 41. Rows depend on them, for instance the
    // duplicate of the star that must get id 50.
    return R"({"appName":"Kesmo Studio","document":{"docVersion":4,"width":400,"height":300,)"
           R"("layoutBreakpoints":{"hCurrentId":0,"nextId":1,"responsiveMode":false,"vCurrentId":0},)"
           R"("resources":[{"id":7,"type":0,"name":"photo","fileName":"photo.png"}],)"
           R"("scenes":[{"id":1,"name":"One","nextChildId":50,"children":[)" +
           main_layer +
           R"(],"timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main",)"
           R"("duration":2000,"current_time":0,)" +
           keys +
           R"(}]}},{"id":2,"name":"Two","nextChildId":60,"children":[],"timelines":)"
           R"({"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":1000,)"
           R"("current_time":0}]}}],"acrossScenes":[{"id":100,"name":"Across","nextChildId":70,)"
           R"("children":[)" +
           element(40, 5, "Badge", box(1, 2, 50, 50)) + "," +
           element(41, 5, "Ribbon", box(60, 2, 50, 20)) + "]}]}}";
}

// A 2 by 2 red PNG.
const unsigned char png[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd,
    0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0x00, 0x44, 0x0c, 0x10, 0x0a, 0x00, 0x1f, 0xee, 0x03, 0xfd, 0x8b, 0x5f, 0x14,
    0xd4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Run takes a Walk and Walk's methods take a Row holding Runs, so the class is declared ahead. The
// alias also has a namespace of its own because in a test body the plain name Run finds the member
// function of GoogleTest's Test class; there it is written walk::Run.
class Walk;
namespace walk {
using Run = std::function<Result<json::Value>(Walk&)>;
} // namespace walk
using walk::Run;

// Rows are filled in by position, so the order of the fields matters. The last three have defaults
// and may be left off, but a row with a `prepare` has to spell out `members` before it, as {} when
// it expects a refusal.
struct Row {
    const char* name;
    // Set after `prepare` and just before the state is recorded, so nothing selected by the
    // preparation or by an earlier row reaches the operation.
    std::vector<ElementPair> selection;
    // Gives the operation's answer or its error. It is called without the session lock held,
    // because the Runs take that lock themselves.
    Run run;
    // The undo label; "" for a read or a refusal, which leave everything.
    std::string label;
    // A refusal's message; "" for success.
    std::string refusal;
    // Found in the compact answer, and in the next editor state after it.
    std::string answers;
    // Both texts are looked for as substrings, so an empty one matches whatever comes and a number
    // at the end also matches longer numbers that begin with it. This one is looked at when
    // `members` is not empty.
    std::string shows;
    // Where the manifest's document changes (JSON pointers below
    // `document`): every difference lies under one of them and each holds
    // one. Empty for a read or a refusal.
    std::vector<std::string> members = {};
    // What the row needs first, outside what it checks, and what takes back
    // whatever of that has no undo step.
    Run prepare = {};
    // Runs after the undo steps have been taken back, those of `prepare` included, so it deals
    // with what remains, such as the responsive switch.
    Run restore = {};
};

// The ids of an array of records, when every element has one.
std::optional<std::vector<json::Value>> record_ids(const json::Array& list) {
    // An empty array yields an empty list, not nullopt, so it stays distinct from an array whose
    // elements have no ids.
    std::vector<json::Value> ids;
    for (const json::Value& element : list) {
        const json::Value* id = element.find("id");
        // One element without an id is enough to give up on the whole array. Two such arrays then
        // compare equal as nullopt, which lets the caller match them by position: respProps
        // entries are compared this way, giving paths such as /respProps/0/values/opacity.
        if (id == nullptr)
            return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

// The JSON pointers at which two values differ: a member one side lacks, a
// value of another kind or text; an array whose length or order of records
// changed counts as a whole.
void collect_differences(const json::Value& a, const json::Value& b, const std::string& at,
                         std::vector<std::string>& out) {
    if (a == b)
        return;
    // Escapes a key as JSON Pointer asks: `~` becomes `~0` and `/` becomes `~1`, so "a/b~c" gives
    // "a~1b~0c". Working through the key one character at a time keeps the `~` of an inserted `~1`
    // from being escaped again.
    auto below = [&](std::string_view key) {
        std::string path = at + "/";
        for (char c : key)
            path += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
        return path;
    };
    // The first loop handles the keys of `a`, shared or missing in `b`; the second adds those
    // found in `b` alone. A shared key is thus visited once and yields no path twice.
    if (a.is_object() && b.is_object()) {
        for (const auto& [key, value] : a.as_object()) {
            const json::Value* other = b.find(key);
            if (other == nullptr)
                out.push_back(below(key));
            else
                collect_differences(value, *other, below(key), out);
        }
        for (const auto& [key, value] : b.as_object())
            if (a.find(key) == nullptr)
                out.push_back(below(key));
        return;
    }
    // Elements are paired by index when length and ids agree. If [11, 12] turns into [12, 11], the
    // ids differ and the array's own path is reported; otherwise a plain reordering would show up
    // as a change in nearly every member of both elements.
    if (a.is_array() && b.is_array() && a.as_array().size() == b.as_array().size() &&
        record_ids(a.as_array()) == record_ids(b.as_array())) {
        for (std::size_t i = 0; i < a.as_array().size(); ++i)
            collect_differences(a.as_array()[i], b.as_array()[i], below(std::to_string(i)), out);
        return;
    }
    // Reached by unequal plain values, by values of different kinds and by arrays that cannot be
    // paired. Grouping two elements, for example, ends here with /document/scenes/0/children.
    out.push_back(at);
}

// Starting from an empty path, the results begin with "/document/...", the form at_pointer takes.
// Equal manifests give an empty list.
std::vector<std::string> differences(const std::string& before, const std::string& after) {
    std::vector<std::string> out;
    collect_differences(testing::parse_json(before), testing::parse_json(after), "", out);
    return out;
}

// Whether `path` lies at or under `member`, whose "*" steps match any one.
bool covers(std::string_view member, std::string_view path) {
    while (!member.empty()) {
        if (path.empty() || member.front() != '/' || path.front() != '/')
            return false;
        member.remove_prefix(1);
        path.remove_prefix(1);
        // Without a further "/" find returns npos, and substr then takes all that is left, so the
        // last step needs no case of its own.
        const std::string_view step = member.substr(0, member.find('/'));
        const std::string_view taken = path.substr(0, path.find('/'));
        // Whole steps are compared, not prefixes, so "/children/1" does not cover "/children/10".
        if (step != "*" && step != taken)
            return false;
        member.remove_prefix(step.size());
        path.remove_prefix(taken.size());
    }
    return true;
}

// An id counter may be raised by any edit after an undo, so that no id is
// given out twice; it never goes down.
bool id_counter_raised(const std::string& before, const std::string& after,
                       const std::string& path) {
    // Element counters are recognised wherever they stand, on a scene or on the across layer, but
    // the breakpoint counter by its full path. A difference elsewhere is not excused, even if it
    // is a number that grew.
    if (!path.ends_with("/nextChildId") && path != "/document/layoutBreakpoints/nextId")
        return false;
    const json::Value old_manifest = testing::parse_json(before);
    const json::Value new_manifest = testing::parse_json(after);
    const json::Value* old_value = old_manifest.at_pointer(path);
    const json::Value* new_value = new_manifest.at_pointer(path);
    // The counter must be an integer on both sides and strictly greater afterwards. One that
    // appears, vanishes or goes down still counts as a change.
    return old_value != nullptr && new_value != nullptr && old_value->as_integer() &&
           new_value->as_integer() && *new_value->as_integer() > *old_value->as_integer();
}

// Every difference lies under a named member and every named member changed.
void expect_members(const std::string& before, const std::string& after,
                    const std::vector<std::string>& named) {
    // Rows write their pointers relative to `document`, while the differences are taken over the
    // whole manifest, so the prefix is added before the two are compared.
    std::vector<std::string> members;
    for (const std::string& member : named)
        members.push_back("/document" + member);
    const std::vector<std::string> found = differences(before, after);
    // This loop catches a change the row does not name. Raised id counters pass, because an
    // operation that creates something has to take a new id and rows do not list that.
    for (const std::string& path : found)
        EXPECT_TRUE(id_counter_raised(before, after, path) ||
                    std::any_of(members.begin(), members.end(),
                                [&](const std::string& m) { return covers(m, path); }))
            << path << " changed";
    // The opposite direction stops a row from naming more than the operation touches. A member
    // with "*" is satisfied by one matching difference; it does not ask for a change in every
    // element.
    for (const std::string& member : members)
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const std::string& p) { return covers(member, p); }))
            << member << " stayed as it was";
}

// The project opened in an application whose editor page is the stand-in;
// each row starts from the opened manifest and leaves it so.
class Walk : public testing::DocumentPage {
public:
    // Each stream is a temporary that is closed at the end of its statement, so both files are
    // complete before drive opens the project. The picture has the file name of resource 7 and is
    // written in binary mode, which keeps its 0x0a bytes from being translated on Windows.
    Walk() : DocumentPage(std::nullopt) {
        std::ofstream(home.root / "Walk.kesmo") << fixture_text();
        std::ofstream(home.root / "photo.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png), sizeof png);
    }

    // The session, under the lock the application's commands take.
    template <class F>
    auto with_session(F&& work) {
        // The guard lives until `work` has returned. Work must therefore not send a page command
        // or call with_session again, since both want this same lock; the Runs gather what they
        // need here and make their calls afterwards.
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        return work(sessions->at(label));
    }

    // Gives the state as text that can be compared between two moments. A snapshot that cannot be
    // built is recorded as a failure and yields an empty text.
    std::string state_text(const Session& session) {
        auto snapshot = build_editor_snapshot(session, label, platform);
        EXPECT_TRUE(snapshot) << snapshot.error().message;
        // Every snapshot counts up; the rest is the state.
        return snapshot ? std::regex_replace(snapshot_text(*snapshot),
                                             std::regex(R"("state_sequence":[0-9]+,)"), "")
                        : "";
    }

    // The row's checks; whatever they leave is taken back for the next row.
    void walk(const Row& row) {
        // Recorded before `prepare` runs, unlike the `opened` text in check, which is taken after
        // it. This one is what the next row must find again; the other is what the operation
        // itself started from.
        std::string origin;
        std::size_t origin_steps = 0;
        with_session([&](Session& session) {
            origin = testing::manifest_text(session);
            origin_steps = session.project().undo_list.size();
            return 0;
        });
        // An ASSERT that fails in there leaves check alone, so the clean-up below still runs and a
        // failed row does not hand its changes to the next.
        check(row);
        with_session([&](Session& session) {
            // Also undoes the steps that `prepare` made, such as the breakpoint and the overridden
            // opacity. If an undo fails the count would stay where it is, so the break keeps the
            // loop from running forever.
            while (session.project().undo_list.size() > origin_steps)
                if (!history_step(session, false))
                    break;
            return 0;
        });
        if (row.restore) {
            const auto restored = row.restore(*this);
            ASSERT_TRUE(restored) << restored.error().message;
        }
        with_session([&](Session& session) {
            const std::string manifest = testing::manifest_text(session);
            // The texts cannot be asked to be equal here, because counters may have moved on: a
            // row that makes a breakpoint leaves nextId higher. Anything else that survived the
            // undo and `restore` is reported with its path under the row that caused it.
            for (const std::string& path : differences(origin, manifest))
                EXPECT_TRUE(id_counter_raised(origin, manifest, path))
                    << path << " was left changed";
            return 0;
        });
    }

    void check(const Row& row) {
        // What this changes is already part of `opened`, `state` and `steps` below, so the row is
        // judged on its own operation and not on its preparation.
        if (row.prepare) {
            const auto prepared = row.prepare(*this);
            ASSERT_TRUE(prepared) << prepared.error().message;
        }
        std::string opened, state;
        std::size_t steps = 0;
        with_session([&](Session& session) {
            // Written straight into the session. The page's Runs read it back when they build
            // their arguments, so the request and the session agree unless a row alters the
            // request on purpose.
            session.selection = row.selection;
            opened = testing::manifest_text(session);
            state = state_text(session);
            steps = session.project().undo_list.size();
            return 0;
        });
        // Lies between two with_session blocks, not inside one, because the Run takes the lock
        // itself or has an application command take it.
        const auto answer = row.run(*this);
        // A refusal has to match its message word for word, while a success is checked for a piece
        // of its answer.
        if (!row.refusal.empty()) {
            ASSERT_FALSE(answer) << json::write_compact(*answer);
            EXPECT_EQ(answer.error().message, row.refusal);
        } else {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_NE(json::write_compact(*answer).find(row.answers), std::string::npos)
                << json::write_compact(*answer);
        }
        with_session([&](Session& session) {
            const std::string manifest = testing::manifest_text(session);
            // No named member means a read or a refusal, which must leave the text, the number of
            // steps and the editor state alone. The paths are listed first so that a failure tells
            // where something changed and not just that it did.
            if (row.members.empty()) {
                for (const std::string& path : differences(opened, manifest))
                    ADD_FAILURE() << path << " changed";
                // Guards the table itself: a row that gives a label but no members would otherwise
                // have its label ignored.
                EXPECT_TRUE(row.label.empty()) << "a step names no changed member";
                EXPECT_EQ(manifest, opened);
                EXPECT_EQ(session.project().undo_list.size(), steps);
                // The comparison is made inside EXPECT_TRUE, so a failure prints the short message
                // and not both snapshots in full.
                EXPECT_TRUE(state_text(session) == state) << "the editor state changed";
                return 0;
            }
            expect_members(opened, manifest, row.members);
            const std::string after = state_text(session);
            // A changed manifest has to reach the editor too. This holds for rows with an empty
            // `shows`, for which the search below proves nothing.
            EXPECT_NE(after, state) << "the editor state did not follow";
            EXPECT_NE(after.find(row.shows), std::string::npos)
                << "the editor state lacks " << row.shows << "\n"
                << after;
            // Selecting a breakpoint is such a change: layoutBreakpoints differs but there is
            // nothing to undo. The row's own change then goes away with the undo of the prepared
            // breakpoint and with `restore`, and walk checks that it did.
            if (row.label.empty()) {
                // A change that keeps no undo step.
                EXPECT_EQ(session.project().undo_list.size(), steps);
                return 0;
            }
            // The count is expected first and then tested again, because a failed ASSERT returns
            // without a value and this lambda returns an int. Without the early return, back()
            // could be called on an empty list and the undo could take back a step belonging to
            // `prepare`.
            EXPECT_EQ(session.project().undo_list.size(), steps + 1);
            if (session.project().undo_list.size() != steps + 1)
                return 0;
            EXPECT_EQ(session.project().undo_list.back().label, row.label);
            // The label goes into the searched text unescaped, so it must contain nothing that
            // JSON would write differently.
            EXPECT_NE(after.find("\"undo_name\":\"" + row.label + "\""), std::string::npos);
            // The undo is part of the check, not just tidying up: the text afterwards must equal
            // `opened` exactly, id counters included. The allowance for raised counters applies in
            // walk, not here.
            EXPECT_TRUE(history_step(session, false));
            EXPECT_EQ(testing::manifest_text(session), opened);
            return 0;
        });
    }

    testing::TempHome home;
};

// The arguments with "$breakpoint" set to the id of the horizontal
// breakpoint at 300, which rows cannot know: ids only grow.
std::string with_ids(Walk& walk, std::string arguments) {
    // The mark stands bare in the arguments, as in "breakpoint_id":$breakpoint, which is not JSON
    // until a number replaces it. The text must therefore come through here before it is parsed,
    // and at the time of the run, when `prepare` has already made the breakpoint.
    static constexpr std::string_view mark = "$breakpoint";
    const std::size_t at = arguments.find(mark);
    if (at == std::string::npos)
        return arguments;
    // Breakpoints are stored as pairs of id and value. The loop looks for the value 300 and
    // returns that pair's id as text; with no such pair the answer is "0", the id of the base
    // layout.
    const std::string id = walk.with_session([](Session& session) {
        const json::Value manifest = testing::parse_json(testing::manifest_text(session));
        if (const json::Value* list = manifest.at_pointer("/document/layoutBreakpoints/h");
            list != nullptr && list->is_array())
            for (const json::Value& pair : list->as_array())
                if (pair.is_array() && pair.as_array().size() == 2 &&
                    pair.as_array()[1].as_integer() == 300)
                    return json::write_compact(pair.as_array()[0]);
        return std::string("0");
    });
    // Replaces the first mark alone, so arguments can hold one. With id 5,
    // "breakpoint_id":$breakpoint} turns into "breakpoint_id":5}.
    return arguments.replace(at, mark.size(), id);
}

// Makes a Run that calls the tool directly on the session, without the page. Name and arguments
// are captured by value, since the Run is kept in the table and called long after this function
// has returned.
Run tool(std::string name, std::string arguments) {
    return [name, arguments](Walk& walk) {
        return walk.with_session([&](Session& session) {
            return run_domain_tool(session, name, testing::parse_json(arguments));
        });
    };
}

// Like `tool`, but for the operations on the whole document, and with the breakpoint's id filled
// in when the Run is called.
Run document_tool(std::string name, std::string arguments) {
    return [name, arguments](Walk& walk) {
        // Resolved before the session is taken for the operation, as with_ids takes the same lock
        // to look up the id.
        const json::Value resolved = testing::parse_json(with_ids(walk, arguments));
        return walk.with_session(
            [&](Session& session) { return run_document_operation(session, name, resolved); });
    };
}

// The page's answer, or its refusal as a message.
Result<json::Value> page_answer(const testing::Reply& reply) {
    // Brings the page's reply into the form the direct tools return, so check can treat both roads
    // alike. A rejection that is a string is used as it is; written as JSON it would carry
    // quotation marks and no longer equal the row's refusal.
    if (reply.resolved)
        return reply.value;
    return fail(reply.value.is_string() ? reply.value.as_string()
                                        : json::write_compact(reply.value));
}

// The page's layout command, sent from the document's window.
Run layout(std::string action, std::string arguments) {
    // The reply goes through page_answer, so a rejected command ends as an error here. The lookup
    // of the breakpoint is finished, and its lock released, before the command is sent.
    return [action, arguments](Walk& walk) -> Result<json::Value> {
        return page_answer(
            walk.call("layout_command",
                      json::Object{{"action", action},
                                   {"args", testing::parse_json(with_ids(walk, arguments))}}));
    };
}

// The page's edit command of the shown scene, from the document's window,
// with the selection and playhead the page saw.
Run page(std::string action, std::function<void(json::Object&)> fill = {}) {
    // Builds the request when it runs and not when the table is made, because the selection, scene
    // and playhead are known only once check has set up the row.
    return [action, fill](Walk& walk) {
        json::Object arguments = walk.with_session([&](Session& session) {
            json::Array elements;
            // An element goes out as the pair [id, layer], where the second number is 0 for the
            // scene's own elements and 1 for those across scenes: [11,0] is the rectangle and
            // [40,1] the badge.
            for (const auto& [id, layer] : session.selection)
                elements.push_back(
                    json::Array{json::Value::integer(id), json::Value::integer(layer)});
            json::Object seen{{"action", action},
                              {"elements", std::move(elements)},
                              {"time", json::Value::integer(session.current_playhead_ms())}};
            // Left out when no scene is shown, so the request has no made-up scene in it.
            if (session.current_scene)
                seen.set("scene", json::Value::integer(*session.current_scene));
            return seen;
        });
        // Runs last, so it can replace what was collected above as well as add to it. The rows
        // that send another order overwrite "elements" this way while the session keeps its own
        // selection.
        if (fill)
            fill(arguments);
        return page_answer(walk.call("edit", std::move(arguments)));
    };
}

// The options are one JSON object whose operation_name picks the operation. The elements it works
// on come from the selection that `page` adds, not from the options.
Run organize(std::string options) {
    return page("organize", [options](json::Object& arguments) {
        arguments.set("organize", testing::parse_json(options));
    });
}

// The changed element is named apart from the selection in "elements"; the rows pass the same id
// for both. A key for the time comes from the playhead that `page` sends.
Run properties(std::int64_t element, std::string changes) {
    return page("element-properties", [element, changes](json::Object& arguments) {
        arguments.set("element", json::Value::integer(element));
        arguments.set("changes", testing::parse_json(changes));
    });
}

// The page's rename of the selected element; `target` as the page names it.
Run rename(std::string name, std::string target = "") {
    // `target` is a JSON object such as {"target":[11,0]} and travels under "changes". Left empty,
    // the request has no "changes" at all, as in the rows for across elements and for two main
    // elements, where the last is refused as an unknown action.
    return page("rename-element", [name, target](json::Object& arguments) {
        arguments.set("name", name);
        if (!target.empty())
            arguments.set("changes", testing::parse_json(target));
    });
}

TEST(Walk, EachOperationIsOneStepOrChangesNothing) {
    // Both strings are the inside of an object, so the rows put the braces around them. This one
    // is complete, while `main` ends in a comma and must be followed by another member.
    const std::string across = R"("scene_id":1,"layer":"across","element_id":40)";
    const std::string main = R"("scene_id":1,"layer":"main",)";
    // The switch has no undo step of its own.
    const walk::Run responsive_on =
        document_tool("update_project", R"({"changes":{"responsive_mode":true}})");
    // Serves as `restore` for the breakpoint rows. By then the undo steps are gone, so it meets a
    // project without breakpoints and has just the switch to turn back.
    const walk::Run responsive_off =
        document_tool("update_project", R"({"changes":{"responsive_mode":false}})");
    // A breakpoint at 300, whose layout is then the current one.
    const walk::Run breakpoint = [=](Walk& walk) -> Result<json::Value> {
        // Responsive mode comes first, as the breakpoint is added under it. The two leave one undo
        // step between them, the breakpoint's, which walk takes back; the switch needs
        // responsive_off.
        KESMO_TRY(responsive_on(walk));
        return document_tool("add_breakpoint", R"({"direction":"horizontal","value":300})")(walk);
    };
    // The breakpoint made, then the base layout selected.
    const walk::Run at_base = [=](Walk& walk) -> Result<json::Value> {
        // The selection of the base layout keeps no undo step, so this too leaves the single step
        // of the breakpoint. It gives the refusal of update_breakpoint its cause and page
        // set_current_breakpoint something to change.
        KESMO_TRY(breakpoint(walk));
        return document_tool("set_current_breakpoint",
                             R"({"horizontal_id":0,"vertical_id":0})")(walk);
    };
    // The star's opacity overridden in the breakpoint's layout.
    const walk::Run overridden = [=](Walk& walk) -> Result<json::Value> {
        KESMO_TRY(breakpoint(walk));
        // With the breakpoint's layout current, the value goes into the star's entry respProps/2
        // and not into the base entry 0 that the update_element row changes. The removal rows then
        // name `inherit` and `opacity` of that entry.
        return tool("update_element",
                    R"({"scene_id":1,"element_id":12,"changes":{"opacity":0.5}})")(walk);
    };
    // The order of the rows matters where an answer holds a new id. Undo does not stop counters
    // from rising later, so duplicate_element can expect id 50 because no row before it makes an
    // element on scene 1. Later rows leave the end of a number open: "selection":[[7 matches 70,
    // 71 and so on, and "horizontal_id":2 matches any id beginning with 2. A new row that creates
    // something belongs after those that expect an exact id.
    const Row rows[] = {
        // The Properties pane and the element tools.
        {"pane opacity",
         {{12, 0}},
         properties(12, R"({"opacity":0.25})"),
         "Change Opacity",
         "",
         "",
         R"("opacity":0.25)",
         {"/scenes/0/children/2/respProps/0/values/opacity"}},
        {"pane opacity keyed at the playhead",
         {{11, 0}},
         properties(11, R"({"opacity":0.25})"),
         "Change Opacity",
         "",
         "",
         R"("opacity":0.25)",
         {"/scenes/0/children/1/respProps/0/values/opacity",
          "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/keyframes/0/keyValues/0"}},
        {"pane on a locked group's child",
         {{31, 0}},
         properties(31, R"({"opacity":0.25})"),
         "",
         "This property is unavailable for the current selection and time",
         "",
         ""},
        {"get_element",
         {},
         tool("get_element", R"({"scene_id":1,"element_id":11})"),
         "",
         "",
         R"("name":"Box")",
         ""},
        {"update_element",
         {{12, 0}},
         tool("update_element", R"({"scene_id":1,"element_id":12,"changes":{"opacity":0.5}})"),
         "Update Element",
         "",
         "",
         R"("opacity":0.5)",
         {"/scenes/0/children/2/respProps/0/values/opacity"}},
        {"delete_element",
         {},
         tool("delete_element", R"({"scene_id":1,"element_id":13})"),
         "Delete Element",
         "",
         "",
         "",
         {"/scenes/0/children"}},
        {"duplicate_element",
         {},
         tool("duplicate_element", R"({"scene_id":1,"element_id":12})"),
         "Duplicate Element",
         "",
         R"("element_id":50)",
         R"("Star_1")",
         {"/scenes/0/children"}},
        {"duplicate_element locked",
         {},
         tool("duplicate_element", R"({"scene_id":1,"element_id":15})"),
         "",
         "Unknown or locked element",
         "",
         ""},
        {"duplicate_element across",
         {{11, 0}},
         tool("duplicate_element", "{" + across + "}"),
         "Duplicate Element",
         "",
         "",
         R"("selection":[[11,0]])",
         {"/acrossScenes/0/children"}},
        {"delete_element across",
         {},
         tool("delete_element", "{" + across + "}"),
         "Delete Element",
         "",
         R"("changed":true)",
         R"("elements":{"41":"Ribbon"}},"undo")",
         {"/acrossScenes/0/children"}},
        {"rename-element",
         {{11, 0}},
         rename("Renamed", R"({"target":[11,0]})"),
         "Change Element Name",
         "",
         "",
         R"("11":"Renamed")",
         {"/scenes/0/children/1/name"}},
        {"rename-element in another order",
         {{11, 0}, {12, 0}},
         page("rename-element",
              [](json::Object& arguments) {
                  arguments.set("name", "Renamed");
                  // The same two elements as the selection, the other way round. The refusal shows
                  // that the order counts and not just the set of elements.
                  arguments.set("elements", testing::parse_json("[[12,0],[11,0]]"));
                  // The target is one of the selected elements, so it gives no reason for a
                  // refusal and the order remains as the cause.
                  arguments.set("changes", testing::parse_json(R"({"target":[11,0]})"));
              }),
         "",
         "The selection changed before the edit",
         "",
         ""},
        {"rename-element across",
         {{40, 1}},
         rename("Renamed"),
         "Update Element",
         "",
         "",
         R"("40":"Renamed")",
         {"/acrossScenes/0/children/0/name"}},
        {"rename-element of two across elements",
         {{40, 1}, {41, 1}},
         rename("Renamed"),
         "",
         "Select one element to rename",
         "",
         ""},
        {"rename-element of two main elements",
         {{11, 0}, {12, 0}},
         rename("Renamed"),
         "",
         "Unknown editor action",
         "",
         ""},
        // Scenes.
        {"add_scene",
         {},
         tool("add_scene", R"({"index":0})"),
         "Insert Scene",
         "",
         R"("scene_id":3)",
         R"("scene":3,)",
         {"/scenes"}},
        {"duplicate_scene",
         {},
         tool("duplicate_scene", R"({"scene_id":2})"),
         "Duplicate Scene",
         "",
         R"("name":"Two_1")",
         R"("Two_1")",
         {"/scenes"}},
        {"update_scene",
         {},
         tool("update_scene", R"({"scene_id":2,"changes":{"name":"Second"}})"),
         "Update Scene",
         "",
         "",
         R"("name":"Second")",
         {"/scenes/1/name"}},
        {"update_scene perspective",
         {},
         tool("update_scene", R"({"scene_id":2,"changes":{"perspective":{"w":1}}})"),
         "",
         "changes.perspective has no setting w",
         "",
         ""},
        {"delete_scene",
         {},
         tool("delete_scene", R"({"scene_id":2})"),
         "Delete Scene",
         "",
         R"("changed":true)",
         "",
         {"/scenes"}},
        {"new-scene", {}, page("new-scene"), "Insert Scene", "", "", R"("Scene_1")", {"/scenes"}},
        {"duplicate-scene",
         {},
         page("duplicate-scene"),
         "Duplicate Scene",
         "",
         "",
         R"("One_1")",
         {"/scenes"}},
        // Menu edits.
        {"delete-elements",
         {{11, 0}, {12, 0}},
         page("delete-elements"),
         "Delete Elements",
         "",
         "",
         R"("selection":[])",
         {"/scenes/0/children", "/scenes/0/timelines/timelines/0/respAnims/0/animations"}},
        {"duplicate-elements",
         {{11, 0}},
         page("duplicate-elements"),
         "Duplicate Elements",
         "",
         "",
         R"("Box_1")",
         {"/scenes/0/children", "/scenes/0/timelines/timelines/0/respAnims/0/animations"}},
        {"duplicate-elements across",
         {{40, 1}},
         page("duplicate-elements"),
         "Duplicate Element",
         "",
         "",
         R"("selection":[[7)",
         {"/acrossScenes/0/children"}},
        {"duplicate-elements of both layers",
         {{11, 0}, {40, 1}},
         page("duplicate-elements"),
         "",
         "Select editable elements on the main scene layer",
         "",
         ""},
        {"rectangle",
         {},
         page("rectangle"),
         "Insert Rectangle",
         "",
         "",
         R"("Div_1")",
         {"/scenes/0/children"}},
        {"text",
         {},
         page("text", [](json::Object& arguments) { arguments.set("name", "Hello"); }),
         "Insert Text",
         "",
         "",
         R"("Text_1")",
         {"/scenes/0/children"}},
        // Organisation, from the page and from the tools.
        {"organize group",
         {{11, 0}, {12, 0}},
         organize(R"({"operation_name":"group_elements"})"),
         "Group",
         "",
         "",
         R"("name":"Group_1")",
         {"/scenes/0/children"}},
        {"group_elements",
         {{13, 0}},
         tool("group_elements", "{" + main + R"("element_ids":[11,12]})"),
         "Group",
         "",
         "",
         R"("name":"Group_1")",
         {"/scenes/0/children"}},
        {"organize ungroup",
         {{20, 0}},
         organize(R"({"operation_name":"ungroup_elements"})"),
         "Ungroup",
         "",
         "",
         R"("selection":[[21,0]])",
         {"/scenes/0/children"}},
        {"ungroup_elements",
         {},
         tool("ungroup_elements", "{" + main + R"("element_ids":[20]})"),
         "Ungroup",
         "",
         "",
         "",
         {"/scenes/0/children"}},
        {"organize move",
         {{11, 0}},
         organize(R"({"operation_name":"move_element","parent_id":20,"index":0})"),
         "Move Element",
         "",
         "",
         R"("selection":[[11,0]])",
         {"/scenes/0/children"}},
        {"move_element",
         {{12, 0}},
         tool("move_element", "{" + main + R"("element_ids":[11],"parent_id":20,"index":0})"),
         "Move Element",
         "",
         "",
         R"("selection":[[12,0]])",
         {"/scenes/0/children"}},
        {"organize arrange",
         {{11, 0}, {12, 0}},
         organize(R"({"operation_name":"arrange_elements","operation":"align_left"})"),
         "Set Alignment",
         "",
         "",
         "",
         {"/scenes/0/children/2/respProps/0/values/path/l"}},
        {"arrange_elements",
         {},
         tool("arrange_elements",
              "{" + main + R"("element_ids":[11,12],"operation":"align_left"})"),
         "Set Alignment",
         "",
         R"("changed":true)",
         "",
         {"/scenes/0/children/2/respProps/0/values/path/l"}},
        {"arrange_elements that moves nothing",
         {},
         tool("arrange_elements", "{" + main + R"("element_ids":[11,12],"operation":"align_top"})"),
         "",
         "",
         R"("changed":false)",
         ""},
        {"arrange_elements over a locked element",
         {},
         tool("arrange_elements",
              "{" + main + R"("element_ids":[11,15],"operation":"align_left"})"),
         "",
         "Cannot apply align_left: element 15 is locked. Call update_element with changes "
         "{\"locked\": false} on it first.",
         "",
         ""},
        {"organize move to the across layer",
         {{11, 0}},
         organize(R"({"operation_name":"move_elements_to_layer","to_layer":"across"})"),
         "Show Across Scenes",
         "",
         "",
         "",
         {"/scenes/0/children", "/acrossScenes/0/children",
          "/scenes/0/timelines/timelines/0/respAnims/0/animations/0/element_id"}},
        {"move_elements_to_layer",
         {},
         tool("move_elements_to_layer",
              R"({"scene_id":1,"layer":"across","element_ids":[41],"to_layer":"main"})"),
         "Show in Current Scene",
         "",
         "",
         "",
         {"/scenes/0/children", "/acrossScenes/0/children"}},
        {"organize display order",
         {{11, 0}},
         organize(R"({"operation_name":"edit_display_order","order":"front"})"),
         "Change Display Order",
         "",
         "",
         "",
         {"/scenes/0/children"}},
        {"organize add to group",
         {{11, 0}, {20, 0}},
         organize(R"({"operation_name":"add_to_group"})"),
         "Add to Group",
         "",
         "",
         "",
         {"/scenes/0/children"}},
        {"organize remove from group",
         {{21, 0}},
         organize(R"({"operation_name":"remove_from_group"})"),
         "Remove from Group",
         "",
         "",
         "",
         {"/scenes/0/children"}},
        {"organize drag of both layers",
         {{11, 0}, {40, 1}},
         organize(R"({"operation_name":"drag_elements","dragged":[[11,0],[40,1]]})"),
         "",
         "Choose elements on one layer",
         "",
         ""},
        {"organize another order",
         {{11, 0}, {12, 0}},
         page("organize",
              [](json::Object& arguments) {
                  // The organize road makes the same check on order but answers with a shorter
                  // message than the rename above, so each has a row.
                  arguments.set("elements", testing::parse_json("[[12,0],[11,0]]"));
                  arguments.set("organize",
                                testing::parse_json(R"({"operation_name":"group_elements"})"));
              }),
         "",
         "The selection changed",
         "",
         ""},
        // Document operations: the tools, then the pages' layout command.
        {"get_project_info",
         {},
         document_tool("get_project_info", "{}"),
         "",
         "",
         R"("scene_count":2)",
         ""},
        {"update_project",
         {},
         document_tool("update_project", R"({"changes":{"title":"x"}})"),
         "Change Project Properties",
         "",
         R"("title":"x")",
         "",
         {"/title"}},
        {"update_scene_properties",
         {},
         document_tool("update_scene_properties",
                       R"({"scene_ids":[1],"changes":{"name":"Renamed Scene"}})"),
         "Change Name",
         "",
         "",
         R"("name":"Renamed Scene")",
         {"/scenes/0/name"}},
        {"remove_layout_overrides",
         {},
         document_tool("remove_layout_overrides", R"({"scene_id":1,"element_ids":[12]})"),
         "Remove All Overrides",
         "",
         R"("changed":true)",
         "",
         {"/scenes/0/children/2/respProps/2/values/inherit",
          "/scenes/0/children/2/respProps/2/values/opacity"},
         overridden,
         responsive_off},
        {"page remove_layout_overrides",
         {},
         layout("remove_layout_overrides", R"({"scene_id":1,"element_ids":[12]})"),
         "Remove All Overrides",
         "",
         R"("changed":true)",
         "",
         {"/scenes/0/children/2/respProps/2/values/inherit",
          "/scenes/0/children/2/respProps/2/values/opacity"},
         overridden,
         responsive_off},
        {"remove_layout_overrides of another scene",
         {},
         document_tool("remove_layout_overrides", R"({"scene_id":2})"),
         "",
         "Cannot remove layout overrides: scene 2 is not the scene the editor shows (scene 1). "
         "Call show_in_editor with scene_id 2, then call again.",
         "",
         ""},
        {"unknown document operation",
         {},
         document_tool("no_such_operation", "{}"),
         "",
         "Unknown layout operation",
         "",
         ""},
        {"page get_project_info",
         {},
         layout("get_project_info", "{}"),
         "",
         "",
         R"("default_css":"{$systemFonts}")",
         ""},
        {"page shape_catalog", {}, layout("shape_catalog", "{}"), "", "", "", ""},
        {"page project_history",
         {},
         layout("project_history", R"({"redo":"yes"})"),
         "",
         "",
         "[]",
         ""},
        {"page update_project",
         {},
         layout("update_project", R"({"changes":{"title":"x"}})"),
         "Change Project Properties",
         "",
         R"("title":"x")",
         "",
         {"/title"}},
        {"page update_scene_properties",
         {},
         layout("update_scene_properties",
                R"({"scene_ids":[1],"changes":{"name":"Renamed Scene"}})"),
         "Change Name",
         "",
         "",
         R"("name":"Renamed Scene")",
         {"/scenes/0/name"}},
        {"page remove_layout_overrides of another scene",
         {},
         layout("remove_layout_overrides", R"({"scene_id":2})"),
         "",
         "Cannot remove layout overrides: scene 2 is not the scene the editor shows (scene 1). "
         "Call show_in_editor with scene_id 2, then call again.",
         "",
         ""},
        {"page unknown action",
         {},
         layout("no_such_operation", "{}"),
         "",
         "Unknown project operation",
         "",
         ""},
        // Breakpoints, once responsive mode is on.
        {"add_breakpoint",
         {},
         document_tool("add_breakpoint", R"({"direction":"horizontal","value":300})"),
         "Add Breakpoint",
         "",
         R"("direction":"horizontal")",
         "",
         {"/layoutBreakpoints", "/scenes/0/children/*/respProps",
          "/scenes/0/children/*/children/*/respProps", "/acrossScenes/0/children/*/respProps",
          "/scenes/0/timelines/timelines/0/respAnims"},
         responsive_on,
         responsive_off},
        {"page add_breakpoint",
         {},
         layout("add_breakpoint", R"({"direction":"horizontal","value":300})"),
         "Add Breakpoint",
         "",
         R"("direction":"horizontal","value":300})",
         "",
         {"/layoutBreakpoints", "/scenes/0/children/*/respProps",
          "/scenes/0/children/*/children/*/respProps", "/acrossScenes/0/children/*/respProps",
          "/scenes/0/timelines/timelines/0/respAnims"},
         responsive_on,
         responsive_off},
        {"update_breakpoint",
         {},
         document_tool(
             "update_breakpoint",
             R"({"direction":"horizontal","breakpoint_id":$breakpoint,"changes":{"value":320}})"),
         "Update Breakpoint",
         "",
         R"("value":320)",
         "",
         {"/layoutBreakpoints/h"},
         breakpoint,
         responsive_off},
        {"page update_breakpoint",
         {},
         layout(
             "update_breakpoint",
             R"({"direction":"horizontal","breakpoint_id":$breakpoint,"changes":{"value":320}})"),
         "Update Breakpoint",
         "",
         R"("value":320)",
         "",
         {"/layoutBreakpoints/h"},
         breakpoint,
         responsive_off},
        {"update_breakpoint in the base layout",
         {},
         document_tool(
             "update_breakpoint",
             R"({"direction":"horizontal","breakpoint_id":$breakpoint,"changes":{"value":320}})"),
         "",
         "update_breakpoint failed: the base layout is selected. Call "
         "set_current_breakpoint with a breakpoint first.",
         "",
         "",
         {},
         at_base,
         responsive_off},
        {"remove_breakpoint",
         {},
         document_tool("remove_breakpoint",
                       R"({"direction":"horizontal","breakpoint_id":$breakpoint})"),
         "Remove Breakpoint",
         "",
         R"("changed":true)",
         "",
         {"/layoutBreakpoints", "/scenes/0/children/*/respProps",
          "/scenes/0/children/*/children/*/respProps", "/acrossScenes/0/children/*/respProps",
          "/scenes/0/timelines/timelines/0/respAnims"},
         breakpoint,
         responsive_off},
        {"page remove_breakpoint",
         {},
         layout("remove_breakpoint", R"({"direction":"horizontal","value":300})"),
         "Remove Breakpoint",
         "",
         R"("direction":"horizontal")",
         "",
         {"/layoutBreakpoints", "/scenes/0/children/*/respProps",
          "/scenes/0/children/*/children/*/respProps", "/acrossScenes/0/children/*/respProps",
          "/scenes/0/timelines/timelines/0/respAnims"},
         breakpoint,
         responsive_off},
        {"set_current_breakpoint",
         {},
         document_tool("set_current_breakpoint", R"({"horizontal_id":0,"vertical_id":0})"),
         "",
         "",
         R"("horizontal_id":0)",
         R"("responsive_mode":false)",
         {"/layoutBreakpoints"},
         breakpoint,
         responsive_off},
        {"page set_current_breakpoint",
         {},
         layout("set_current_breakpoint", R"({"horizontal_value":300})"),
         "",
         "",
         R"("horizontal_id":2)",
         R"("responsive_mode":true)",
         {"/layoutBreakpoints"},
         at_base,
         responsive_off},
        {"page select_editor_breakpoint",
         {},
         layout("select_editor_breakpoint", R"({"horizontal_id":0})"),
         "",
         "",
         R"("horizontal_id":0)",
         R"("current":{"horizontal_id":0,"vertical_id":0})",
         {"/layoutBreakpoints"},
         breakpoint,
         responsive_off},
        {"set_current_breakpoint without breakpoints",
         {},
         document_tool("set_current_breakpoint", R"({"horizontal_id":0,"vertical_id":0})"),
         "",
         "Project has no breakpoints",
         "",
         ""},
        // The pages' own document operations.
        {"page update_preloader properties",
         {},
         layout(
             "update_preloader",
             R"({"key":"properties","value":{"diameter":80,"density":9,"speed":1,"range":1,"shape":0,"color":-14642970}})"),
         "Change Loading Indicator Properties",
         "",
         "null",
         "",
         {"/defaultLoadingIndicatorProps"}},
        {"page update_preloader custom",
         {},
         layout("update_preloader", R"({"key":"custom","value":true})"),
         "Change Preloader Type",
         "",
         "null",
         "",
         {"/hasCustomLoader", "/loaderType"}},
        {"page update_preloader enabled outside a preloader",
         {},
         layout("update_preloader", R"({"key":"enabled","value":false})"),
         "",
         "Invalid loading indicator setting",
         "",
         ""},
        {"page update_preloader without a key",
         {},
         layout("update_preloader", R"({"value":true})"),
         "",
         "Unknown preloader setting",
         "",
         ""},
        {"page update_document_output",
         {},
         layout("update_document_output", R"({"changes":{"container_id":"stage"}})"),
         "Change Document Properties",
         "",
         R"("container_id":"stage")",
         "",
         {"/containerID"}},
        {"page update_document_output of an unknown setting",
         {},
         layout("update_document_output", R"({"changes":{"no_such_setting":1}})"),
         "",
         "Unknown output setting",
         "",
         ""},
    };
    // One project serves the whole table. Opening it once is what makes the clean-up in walk
    // necessary, and what lets id counters carry over from row to row.
    Walk walk;
    walk.drive(walk.home.root / "Walk.kesmo", [&] {
        for (const Row& row : rows) {
            // Puts the row's name on every failure reported below it, including those from check
            // and expect_members, which do not know which row they serve.
            SCOPED_TRACE(row.name);
            walk.walk(row);
        }
    });
}

// What get_element answers goes back through update_element as no change,
// for each kind of element of the walk's project, the keyed one among them.
TEST(Walk, ReadElementsPassBackUnchanged) {
    // Besides the plain kinds this takes in the group's child 21, the locked element 15 and, as
    // 40, one from the across layer. Element 11 is the keyed one, where writing back an unchanged
    // opacity could otherwise touch its keys.
    const testing::ElementOnLayer elements[] = {{10, "main"}, {11, "main"}, {12, "main"},
                                                {13, "main"}, {14, "main"}, {20, "main"},
                                                {21, "main"}, {15, "main"}, {40, "across"}};
    // A project of its own, so counters or leftovers from the table of operations cannot affect
    // what is read here.
    Walk walk;
    walk.drive(walk.home.root / "Walk.kesmo", [&] {
        walk.with_session(
            [&](Session& session) { testing::expect_read_elements_pass_back(session, elements); });
    });
}

} // namespace
} // namespace kesmo::app

// Content the stage made of another program's copy, pasted through the
// edit road: freeform shapes and a text as one "Paste" step, and every
// refusal leaving the document as it was.

#include <gtest/gtest.h>

#include <kesmo/app/edits/edit_table.hpp>
#include <kesmo/app/platform/headless.hpp>
#include <kesmo/app/state/element_properties.hpp>
#include <kesmo/json/json_members.hpp>

#include "../support/session_edits.hpp"

namespace kesmo::app {
namespace {

const std::string styles = std::string(KESMO_FIXTURES) + "/app/documents/Styles.kesmo";

// A freeform item as the stage sends it.
std::string item(int x, const char* fill) {
    return R"({"x":)" + std::to_string(x) +
           R"(,"y":20,"width":30,"height":40,"background":{"fill":")" + fill +
           R"(","color":"#ff0000"},"border":{"style":"solid","width":2,"color":"#0000ff"},)"
           R"("path":{"points":[{"x":0,"y":0,"x1":0,"y1":0,"x2":0,"y2":0,"startpoint":true,"closepath":false},)"
           R"({"x":30,"y":40,"x1":30,"y1":40,"x2":30,"y2":40,"startpoint":false,"closepath":true}],)"
           R"("path_width":30,"path_height":40}})";
}

struct CanvasPaste : ::testing::Test {
    ManualClock clock;
    Session session = testing::open_session(clock, styles, "1");

    std::string paste(const std::string& content, std::int64_t scene = 1) {
        EditRequest request;
        request.action = "paste-canvas-content";
        request.scene = scene;
        request.changes = testing::parse_json(content);
        auto done = dispatch_edit(session, request, std::nullopt);
        return done ? "ok" : done.error().message;
    }
    std::string revision() const { return std::to_string(session.stage->revision()); }
    std::vector<std::int64_t> top_ids() const {
        std::vector<std::int64_t> ids;
        auto document = session.document_view();
        for (const json::Value& child :
             json::array_at_key((*document)->at_pointer("/scenes/0"), "children"))
            ids.push_back(*child.find("id")->as_integer());
        return ids;
    }
};

TEST_F(CanvasPaste, ThreeShapesAreThreeFreeformsInOrderUnderOnePasteStep) {
    const std::string before = testing::manifest_text(session);
    const auto ids_before = top_ids();
    ASSERT_EQ(paste(R"({"scene":1,"revision":)" + revision() + R"(,"kind":"shapes","items":[)" +
                    item(10, "solid") + "," + item(50, "none") + "," + item(90, "solid") + "]}"),
              "ok");
    EXPECT_EQ(testing::undo_labels(session), std::vector<std::string>{"Paste"});
    const auto ids = top_ids();
    ASSERT_EQ(ids.size(), ids_before.size() + 3);
    std::vector<std::int64_t> added(ids.begin() + static_cast<std::ptrdiff_t>(ids_before.size()),
                                    ids.end());
    EXPECT_LT(added[0], added[1]);
    EXPECT_LT(added[1], added[2]);
    std::vector<std::int64_t> selected;
    for (const auto& [id, layer] : session.selection)
        selected.push_back(id);
    EXPECT_EQ(selected, added);
    // The second's paint and box are its own.
    session.selection = {{added[1], 0}};
    const SelectionProperties second = read_element_properties(session);
    EXPECT_EQ(json::write_compact(*second.record.find("type")), R"("freeform")");
    EXPECT_EQ(json::write_compact(*second.record.at_pointer("/background/fill")), R"("none")");
    EXPECT_EQ(json::write_compact(*second.record.find("x")), "50");
    ASSERT_TRUE(history_step(session, false));
    EXPECT_EQ(testing::manifest_text(session), before);
}

TEST_F(CanvasPaste, ATextLandsAtItsPoint) {
    ASSERT_EQ(paste(R"({"scene":1,"revision":)" + revision() +
                    R"(,"kind":"text","value":"Hello <b>","x":12,"y":34})"),
              "ok");
    session.selection = {{top_ids().back(), 0}};
    const SelectionProperties text = read_element_properties(session);
    EXPECT_EQ(json::write_compact(*text.record.find("type")), R"("text")");
    EXPECT_EQ(json::write_compact(*text.record.find("x")), "12");
    // The text is text: its markup is escaped, never taken as HTML.
    EXPECT_NE(json::write_compact(*text.record.find("text_html")).find("Hello &lt;b&gt;"),
              std::string::npos);
}

TEST_F(CanvasPaste, RefusalsChangeNothing) {
    const std::string r = revision();
    const std::string moved = std::to_string(session.stage->revision() + 1);
    const struct {
        std::string content;
        std::int64_t scene;
        const char* message;
    } rows[] = {
        {R"({"revision":)" + moved + R"(,"kind":"text","value":"x"})", 1,
         "The Canvas changed before paste"},
        {R"({"revision":"x","kind":"text","value":"x"})", 1, "The Canvas changed before paste"},
        {R"({"revision":)" + r + R"(,"kind":"text","value":"x"})", 2,
         "The displayed scene changed"},
        {R"({"revision":)" + r + R"(,"kind":"Shapes","items":[{}]})", 1, "Invalid Canvas paste"},
        {R"({"revision":)" + r + R"(,"kind":"shapes","items":[]})", 1, "No pasted shapes"},
        {R"({"revision":)" + r + R"(,"kind":"text"})", 1, "Missing pasted text"},
        {"null", 1, "Missing clipboard content"},
    };
    const std::string before = testing::manifest_text(session);
    for (const auto& row : rows) {
        EXPECT_EQ(paste(row.content, row.scene), row.message) << row.content;
        EXPECT_EQ(testing::manifest_text(session), before) << row.content;
    }
    EXPECT_TRUE(session.project().undo_list.empty());
}

} // namespace
} // namespace kesmo::app

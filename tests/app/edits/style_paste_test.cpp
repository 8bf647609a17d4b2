// Copy Style and Paste Style through the executor, on two open documents
// that share one style clipboard: what a copy stores, where a paste lands,
// how a background's image follows its name into another document, the
// refusals, and the editor state's flags.

#include <stdexcept>

#include <gtest/gtest.h>

#include <kesmo/app/edits/editor_operations.hpp>
#include <kesmo/app/edits/style_clipboard.hpp>
#include <kesmo/app/pages/snapshot.hpp>
#include <kesmo/app/platform/headless.hpp>

#include "../support/session_edits.hpp"

namespace kesmo::app {
namespace {

const std::string styles = std::string(KESMO_FIXTURES) + "/app/documents/Styles.kesmo";
const std::string other_styles = std::string(KESMO_FIXTURES) + "/app/documents/StylesOther.kesmo";

std::string text_of(const json::Value& value) {
    return json::write_compact(value);
}

std::string answer_of(const Result<json::Value>& result) {
    return result ? text_of(*result) : result.error().message;
}

struct StylePaste : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<SharedStyle> clipboard = std::make_shared<SharedStyle>();
    Session source = open(styles, "1");
    Session other = open(other_styles, "2");

    Session open(const std::string& path, std::string id, bool stage = true) {
        Session session = testing::open_session(clock, path, std::move(id), stage);
        session.style_clipboard = clipboard;
        return session;
    }
    static Result<json::Value> run(Session& session, std::string_view name,
                                   std::vector<ElementPair> selection) {
        session.selection = std::move(selection);
        const json::Value none = json::Object{};
        return run_editor_operation(session, EditorRequest{name, none});
    }
    std::string copy(std::int64_t id) { return answer_of(run(source, "copy_style", {{id, 0}})); }
    // The stored style, or "(empty)".
    std::string stored() {
        std::string text = "(empty)";
        EXPECT_TRUE(clipboard->with([&](const std::optional<CopiedStyle>& copied) {
            if (copied)
                text = text_of(json::Value(copied->properties));
        }));
        return text;
    }
    // One member of an element's property record, read alone.
    static std::string member(Session& session, std::int64_t id, std::string_view pointer) {
        const auto kept = session.selection;
        session.selection = {{id, 0}};
        const SelectionProperties read = read_element_properties(session);
        session.selection = kept;
        const json::Value* found = read.record.at_pointer(pointer);
        return found ? text_of(*found) : "(none)";
    }
};

TEST_F(StylePaste, ACopyNeedsOneElementWithMoreThanItsLockAndStoresItsEightProperties) {
    const std::string refused = "Select one element to copy its style";
    EXPECT_EQ(copy(14), refused); // locked: only "locked" is editable
    EXPECT_EQ(copy(31), refused); // inside a locked group: nothing is
    EXPECT_EQ(answer_of(run(source, "copy_style", {{12, 0}, {13, 0}})), refused);
    EXPECT_EQ(answer_of(run(source, "copy_style", {})), refused);
    EXPECT_EQ(stored(), "(empty)");
    EXPECT_EQ(answer_of(run(other, "paste_style", {{12, 0}})), "No style to paste");

    EXPECT_EQ(copy(12), R"(["background","border","clip","corner","filter","opacity","shadow",)"
                        R"("text_format"])");
    EXPECT_EQ(member(source, 12, "/opacity"), "0.5");
    EXPECT_NE(stored().find(R"("opacity":0.5)"), std::string::npos);
    // Whole numbers are stored as integers, inside groups too.
    EXPECT_EQ(copy(15).front(), '[');
    EXPECT_NE(stored().find(R"("opacity":1,)"), std::string::npos);
    EXPECT_EQ(member(source, 15, "/background/radial_origin_x"), "50.0");
    EXPECT_NE(stored().find(R"("radial_origin_x":50,)"), std::string::npos);
    EXPECT_EQ(stored().find(".0"), std::string::npos) << stored();
    SelectionProperties whole{testing::parse_json(R"({"opacity":1.0,"filter":{"blur_px":2.0}})"),
                              {"opacity", "filter"}};
    EXPECT_EQ(text_of(json::Value(style_of(source, whole).properties)),
              R"({"filter":{"blur_px":2},"opacity":1})");
    // An image, a medium and a freeform keep what they list.
    EXPECT_EQ(copy(50), R"(["border","clip","filter","opacity","shadow"])");
    EXPECT_EQ(copy(72), R"(["border","clip","filter","opacity","shadow","text_format"])");

    Session inspected = open(styles, "3", false);
    EXPECT_EQ(answer_of(run(inspected, "copy_style", {{12, 0}})),
              "This project is open for inspection");
}

TEST_F(StylePaste, AnEmptyStyleIsStoredAndPastesNothing) {
    SelectionProperties none{testing::parse_json(R"({"name":"x","opacity":null,"shadow":{}})"),
                             {"name", "opacity"}};
    const CopiedStyle empty = style_of(source, none);
    EXPECT_TRUE(empty.properties.empty());
    EXPECT_EQ(empty.source_document, "1");
    ASSERT_TRUE(clipboard->with([&](std::optional<CopiedStyle>& slot) { slot = empty; }));
    const std::string before = testing::manifest_text(other);
    EXPECT_EQ(answer_of(run(other, "paste_style", {{12, 0}, {13, 0}})),
              R"({"changed":false,"pasted":0})");
    // Nothing selected pastes nothing either.
    ASSERT_EQ(copy(12).front(), '[');
    EXPECT_EQ(answer_of(run(other, "paste_style", {})), R"({"changed":false,"pasted":0})");
    EXPECT_EQ(testing::manifest_text(other), before);
    EXPECT_TRUE(other.project().undo_list.empty());
}

TEST_F(StylePaste, AnImageBackgroundFollowsItsNameIntoAnotherDocument) {
    struct Row {
        std::int64_t from;
        Session StylePaste::*into;
        const char* background; // the target's background after the paste
    } rows[] = {
        // The same document keeps the id as copied.
        {12, &StylePaste::source, R"("fill":"image")"},
        // "photo" is image 7 here and image 3 there.
        {12, &StylePaste::other, R"("fill":"image")"},
        // No live "logo" there: an image background is left out...
        {15, &StylePaste::other, R"("color":"#ffffff","fill":"solid")"},
        // ...and any other background shows no image.
        {13, &StylePaste::other, R"("color":"#ff0000","fill":"solid")"},
    };
    const char* ids[] = {"7", "3", "0", "0"};
    for (std::size_t at = 0; at < std::size(rows); ++at) {
        const Row& row = rows[at];
        Session& into = this->*row.into;
        ASSERT_EQ(copy(row.from).front(), '[');
        const auto steps = into.project().undo_list.size();
        ASSERT_TRUE(run(into, "paste_style", {{13, 0}})) << at;
        EXPECT_EQ(into.project().undo_list.size(), steps + 1);
        EXPECT_EQ(into.project().undo_list.back().label, "Paste Style");
        const std::string background = member(into, 13, "/background");
        EXPECT_NE(background.find(row.background), std::string::npos) << at << background;
        EXPECT_EQ(member(into, 13, "/background/image_resource_id"), ids[at]) << at;
        EXPECT_TRUE(history_step(into, false));
    }
    // A paste does not change what is stored.
    EXPECT_NE(stored().find(R"("image_resource_id":8)"), std::string::npos);
}

TEST_F(StylePaste, AShadowReachesTheElementsThatListItAndTheSelectionStaysInOrder) {
    ASSERT_EQ(copy(12).front(), '[');
    const std::vector<ElementPair> selection = {{15, 0}, {14, 0}, {13, 0}};
    const std::string before_locked = member(other, 14, "/shadow");
    auto answer = run(other, "paste_style", selection);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(other.selection, selection);
    EXPECT_EQ(text_of(*answer->find("changed")), "true");
    // Eight properties on each of the two unlocked boxes.
    EXPECT_EQ(text_of(*answer->find("pasted")), "16");
    for (std::int64_t id : {15, 13})
        EXPECT_EQ(member(other, id, "/shadow/style"), member(source, 12, "/shadow/style")) << id;
    EXPECT_NE(member(other, 13, "/shadow"), before_locked);
    EXPECT_EQ(member(other, 14, "/shadow"), before_locked);
    // One step; one undo takes every element back.
    EXPECT_EQ(testing::undo_labels(other), std::vector<std::string>{"Paste Style"});
    ASSERT_TRUE(history_step(other, false));
    EXPECT_EQ(member(other, 13, "/shadow"), before_locked);
}

TEST_F(StylePaste, ASolidBorderNeverCarriesLineLengthOrDashOffset) {
    ASSERT_EQ(copy(72).front(), '[');
    ASSERT_TRUE(run(source, "paste_style", {{70, 0}}));
    EXPECT_EQ(member(source, 70, "/border/width"), "3");
    EXPECT_EQ(member(source, 70, "/border/color"), R"("#0000ff")");
    EXPECT_EQ(member(source, 70, "/border/line_mode"), R"("full")");
    EXPECT_EQ(member(source, 70, "/border/line_length"), "10");
    EXPECT_EQ(member(source, 70, "/border/dash_offset"), "2");
}

TEST_F(StylePaste, APoisonedClipboardRefusesBothAndHoldsNoStyle) {
    ASSERT_EQ(copy(12).front(), '[');
    other.selection = {{13, 0}};
    auto state = [&] { return build_editor_snapshot(other, "editor-2", HeadlessPlatform(&clock)); };
    ASSERT_TRUE(state());
    EXPECT_TRUE(state()->can_paste_style);
    EXPECT_TRUE(state()->can_copy_style);
    // A holder that fails inside leaves the lock poisoned.
    EXPECT_THROW((void)clipboard->with([](auto&) { throw std::runtime_error("failed inside"); }),
                 std::runtime_error);
    const std::string poisoned = "poisoned lock: another task failed inside";
    EXPECT_EQ(copy(13), poisoned);
    EXPECT_EQ(answer_of(run(other, "paste_style", {{13, 0}})), poisoned);
    EXPECT_FALSE(state()->can_paste_style);
}

TEST_F(StylePaste, TheEditorStateOffersCopyForOneEditableElementAndPasteForASelection) {
    struct Row {
        std::vector<ElementPair> selection;
        bool copy;
        bool paste;
    };
    auto flags = [&](Session& session, const std::vector<ElementPair>& selection) {
        session.selection = selection;
        auto state = build_editor_snapshot(session, "editor-" + session.document_id,
                                           HeadlessPlatform(&clock));
        EXPECT_TRUE(state);
        return std::pair{state->can_copy_style, state->can_paste_style};
    };
    EXPECT_EQ(flags(other, {{12, 0}}), std::pair(true, false));
    ASSERT_EQ(copy(12).front(), '[');
    const Row rows[] = {
        {{{12, 0}}, true, true},
        {{{14, 0}}, false, true},
        {{{12, 0}, {13, 0}}, false, true},
        {{}, false, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(flags(other, row.selection), std::pair(row.copy, row.paste))
            << row.selection.size();
    Session inspected = open(other_styles, "4", false);
    EXPECT_EQ(flags(inspected, {{12, 0}}), std::pair(false, false));
}

} // namespace
} // namespace kesmo::app

// toolbar_window from a document window and from its floating toolbars,
// on the headless platform: the checks, the window it builds, sizes,
// tooltips, dimming, the events the document page gets and the drag watch.

#include <gtest/gtest.h>

#include <kesmo/app/pages/toolbar_window.hpp>

#include "../support/app_harness.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

using testing::AppHarness;
using testing::eventually;

class Toolbars : public ::testing::Test {
protected:
    Toolbars() {
        WindowSpec editor;
        editor.label = "editor-1";
        EXPECT_TRUE(harness.platform.build_window(editor));
        harness.platform.set_window_geometry("editor-1", {100, 50, 1280, 800}, 1);
    }
    std::string toolbar(const std::string& caller, const std::string& name,
                        const std::string& operation, const std::string& data = "null") {
        const auto answer = harness.call(caller, "toolbar_window",
                                         R"({"name":")" + name + R"(","operation":")" + operation +
                                             R"(","data":)" + data + "}");
        return (answer.resolved ? "" : "refused: ") + json::write_compact(answer.value);
    }
    // The events the document page got, as their scripts.
    std::vector<std::string> events() {
        std::vector<std::string> found;
        for (const std::string& script : harness.platform.scripts("editor-1"))
            if (script.starts_with("window.kesmoToolbarWindow?.event("))
                found.push_back(script);
        return found;
    }
    std::string last_event() {
        const auto all = events();
        return all.empty() ? std::string() : all.back();
    }
    AppHarness harness;
};

TEST_F(Toolbars, RequestsAreCheckedByCallerAndName) {
    EXPECT_EQ(toolbar("editor-1", "Edit", "open"), "null");
    struct Row {
        const char* caller;
        const char* name;
        const char* operation;
        const char* data;
        const char* answer;
    };
    const Row rows[] = {
        {"editor-1", "", "modal", R"({"open":false})", "null"},
        {"toolbar-Edit-1", "", "modal", "null", R"(refused: "Unknown toolbar")"},
        {"editor-1", "View", "open", "null", R"(refused: "Unknown toolbar")"},
        {"editor-1", "Edit", "press", "null", R"(refused: "Unknown editor toolbar operation")"},
        {"toolbar-File-1", "Edit", "press", "null", R"(refused: "Expected the floating toolbar")"},
        {"toolbar-Edit-1", "Edit", "fly", "null",
         R"(refused: "Unknown floating toolbar operation")"},
        {"toolbar-Edit-1", "Edit", "resize", R"({"width":"wide","height":30})",
         R"(refused: "Invalid toolbar width")"},
        {"toolbar-Edit-1", "Edit", "resize", R"({"width":100})",
         R"(refused: "Invalid toolbar height")"},
        {"toolbar-Edit-2", "Edit", "press", R"({"index":1})", R"(refused: "Editor closed")"},
        {"editor-1", "Insert", "paint", R"({"items":[]})", "null"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(toolbar(row.caller, row.name, row.operation, row.data), row.answer)
            << row.caller << " " << row.operation;
}

TEST_F(Toolbars, OpensHiddenBorderlessAndSizesItselfOnResize) {
    harness.platform.set_screens({{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, 1}}, 0);
    EXPECT_EQ(toolbar("editor-1", "Edit", "open", R"({"screen":[10,10],"x":4})"), "null");
    auto window = harness.platform.window("toolbar-Edit-1");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->spec.page, "/toolbar-window/index.html");
    EXPECT_EQ(window->spec.title, "Edit");
    EXPECT_EQ(window->spec.parent, "editor-1");
    EXPECT_FALSE(window->spec.decorated);
    EXPECT_FALSE(window->spec.takes_focus);
    EXPECT_TRUE(window->spec.reports_hover);
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(window->bounds.x, 104) << "the saved point has no room: the offsets";
    EXPECT_EQ(window->bounds.y, 82);

    EXPECT_EQ(toolbar("toolbar-Edit-1", "Edit", "resize", R"({"width":10,"height":5000})"), "null");
    window = harness.platform.window("toolbar-Edit-1");
    EXPECT_EQ(window->bounds.width, 90u);
    EXPECT_EQ(window->bounds.height, 900u);
    EXPECT_TRUE(window->visible) << "shown once sized, beside a shown document";
    // Placed by the window manager, it tells its size.
    harness.platform.send_window_event("toolbar-Edit-1", WindowEvent{WindowEventKind::moved});
    harness.run([&] { harness.platform.exit(0); });
    EXPECT_EQ(last_event(), R"(window.kesmoToolbarWindow?.event({"kind":"size","name":"Edit",)"
                            R"("qt_rect":[104,82,90,900]}))");

    // Open again: the page only hears that it is ready.
    EXPECT_EQ(toolbar("editor-1", "Edit", "open"), "null");
    EXPECT_EQ(last_event(),
              R"(window.kesmoToolbarWindow?.event({"data":null,"kind":"ready","name":"Edit"}))");
    EXPECT_EQ(toolbar("editor-1", "Edit", "hide", R"({"focus":false})"), "null");
    EXPECT_FALSE(harness.platform.has_window("toolbar-Edit-1"));
    EXPECT_EQ(toolbar("editor-1", "Edit", "hide"), "null") << "nothing to hide";
}

// A window has no rectangle to tell before it is shown and placed: GTK
// reads a window not shown as 1 by 1, and one not yet placed at the
// screen's corner. The size goes to the document page once the window
// manager has placed the shown window, and again when its view is
// allocated at another size.
TEST_F(Toolbars, TheSizeIsToldOnceTheShownWindowIsPlaced) {
    ASSERT_EQ(toolbar("editor-1", "Edit", "open"), "null");
    const auto sizes = [&] {
        std::vector<std::string> found;
        for (const std::string& script : events())
            if (script.find(R"("kind":"size")") != std::string::npos)
                found.push_back(script);
        return found;
    };
    const auto told = [&](WindowEventKind kind) {
        harness.platform.send_window_event("toolbar-Edit-1", WindowEvent{kind});
        harness.run([&] { harness.platform.exit(0); });
    };
    ASSERT_TRUE(harness.platform.hide("editor-1"));
    harness.platform.set_window_geometry("toolbar-Edit-1", {0, 0, 1, 1}, 1);
    EXPECT_EQ(toolbar("toolbar-Edit-1", "Edit", "resize", R"({"width":120,"height":30})"), "null");
    told(WindowEventKind::resized);
    EXPECT_FALSE(harness.platform.window("toolbar-Edit-1")->visible);
    EXPECT_TRUE(sizes().empty()) << sizes().front();

    // Shown beside the document, allocated before the manager placed it.
    ASSERT_TRUE(harness.platform.show("editor-1"));
    EXPECT_EQ(toolbar("toolbar-Edit-1", "Edit", "resize", R"({"width":120,"height":30})"), "null");
    EXPECT_TRUE(harness.platform.window("toolbar-Edit-1")->visible);
    harness.platform.set_window_geometry("toolbar-Edit-1", {0, 0, 240, 38}, 1);
    told(WindowEventKind::resized);
    EXPECT_TRUE(sizes().empty()) << sizes().front();

    harness.platform.set_window_geometry("toolbar-Edit-1", {116, 82, 240, 38}, 1);
    told(WindowEventKind::moved);
    ASSERT_EQ(sizes().size(), 1u);
    EXPECT_EQ(sizes().back(), R"(window.kesmoToolbarWindow?.event({"kind":"size","name":"Edit",)"
                              R"("qt_rect":[116,82,240,38]}))");
    told(WindowEventKind::moved);
    EXPECT_EQ(sizes().size(), 1u) << "a move is no new size";

    harness.platform.set_window_geometry("toolbar-Edit-1", {116, 82, 300, 34}, 1);
    told(WindowEventKind::resized);
    ASSERT_EQ(sizes().size(), 2u);
    EXPECT_EQ(sizes().back(), R"(window.kesmoToolbarWindow?.event({"kind":"size","name":"Edit",)"
                              R"("qt_rect":[116,82,300,34]}))");
}

TEST_F(Toolbars, TooltipsArriveInTheDocumentsCoordinates) {
    ASSERT_EQ(toolbar("editor-1", "File", "open"), "null");
    harness.platform.set_window_geometry("toolbar-File-1", {500, 60, 240, 38}, 1);
    EXPECT_EQ(toolbar("toolbar-File-1", "File", "tooltip",
                      R"({"text":"Save","x":12,"y":3,"left":10,"right":"r"})"),
              "null");
    EXPECT_EQ(last_event(),
              R"(window.kesmoToolbarWindow?.event({"data":{"left":410.0,"right":"r","text":"Save",)"
              R"("x":412.0,"y":13.0},"kind":"tooltip","name":"File"}))");
    // Without a text the data goes unchanged.
    EXPECT_EQ(toolbar("toolbar-File-1", "File", "tooltip", R"({"press":true})"), "null");
    EXPECT_EQ(last_event(), R"(window.kesmoToolbarWindow?.event({"data":{"press":true},)"
                            R"("kind":"tooltip","name":"File"}))");
}

TEST_F(Toolbars, AModalDialogDimsTheDocumentsFloatingWindows) {
    ASSERT_EQ(toolbar("editor-1", "File", "open"), "null");
    WindowSpec timeline;
    timeline.label = "timeline-1";
    ASSERT_TRUE(harness.platform.build_window(timeline));
    WindowSpec other;
    other.label = "toolbar-File-2";
    ASSERT_TRUE(harness.platform.build_window(other));

    ASSERT_TRUE(harness.platform.hide("editor-1"));
    EXPECT_EQ(toolbar("editor-1", "", "modal", R"({"open":true})"), "null");
    EXPECT_FALSE(harness.platform.window("toolbar-File-1")->opacity) << "document hidden";

    ASSERT_TRUE(harness.platform.show("editor-1"));
    EXPECT_EQ(toolbar("editor-1", "", "modal", R"({"open":true})"), "null");
    for (const char* label : {"toolbar-File-1", "timeline-1"}) {
        EXPECT_EQ(harness.platform.window(label)->opacity, 0.0) << label;
        EXPECT_TRUE(harness.platform.window(label)->input_passthrough) << label;
    }
    EXPECT_FALSE(harness.platform.window("toolbar-File-2")->opacity) << "another document's";
    EXPECT_EQ(toolbar("editor-1", "", "modal", R"({"open":false})"), "null");
    EXPECT_EQ(harness.platform.window("toolbar-File-1")->opacity, 1.0);
    EXPECT_FALSE(harness.platform.window("toolbar-File-1")->input_passthrough);
}

TEST_F(Toolbars, EventsNeedTheirToolbarAndAFocusedOneFocusesTheDocument) {
    EXPECT_EQ(forward_toolbar_event(
                  harness.app, "editor-1",
                  json::Object{{"name", json::Value("Modify")}, {"kind", json::Value("moved")}})
                  .error()
                  .message,
              "Floating toolbar unavailable");
    EXPECT_EQ(forward_toolbar_event(harness.app, "shell", json::Object{}).error().message,
              "Expected editor window");
    EXPECT_EQ(forward_toolbar_event(harness.app, "editor-1", json::Object{}).error().message,
              "Missing toolbar name");

    ASSERT_EQ(toolbar("editor-1", "Modify", "open"), "null");
    EXPECT_FALSE(toolbar_window_focused(harness.platform, "editor-1"));
    ASSERT_TRUE(harness.platform.focus("toolbar-Modify-1"));
    harness.run([&] { harness.platform.exit(0); }); // the focus event comes from the loop
    EXPECT_TRUE(toolbar_window_focused(harness.platform, "editor-1"));
    EXPECT_FALSE(toolbar_window_focused(harness.platform, "shell"));
    EXPECT_EQ(last_event(), R"(window.kesmoToolbarWindow?.event({"kind":"focus","name":"Modify",)"
                            R"("qt_rect":[116,82,240,38]}))");
    // A press gives the document window the focus back before it is relayed.
    EXPECT_EQ(toolbar("toolbar-Modify-1", "Modify", "press", R"({"index":2})"), "null");
    EXPECT_TRUE(*harness.platform.is_focused("editor-1"));
    EXPECT_EQ(last_event(), R"(window.kesmoToolbarWindow?.event({"data":{"index":2},)"
                            R"("kind":"press","name":"Modify"}))");
}

TEST_F(Toolbars, ADragReportsMovesThenTheDrop) {
    ASSERT_EQ(toolbar("editor-1", "Insert", "open"), "null");
    harness.platform.set_pointer("editor-1", PointerProbe{-10, 6, true});
    EXPECT_EQ(toolbar("toolbar-Insert-1", "Insert", "drag"), "null");
    EXPECT_EQ(harness.platform.window("toolbar-Insert-1")->move_drags, 1u);
    const std::string over =
        R"(window.kesmoToolbarWindow?.event({"data":{"x":-10.0,"y":6.0},"kind":"drag-over",)";
    EXPECT_TRUE(eventually([&] {
        const auto seen = events();
        return std::any_of(seen.begin(), seen.end(),
                           [&](const std::string& s) { return s.starts_with(over); });
    }));
    harness.platform.set_pointer("editor-1", PointerProbe{7, 8, false});
    const std::string drop =
        R"(window.kesmoToolbarWindow?.event({"data":{"x":7.0,"y":8.0},"kind":"drop",)";
    EXPECT_TRUE(eventually([&] { return last_event().starts_with(drop); }));
    const auto seen = events();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [&](const std::string& s) { return s.starts_with(over); }),
              1)
        << "reported again only when the point changes";

    // No reading at all: the drop carries null.
    harness.platform.set_pointer("editor-1", std::nullopt);
    EXPECT_EQ(toolbar("toolbar-Insert-1", "Insert", "drag"), "null");
    EXPECT_TRUE(eventually([&] {
        return last_event().starts_with(
            R"(window.kesmoToolbarWindow?.event({"data":null,"kind":"drop",)");
    }));
}

} // namespace
} // namespace kesmo::app

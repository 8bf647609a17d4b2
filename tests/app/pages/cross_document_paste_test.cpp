// Elements copied with their assets in one document window and pasted in
// another after the first closed, through the pages' `edit` command of the
// application: the destination gains the assets, keeps them in a saved
// package, reuses them on a second paste, and the source opened again keeps
// its own ids.

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>

#include "../../support/command_output.hpp"
#include "support/document_page.hpp"
#include "support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::Reply;
using testing::TempHome;

constexpr const char* box = R"("respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":
    {"l":10,"t":10,"w":50,"h":50,"unitX":0,"unitY":0}}}])";

std::string project_text(const std::string& resources, const std::string& functions,
                         const std::string& children) {
    return R"({"appName":"Kesmo Studio","document":{"docVersion":4,"width":400,"height":300,
    "resources":[)" +
           resources + R"(],"scripts":{"current_id":1,"functions":[)" + functions +
           R"(]},"scenes":[{"id":1,"name":"One","type":8,"nextChildId":100,"children":[)" +
           children + R"(],"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"path":
    {"l":0,"t":0,"w":400,"h":300,"unitX":0,"unitY":0}}}],
    "timelines":{"current_timeline":1,"timelines":[{"id":1,"name":"Main","duration":1000,
    "respAnims":[{"hLayoutId":0,"vLayoutId":0,"animations":[]}]}]}}]}})";
}

// An image, an inline SVG, a text in the web font Lato and a button whose
// click runs the script function init.
std::string source_text() {
    const std::string resources =
        R"({"id":1,"type":0,"name":"logo","uuid":"u-logo","fileName":"logo.png"},
        {"id":2,"type":0,"name":"icon","uuid":"u-icon","fileName":"icon.svg"},
        {"id":3,"type":4,"name":"Lato","uuid":"u-lato","fileName":"lato.woff",
         "googlefont":{"family":"Lato"}})";
    const std::string functions = R"({"id":1,"name":"init","uuid":"u-init","code":"go();"})";
    const std::string children =
        std::string(R"({"id":20,"type":0,"name":"Logo","resourceId":1,)") + box + "}," +
        R"({"id":21,"type":0,"name":"Icon","imageType":2,"resourceId":2,)" + box + "}," +
        R"({"id":22,"type":4,"name":"Hello","fontFamily":"Lato","html":"<b>Hi</b>",)" + box + "}," +
        R"({"id":23,"type":5,"name":"Go","events":[{"type":"click","actions":[{"function_id":1}]}],)" +
        box + "}";
    return project_text(resources, functions, children);
}

std::string destination_text() {
    return project_text(R"({"id":1,"type":9,"name":"notes","uuid":"u-notes",
        "fileName":"notes.txt"})",
                        "", std::string(R"({"id":12,"type":5,"name":"Box",)") + box + "}");
}

const json::Value* by_uuid(const json::Array& table, const std::string& uuid) {
    for (const json::Value& record : table)
        if (const json::Value* own = record.find("uuid"); own && own->as_string() == uuid)
            return &record;
    return nullptr;
}

std::int64_t id_of(const json::Array& table, const std::string& uuid) {
    const json::Value* record = by_uuid(table, uuid);
    return record ? *record->find("id")->as_integer() : -1;
}

std::string listing(const fs::path& archive) {
    return kesmo::testing::command_output("unzip -Z1 '" + archive.string() + "'");
}

json::Array pairs(std::initializer_list<std::int64_t> ids) {
    json::Array list;
    for (std::int64_t id : ids)
        list.push_back(json::Array{json::Value::integer(id), json::Value::integer(0)});
    return list;
}

class CrossDocuments : public testing::DocumentPage {
public:
    CrossDocuments() : DocumentPage(std::nullopt) {
        a = home.root / "A" / "A.kesmo";
        b = home.root / "B" / "B.kesmo";
        testing::write_file(a, source_text());
        testing::write_file(a.parent_path() / "A_res" / "logo.png", "PNG bytes");
        testing::write_file(a.parent_path() / "A_res" / "icon.svg", "<svg/>");
        testing::write_file(a.parent_path() / "A_res" / "lato.woff", "WOFF bytes");
        testing::write_file(b, destination_text());
        testing::write_file(b.parent_path() / "B_res" / "notes.txt", "notes");
    }

    // Runs the steps on a thread of their own, then ends the loop.
    void steps(std::function<void()> body) {
        std::thread driver;
        (void)run([&] {
            driver = std::thread([this, body] {
                body();
                platform.exit(0);
            });
        });
        driver.join();
    }

    std::set<std::string> labels() {
        std::set<std::string> found;
        for (const auto& [key, session] : *lock_shared(app.states.get<SessionMap>().shared))
            found.insert(key);
        return found;
    }

    // Opens the project and talks to its window from now on.
    bool open(const fs::path& path) {
        const std::set<std::string> before = labels();
        const mcp::ToolText opened = mcp::read_tool_result(
            mcp::run_tool_guarded(executor, "open_project", json::Object{{"path", path.string()}}));
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        for (const auto& [key, session] : *sessions)
            if (!before.contains(key)) {
                label = key;
                document = session.document_id;
                page = session.page_token.value_or("");
                return true;
            }
        ADD_FAILURE() << opened.text;
        return false;
    }

    mcp::ToolText tool(const std::string& name, json::Object arguments) {
        return mcp::read_tool_result(mcp::run_tool_guarded(executor, name, std::move(arguments)));
    }

    // Selects the elements, then runs the edit action on them.
    Reply edit_selected(const std::string& action, json::Array elements) {
        const Reply selected =
            call("select_elements",
                 json::Object{{"scene", json::Value::integer(1)}, {"elements", elements}});
        EXPECT_TRUE(selected.resolved) << json::write_compact(selected.value);
        return call("edit", json::Object{{"action", action},
                                         {"scene", json::Value::integer(1)},
                                         {"elements", std::move(elements)}});
    }

    json::Value document_now() {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        return *project::read_manifest_document(sessions->at(label).project());
    }

    std::string manifest_now() {
        auto sessions = lock_shared(app.states.get<SessionMap>().shared);
        return *project::write_manifest_text(sessions->at(label).project());
    }

    void copy_close_paste_save_reopen();

    TempHome home;
    fs::path a, b;
};

void CrossDocuments::copy_close_paste_save_reopen() {
    ASSERT_TRUE(open(a));
    const Reply copied = edit_selected("copy-elements", pairs({20, 21, 22, 23}));
    ASSERT_TRUE(copied.resolved) << json::write_compact(copied.value);
    const mcp::ToolText closed = tool("close_project", {});
    ASSERT_FALSE(closed.is_error) << closed.text;
    // The source's files are away: the copy carries them.
    const fs::path files = a.parent_path() / "A_res";
    fs::rename(files, home.root / "away");

    ASSERT_TRUE(open(b));
    const Reply pasted = edit_selected("paste-elements", {});
    ASSERT_TRUE(pasted.resolved) << json::write_compact(pasted.value);
    EXPECT_TRUE(pasted.value.find("can_paste")->is_true());
    const json::Value after = document_now();
    const json::Array& resources = after.find("resources")->as_array();
    const json::Array& functions = after.at_pointer("/scripts/functions")->as_array();
    ASSERT_EQ(resources.size(), 4u);
    ASSERT_EQ(functions.size(), 1u);
    for (const char* uuid : {"u-logo", "u-icon", "u-lato"}) {
        const json::Value* record = by_uuid(resources, uuid);
        ASSERT_TRUE(record) << uuid;
        const json::Value* deleted = record->find("deleted");
        EXPECT_TRUE(!deleted || (deleted->is_bool() && !deleted->as_bool())) << uuid;
    }
    const json::Array& children = after.at_pointer("/scenes/0/children")->as_array();
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[1].find("resourceId")->as_integer(), id_of(resources, "u-logo"));
    EXPECT_EQ(children[2].find("resourceId")->as_integer(), id_of(resources, "u-icon"));
    EXPECT_EQ(children[4].at_pointer("/events/0/actions/0/function_id")->as_integer(),
              id_of(functions, "u-init"));
    EXPECT_NE(id_of(resources, "u-logo"), 1); // the notes kept id 1

    // Saved as a package, the files travel under the resource folder.
    const fs::path package = home.root / "B.kesmopack";
    const mcp::ToolText saved = tool("save_package", {{"path", package.string()}});
    ASSERT_FALSE(saved.is_error) << saved.text;
    const std::string entries = listing(package);
    for (const char* name :
         {"kesmo-studio.kesmo", "kesmo-studio_res/logo.png", "kesmo-studio_res/icon.svg",
          "kesmo-studio_res/lato.woff", "kesmo-studio_res/notes.txt"})
        EXPECT_NE(entries.find(name), std::string::npos) << name << " in\n" << entries;
    auto reopened = project::open_project_file(package, nullptr);
    ASSERT_TRUE(reopened) << reopened.error().message;
    EXPECT_EQ(*project::write_manifest_text(*reopened),
              testing::with_empty_web_folder(manifest_now()));

    // A second paste adds elements, not assets.
    const Reply again = edit_selected("paste-elements", {});
    ASSERT_TRUE(again.resolved) << json::write_compact(again.value);
    const json::Value twice = document_now();
    EXPECT_EQ(twice.find("resources")->as_array().size(), 4u);
    EXPECT_EQ(twice.at_pointer("/scripts/functions")->as_array().size(), 1u);
    EXPECT_EQ(twice.at_pointer("/scenes/0/children")->as_array().size(), 9u);

    // Back into the source, opened again: its own assets, its own ids.
    fs::rename(home.root / "away", files);
    ASSERT_TRUE(open(a));
    const Reply home_paste = edit_selected("paste-elements", {});
    ASSERT_TRUE(home_paste.resolved) << json::write_compact(home_paste.value);
    const json::Value source = document_now();
    EXPECT_EQ(source.find("resources")->as_array().size(), 3u);
    const json::Array& own = source.at_pointer("/scenes/0/children")->as_array();
    ASSERT_EQ(own.size(), 8u);
    EXPECT_EQ(own[4].find("resourceId")->as_integer(), 1);
    EXPECT_EQ(own[5].find("resourceId")->as_integer(), 2);
    EXPECT_EQ(own[7].at_pointer("/events/0/actions/0/function_id")->as_integer(), 1);
}

TEST(CrossDocumentPaste, AssetsArriveStayInThePackageAndAreReused) {
    CrossDocuments page;
    page.steps([&page] { page.copy_close_paste_save_reopen(); });
}

} // namespace
} // namespace kesmo::app

// Elements copied with their assets from one document pasted into another
// after the first closed; the destination saved as a package keeps them,
// a second paste reuses them and a paste back into the source keeps its ids.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/app/pages/edit.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/files/package_writer.hpp>

#include "../support/session_edits.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;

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

struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "kesmo-paste-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

Session open_document(Clock& clock, const fs::path& path, std::string id,
                      std::shared_ptr<SharedClipboard> clipboard) {
    Session session = testing::open_session(clock, path.string(), std::move(id));
    session.project_path = path;
    session.clipboard = std::move(clipboard);
    return session;
}

std::string run(Session& session, EditRequest request) {
    auto result = dispatch_edit(session, request, std::nullopt);
    return result ? "ok" : result.error().message;
}

EditRequest edit(std::string action, std::vector<ElementPair> elements) {
    EditRequest request;
    request.action = std::move(action);
    request.scene = 1;
    request.elements = std::move(elements);
    return request;
}

json::Value document_of(const Session& session) {
    return *testing::parse_json(testing::manifest_text(session)).find("document");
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
    std::string text;
    if (FILE* pipe = ::popen(("unzip -Z1 '" + archive.string() + "'").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        ::pclose(pipe);
    }
    return text;
}

TEST(CrossDocumentPaste, AssetsArriveStayInThePackageAndAreReused) {
    Folder folder;
    const fs::path a = folder.root / "A" / "A.kesmo";
    const fs::path b = folder.root / "B" / "B.kesmo";
    testing::write_file(a, source_text());
    testing::write_file(a.parent_path() / "A_res" / "logo.png", "PNG bytes");
    testing::write_file(a.parent_path() / "A_res" / "icon.svg", "<svg/>");
    testing::write_file(a.parent_path() / "A_res" / "lato.woff", "WOFF bytes");
    testing::write_file(
        b, project_text(R"({"id":1,"type":9,"name":"notes","uuid":"u-notes",
        "fileName":"notes.txt"})",
                        "", std::string(R"({"id":12,"type":5,"name":"Box",)") + box + "}"));
    testing::write_file(b.parent_path() / "B_res" / "notes.txt", "notes");

    ManualClock clock;
    auto clipboard = std::make_shared<SharedClipboard>();
    const std::vector<ElementPair> copied{{20, 0}, {21, 0}, {22, 0}, {23, 0}};
    {
        Session source = open_document(clock, a, "1", clipboard);
        source.selection = copied;
        ASSERT_EQ(run(source, edit("copy-elements", copied)), "ok");
    }
    // The source is closed and its files are away: the copy carries them.
    const fs::path files = a.parent_path() / "A_res";
    fs::rename(files, folder.root / "away");

    Session destination = open_document(clock, b, "2", clipboard);
    destination.selection = {};
    ASSERT_EQ(run(destination, edit("paste-elements", {})), "ok");
    json::Value pasted = document_of(destination);
    const json::Array& resources = pasted.find("resources")->as_array();
    const json::Array& functions = pasted.at_pointer("/scripts/functions")->as_array();
    ASSERT_EQ(resources.size(), 4u);
    ASSERT_EQ(functions.size(), 1u);
    for (const char* uuid : {"u-logo", "u-icon", "u-lato"}) {
        const json::Value* record = by_uuid(resources, uuid);
        ASSERT_TRUE(record) << uuid;
        const json::Value* deleted = record->find("deleted");
        EXPECT_TRUE(!deleted || (deleted->is_bool() && !deleted->as_bool())) << uuid;
    }
    const json::Array& children = pasted.at_pointer("/scenes/0/children")->as_array();
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[1].find("resourceId")->as_integer(), id_of(resources, "u-logo"));
    EXPECT_EQ(children[2].find("resourceId")->as_integer(), id_of(resources, "u-icon"));
    EXPECT_EQ(children[4].at_pointer("/events/0/actions/0/function_id")->as_integer(),
              id_of(functions, "u-init"));
    EXPECT_NE(id_of(resources, "u-logo"), 1); // the notes kept id 1

    // Saved as a package, the files travel under the resource folder.
    const fs::path package = folder.root / "B.kesmopack";
    ASSERT_TRUE(project::save_package(destination.project(), b, package, project::Replace::Refuse));
    const std::string entries = listing(package);
    for (const char* name :
         {"kesmo-studio.kesmo", "kesmo-studio_res/logo.png", "kesmo-studio_res/icon.svg",
          "kesmo-studio_res/lato.woff", "kesmo-studio_res/notes.txt"})
        EXPECT_NE(entries.find(name), std::string::npos) << name << " in\n" << entries;
    auto reopened = project::open_project_file(package, nullptr);
    ASSERT_TRUE(reopened) << reopened.error().message;
    EXPECT_EQ(*project::write_manifest_text(*reopened), testing::manifest_text(destination));

    // A second paste adds elements, not assets.
    destination.selection = {};
    ASSERT_EQ(run(destination, edit("paste-elements", {})), "ok");
    const json::Value again = document_of(destination);
    EXPECT_EQ(again.find("resources")->as_array().size(), 4u);
    EXPECT_EQ(again.at_pointer("/scripts/functions")->as_array().size(), 1u);
    EXPECT_EQ(again.at_pointer("/scenes/0/children")->as_array().size(), 9u);

    // Back into the source, opened again: its own assets, its own ids.
    fs::rename(folder.root / "away", files);
    Session back = open_document(clock, a, "3", clipboard);
    back.selection = {};
    ASSERT_EQ(run(back, edit("paste-elements", {})), "ok");
    const json::Value home = document_of(back);
    EXPECT_EQ(home.find("resources")->as_array().size(), 3u);
    const json::Array& home_children = home.at_pointer("/scenes/0/children")->as_array();
    ASSERT_EQ(home_children.size(), 8u);
    EXPECT_EQ(home_children[4].find("resourceId")->as_integer(), 1);
    EXPECT_EQ(home_children[5].find("resourceId")->as_integer(), 2);
    EXPECT_EQ(home_children[7].at_pointer("/events/0/actions/0/function_id")->as_integer(), 1);
}

} // namespace
} // namespace kesmo::app

// The HTML export settings a project keeps, the dialog's opening values,
// and the job state's small rules, on a project and state objects alone.

#include <gtest/gtest.h>

#include <kesmo/app/jobs/html_export_job.hpp>
#include <kesmo/app/jobs/html_export_settings.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/output_settings.hpp>
#include <kesmo/project/files/open_project.hpp>

#include "support/app_harness.hpp"
#include "support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
namespace hx = html_export;
using testing::TempHome;
using testing::write_file;

project::Project fixture() {
    auto opened = project::open_project_file(
        fs::path(KESMO_FIXTURES) / "export" / "publish" / "fixture.kesmo", nullptr);
    EXPECT_TRUE(opened) << opened.error().message;
    return std::move(*opened);
}

// The manifest's top-level members that differ from the other's.
std::vector<std::string> changed_members(const std::string& a, const std::string& b) {
    const auto first = project::read_member_map(a);
    const auto second = project::read_member_map(b);
    EXPECT_TRUE(first && second);
    std::vector<std::string> names;
    for (const auto& [name, text] : *first)
        if (!second->contains(name) || second->at(name) != text)
            names.push_back(name);
    for (const auto& [name, text] : *second)
        if (!first->contains(name))
            names.push_back(name);
    return names;
}

TEST(HtmlExportSettings, StoredOnlyWhenChangedAndWrittenWithTheManifest) {
    project::Project project = fixture();
    const std::string before(project.text.view());
    // Unchanged settings for the web leave the project alone.
    auto same = store_html_settings(project, hx::HtmlSettings{}, std::nullopt);
    ASSERT_TRUE(same);
    EXPECT_FALSE(*same);
    EXPECT_FALSE(project.pending_html_export_config);

    // An ad export to a new ZIP stores the settings with its path.
    hx::HtmlSettings ad;
    ad.target = hx::HtmlTarget::google_ads;
    ASSERT_TRUE(*store_html_settings(project, ad, "/out/ad.zip"));
    EXPECT_EQ(stored_zip_path(project), "/out/ad.zip");
    EXPECT_EQ(html_settings_from_json(project), ad);
    // A web export afterwards keeps the ZIP path; the same call again changes
    // nothing.
    ASSERT_TRUE(*store_html_settings(project, hx::HtmlSettings{}, std::nullopt));
    EXPECT_EQ(stored_zip_path(project), "/out/ad.zip");
    EXPECT_FALSE(*store_html_settings(project, hx::HtmlSettings{}, std::nullopt));
    const auto config = json::parse(*project.pending_html_export_config);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->find("target")->as_string(), "web");

    auto written = project::write_manifest_text(project);
    ASSERT_TRUE(written);
    EXPECT_EQ(changed_members(before, *written), std::vector<std::string>{"htmlExportConfig"});
}

TEST(HtmlExportSettings, AnUnreadableStoredObjectGivesEveryDefault) {
    project::Project project = fixture();
    for (const char* stored :
         {R"({"jpeg_quality":300,"webp":true})", R"({"target":"Web","webp":true})", R"([1])"}) {
        project.pending_html_export_config = stored;
        EXPECT_EQ(html_settings_from_json(project), hx::HtmlSettings{}) << stored;
    }
    // An extra "zip_path" is not a setting.
    project.pending_html_export_config = R"({"webp":true,"zip_path":"/a/b.zip"})";
    EXPECT_TRUE(html_settings_from_json(project).webp);
    EXPECT_EQ(stored_zip_path(project), "/a/b.zip");
    project.pending_html_export_config = R"({"zip_path":7})";
    EXPECT_EQ(stored_zip_path(project), std::nullopt);
}

TEST(HtmlExportSettings, OptionsSuggestFoldersBesideTheProject) {
    TempHome home;
    const fs::path folder = home.root / "a" / "b";
    fs::create_directories(folder);
    const fs::path show = folder / "Show.kesmo";
    project::Project project = fixture();
    auto options = [&](std::optional<fs::path> last) {
        auto answer = html_export_options(project, show, last);
        EXPECT_TRUE(answer);
        return answer ? *answer : json::Value();
    };
    json::Value plain = options(std::nullopt);
    EXPECT_EQ(plain.find("path")->as_string(), (folder / "Show_HTML5").string());
    EXPECT_EQ(plain.find("zip")->as_string(), (folder / "Show.zip").string());
    EXPECT_EQ(*plain.find("config"), hx::serialize_html_settings(hx::HtmlSettings{}));

    // A file where the folder would go: the project's own folder.
    write_file(folder / "Show_HTML5", "x");
    EXPECT_EQ(options(std::nullopt).find("path")->as_string(), folder.string());
    // The last web folder while it exists; a stored ZIP while its folder does.
    EXPECT_EQ(options(home.root).find("path")->as_string(), home.root.string());
    EXPECT_EQ(options(home.root / "gone").find("path")->as_string(), folder.string());
    project.pending_html_export_config =
        json::write_compact(json::Object{{"zip_path", (home.root / "ad.zip").string()}});
    EXPECT_EQ(options(std::nullopt).find("zip")->as_string(), (home.root / "ad.zip").string());
    project.pending_html_export_config = R"({"zip_path":"/no/such/folder/ad.zip"})";
    EXPECT_EQ(options(std::nullopt).find("zip")->as_string(), (folder / "Show.zip").string());

    const auto invalid = path_to_utf8(fs::path("/a/\xff.zip"));
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message, "path contains invalid UTF-8 characters");
}

TEST(HtmlJobState, PathsAndOptionsAreReadExactly) {
    testing::HeadlessHolder holder;
    App& app = holder.app;
    *lock_shared(app.states.get<HtmlJobs>().exported_paths) = {"/out/site", "/out/site/a.html"};
    EXPECT_EQ(find_exported_path(app, "/out/site"), "/out/site");
    for (const char* other : {"/out/Site", "/out/site/", "/out"})
        EXPECT_EQ(find_exported_path(app, other), std::nullopt) << other;

    EXPECT_EQ(html_entry_path("/o/index.HTML"), "/o/index.HTML");
    for (const char* dropped : {"/o/index.htm", "/o/index", "/o/html"})
        EXPECT_EQ(html_entry_path(std::string(dropped)), std::nullopt) << dropped;
    EXPECT_EQ(html_entry_path(std::nullopt), std::nullopt);

    const auto zip = [](const char* text) {
        const json::Value value = *json::parse(text);
        return zip_option(&value);
    };
    EXPECT_TRUE(zip(R"({"zip":true})"));
    for (const char* text : {R"({"zip":1})", R"({"zip":"true"})", R"({})", R"([true])", "true"})
        EXPECT_FALSE(zip(text)) << text;
    EXPECT_FALSE(zip_option(nullptr));
}

} // namespace
} // namespace kesmo::app

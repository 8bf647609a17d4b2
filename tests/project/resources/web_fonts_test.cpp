/*
 * Checks how web fonts are listed from a manifest and how a new choice of font families is written
 * back to it. Each selection change goes through run_operation on a project opened in a folder,
 * and is judged by its refusal message or by the JSON paths it changed. The three accepted changes
 * at the end share one project and must stay in order, since the last one deselects the family
 * that the second one added.
 */
#include <map>

#include <gtest/gtest.h>

#include <kesmo/project/resources/web_fonts.hpp>

#include "../operation_run.hpp"
#include "resource_test_support.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// Only resources 1 and 4 count as web fonts in use: 2 has no family, 3 is deleted and 5 has no
// googlefont. Resource 4 gives its file as a fileNames list, so both ways of naming a file are
// read.
constexpr std::string_view fonts_manifest = R"({"document":{"docVersion":4,"scenes":[],
    "resources":[
    {"id":1,"type":4,"name":"Lato","fileName":"lato.woff","googlefont":{"family":"Lato","v":1}},
    {"id":2,"type":4,"name":"Own","fileName":"own.woff","googlefont":{"version":3}},
    {"id":3,"type":4,"name":"Old","fileName":"old.woff","deleted":true,
     "googlefont":{"family":"Roboto"}},
    {"id":4,"type":4,"name":"Inter","fileNames":["inter.woff"],"googlefont":{"family":"Inter"}},
    {"id":5,"type":0,"name":"Pic","fileName":"p.png"}]}})";

// The map key stays "Roboto" whatever `family` is, so a different family is still found by its key
// and disagrees only in its metadata.
std::map<std::string, FontDownload> roboto_download(std::string family = "Roboto") {
    std::map<std::string, FontDownload> downloads;
    downloads["Roboto"] =
        FontDownload{"Roboto-Regular.ttf", FileBytes(std::string("font bytes")),
                     parse(R"({"family":")" + family + R"(","variants":["400"]})")};
    return downloads;
}

TEST(WebFonts, ListsWebFontResources) {
    KESMO_PARSE_OK(project, std::string(fonts_manifest));
    auto fonts = list_web_font_resources(project);
    ASSERT_TRUE(fonts) << fonts.error().message;
    EXPECT_EQ(text_of(*fonts), compact(R"([
        {"family":"Lato","file_name":"lato.woff","resource_id":1,"v":1},
        {"family":"Inter","file_name":"inter.woff","resource_id":4}])"));
}

TEST(WebFonts, SelectionChanges) {
    testing::ProjectFolder folder;
    // `previous` is the set of families the caller believes to be in use; it is checked against
    // the project before `selected` is applied.
    auto apply = [&](Project& project, std::vector<std::string> previous,
                     std::vector<std::string> selected,
                     std::map<std::string, FontDownload> downloads) {
        return testing::run_operation(project, [&] {
            return apply_font_selection(project, folder.manifest(), previous, selected, downloads);
        });
    };
    const struct {
        const char* name;
        std::vector<std::string> previous;
        std::vector<std::string> selected;
        std::map<std::string, FontDownload> downloads;
        const char* message;
    } refusals[] = {
        {"a stale set", {"Lato"}, {"Lato"}, {}, "The project fonts changed"},
        {"a family twice", {"Inter", "Lato"}, {"Lato", "Lato"}, {}, "Invalid font selection"},
        {"an empty family", {"Inter", "Lato"}, {"Lato", ""}, {}, "Invalid font selection"},
        {"no download", {"Inter", "Lato"}, {"Roboto"}, {}, "Missing downloaded font"},
        {"another case",
         {"Lato", "Inter"},
         {"Roboto"},
         roboto_download("roboto"),
         "Downloaded font family changed"},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        // Opened again for each row, so no row depends on what an earlier one left behind.
        Project project = testing::open_in(folder, fonts_manifest);
        testing::expect_refusal(apply(project, row.previous, row.selected, row.downloads),
                                row.message);
    }

    // The families in another order, with a repetition, as the page saw them.
    Project project = testing::open_in(folder, fonts_manifest);
    testing::expect_changes_below(apply(project, {"Lato", "Inter", "Lato"}, {"Inter", "Lato"}, {}),
                                  {});

    // One family out, one in (a deleted resource is not brought back): one step.
    auto changed = apply(project, {"Inter", "Lato"}, {"Roboto", "Lato"}, roboto_download());
    testing::expect_changes_below(changed, {"/resources"});
    // Five resources become six: Inter stays at index 3 with a deleted flag, and Roboto is
    // appended with id 6, one above the largest. The deleted Roboto entry with id 3 is not reused.
    const json::Array& after = changed.document_after.at_pointer("/resources")->as_array();
    ASSERT_EQ(after.size(), 6u);
    EXPECT_TRUE(after[3].find("deleted")->is_true()) << "Inter";
    EXPECT_EQ(text_of(*after[5].find("googlefont")),
              compact(R"({"family":"Roboto","variants":["400"]})"));
    EXPECT_EQ(after[5].find("name")->as_string(), "Roboto");
    EXPECT_EQ(text_of(*after[5].find("id")), "6");
    EXPECT_TRUE(project.renamed_files.contains("Roboto-Regular.ttf"));

    // Deselecting every family deletes every web-font entry in one edit.
    auto none = apply(project, {"Lato", "Roboto"}, {}, {});
    // Inter was flagged in the step before, so only Lato at index 0 and the new Roboto at index 5
    // change.
    testing::expect_changes_below(none, {"/resources/0/deleted", "/resources/5/deleted"});
    ASSERT_TRUE(list_web_font_resources(project)->empty());
}

} // namespace
} // namespace kesmo::project

/*
 * Checks how a document is searched for resource ids, change-image actions and inline SVG images,
 * how a free file name is chosen, and how report paths are written. Inputs are small JSON texts
 * read by parsed(), and results are compared as whole sets or lists, so a surplus entry fails just
 * as a missing one does. The tests share no data. The collectors of actions and of inline SVGs add
 * to an object the caller passes in, while the id collector returns its set.
 */
#include <gtest/gtest.h>

#include <kesmo/export/resources/resource_scan.hpp>

#include "support.hpp"

namespace kesmo::html_export {
namespace {

// A text that does not parse is reported here and gives an empty value, so the test goes on to
// fail its own checks instead of reading a missing result.
json::Value parsed(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << value.error().message;
    return value ? std::move(*value) : json::Value();
}

TEST(ResourceScan, UniqueFileNamesCountTheDiskAndTakenNamesInAnyCase) {
    testing::TempDir folder;
    testing::write_file(folder / "photo.png", {});
    testing::write_file(folder / "README", {});
    TakenNames taken{"photo_1.png"};
    // photo.png is on the disk and photo_1.png is taken, so the count goes on to 2, placed before
    // the extension.
    EXPECT_EQ(unique_file_name(folder.path(), "photo.png", taken), "photo_2.png");
    EXPECT_EQ(unique_file_name(folder.path(), "README", taken), "README_1");
    EXPECT_EQ(unique_file_name(folder.path(), ".hidden", taken), ".hidden");
    // A leading dot starts the stem, not an extension; otherwise the number would come before it.
    EXPECT_EQ(unique_file_name(folder.path(), ".hidden", taken), ".hidden_1");
    // What was given joins the taken names, so Logo and logo cannot share
    // a folder on a system that ignores case.
    EXPECT_EQ(unique_file_name(folder.path(), "Logo.png", taken), "Logo.png");
    EXPECT_EQ(unique_file_name(folder.path(), "logo.png", taken), "logo_1.png");
    EXPECT_EQ(unique_file_name(folder.path(), "ÉTÉ.png", taken), "ÉTÉ.png");
    // Case is ignored beyond ASCII as well.
    EXPECT_EQ(unique_file_name(folder.path(), "été.png", taken), "été_1.png");
    EXPECT_TRUE(taken.contains("photo_2.png"));
    // A dangling link is in the folder too.
    std::filesystem::create_symlink("nowhere", folder / "link.png");
    // A check that followed the link would find no target and call the name free.
    EXPECT_EQ(unique_file_name(folder.path(), "link.png", taken), "link_1.png");
}

TEST(ResourceScan, ResourceIdsOfScenesElementsAndSymbols) {
    const json::Value document = parsed(R"({
        "scenes": [{"resourceId": 1, "children": [{"resourceId": 2, "children": [{"resourceId": 3}]},
                                                  {"resourceId": "4"}, {"resourceId": 5.0}]}],
        "acrossScenes": {"resourceId": 6},
        "resources": [{"id": 9, "symbolData": {"scenes": [{"children": [{"resourceId": 7}]}],
                                              "acrossScenes": [{"resourceId": 8}]}},
                      {"id": 10}]})");
    // The text "4" and the floating-point 5.0 are not integer ids, and the entries' own ids 9 and
    // 10 are not references. The 6 sits in an acrossScenes that is an object, the 8 in one that is
    // an array.
    EXPECT_EQ(collect_resource_ids(document), (std::set<std::int64_t>{1, 2, 3, 7, 8}));
}

TEST(ResourceScan, ChangeImageActionsAnywhere) {
    const json::Value value = parsed(R"([
        {"action": 104, "action_data": {"element_id": [12, 13], "resourceId": 5}},
        {"events": [{"action": 104, "action_data": {"element_id": 3, "resourceId": 6}}]},
        {"action": 104, "action_data": {"element_id": 4}},
        {"action": 104, "action_data": {"element_id": [], "resourceId": 7}},
        {"action": 103, "action_data": {"element_id": 4, "resourceId": 8}}])");
    std::vector<ChangeImagePair> pairs;
    collect_change_image_actions(value, pairs);
    // Of several elements only the first counts, so [12, 13] gives 12. Actions without a resource,
    // with an empty element list or with another action number give no pair.
    EXPECT_EQ(pairs, (std::vector<ChangeImagePair>{{12, 5}, {3, 6}}));
}

TEST(ResourceScan, InlineSvgImagesFollowEachSymbolOnce) {
    // Symbol 20 holds an inline SVG and an instance of itself and of 21;
    // 21 holds 20 again.
    const json::Value resources = parsed(R"([
        {"id": 20, "type": 3, "symbolData": {"scenes": [{"children": [
            {"id": 1, "type": 0, "imageType": 2, "resourceId": 30},
            {"id": 2, "type": 7, "resourceId": 20},
            {"id": 3, "type": 7, "resourceId": 21}]}]}},
        {"id": 21, "type": 3, "symbolData": {"scenes": [{"children": [
            {"id": 4, "type": 7, "resourceId": 20},
            {"id": 5, "type": 0, "imageType": 1, "resourceId": 31}]}]}}])");
    const json::Value scene = parsed(R"({"children": [
        {"id": 8, "type": 6, "children": [{"id": 9, "type": 0, "imageType": 2, "resourceId": 32}]},
        {"id": 10, "type": 7, "resourceId": 20},
        {"id": 11, "type": 7, "resourceId": 20}]})");
    InlineSvgImages found;
    collect_inline_svg_images(scene, resources, found);
    EXPECT_EQ(found.image_ids, (std::set<std::int64_t>{30, 32}));
    EXPECT_EQ(found.element_ids, (std::set<std::int64_t>{1, 9}));
    // The visited set is what ends the walk, as 20 and 21 contain each other. Image 31 is left out
    // because its imageType is 1.
    EXPECT_EQ(found.visited_symbols, (std::set<std::int64_t>{20, 21}));
}

TEST(ResourceScan, ReportFilesArePathsInTheExport) {
    PublishContext context;
    context.export_folder = "/tmp/out";
    add_report_file(context, "/tmp/out/resources/hero.webp", 100, 40);
    EXPECT_EQ(context.webp, (std::vector<WebpReportEntry>{{"resources/hero.webp", 100, 40}}));
}

} // namespace
} // namespace kesmo::html_export

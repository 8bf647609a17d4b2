/*
 * Checks the helpers that read and rewrite the resource lists of a parsed document: counting
 * images, finding a symbol's data and pointing widgets at new resource ids. Each test builds its
 * document from JSON text through parse and compares the result, or the changed document, with
 * fixed values. The entries that must be skipped stand beside those that must be found, so a
 * filter that is too loose changes the result.
 */
#include <gtest/gtest.h>

#include <kesmo/export/document/document_resources.hpp>

namespace kesmo::html_export {
namespace {

// Uses EXPECT and not ASSERT because a fatal assertion can only stand in a function that returns
// void. After a failed parse the test goes on with a default value.
json::Value parse(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value.has_value()) << value.error().message;
    return value ? *value : json::Value();
}

// Only the first and third entries count, which gives 2: one is deleted, one has another type, and
// neither the string "0" nor the number 0.0 is taken for the integer 0.
TEST(CountImageResources, CountsLiveImagesOnly) {
    EXPECT_EQ(count_image_resources(parse(R"({"resources":[
        {"type":0},{"type":0,"deleted":true},{"type":0,"deleted":false},
        {"type":1},{"type":"0"},{"type":0.0}]})")),
              2u);
    EXPECT_EQ(count_image_resources(parse(R"({"scenes":[]})")), 0u);
    EXPECT_EQ(count_image_resources(parse(R"({"resources":{}})")), 0u);
}

// All four entries share the id 7. The deleted one and the one of type 0 are passed over, and the
// first live match wins over the later one.
TEST(FindSymbolData, SkipsDeletedEntriesAndOtherKinds) {
    json::Value resources = parse(R"([
        {"id":7,"type":3,"deleted":true,"symbolData":{"which":"deleted"}},
        {"id":7,"type":0,"symbolData":{"which":"image"}},
        {"id":7,"type":3,"symbolData":{"which":"live"}},
        {"id":7,"type":3,"symbolData":{"which":"later"}}])");
    auto data = find_symbol_data(resources, 7);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, parse(R"({"which":"live"})"));
}

TEST(FindSymbolData, FailsWithoutALiveSymbolOrItsData) {
    struct Case {
        const char* name;
        const char* resources;
    };
    for (const Case& row : {
             // In the "no symbolData" row the first live match decides: it has no data, and the
             // search does not go on to the second entry, which has some.
             Case{"no entry", R"([{"id":8,"type":3,"symbolData":{}}])"},
             Case{"only deleted", R"([{"id":7,"type":3,"deleted":true,"symbolData":{}}])"},
             Case{"no symbolData", R"([{"id":7,"type":3},{"id":7,"type":3,"symbolData":{}}])"},
             Case{"id not unsigned", R"([{"id":-7,"type":3,"symbolData":{}}])"},
             Case{"not a table", R"({"id":7})"},
         }) {
        SCOPED_TRACE(row.name);
        auto data = find_symbol_data(parse(row.resources), 7);
        ASSERT_FALSE(data.has_value());
        EXPECT_EQ(data.error().message, "Unknown preview symbol");
        EXPECT_EQ(data.error().kind, ErrorKind::invalid_data);
    }
}

TEST(RemapWidgetResources, PointsPackageWidgetsAtTheirFilesAtAnyDepth) {
    json::Value document = parse(R"({
      "scenes":[{"children":[
        {"type":3,"useresource":true,"resourceId":5,"HTMLSelected":"a/index.html"},
        {"type":6,"children":[
          {"type":3,"useresource":true,"resourceId":5,"HTMLSelected":"b.html"}]},
        {"type":3,"useresource":false,"resourceId":5,"HTMLSelected":"a/index.html"},
        {"type":3,"useresource":true,"resourceId":5,"HTMLSelected":"unmapped.html"},
        {"type":4,"useresource":true,"resourceId":5,"HTMLSelected":"a/index.html"}]}],
      "acrossScenes":[{"children":[
        {"type":3,"useresource":true,"resourceId":6,"HTMLSelected":"a/index.html"}]}]})");
    // The key is the pair of resource id and selected file. "a/index.html" appears under both 5
    // and 6 and leads to 100 and 102, so a lookup by path alone would fail here.
    const WidgetMap widgets{
        {{5, "a/index.html"}, 100}, {{5, "b.html"}, 101}, {{6, "a/index.html"}, 102}};

    remap_widget_resources(document, widgets);

    const auto& children = document.at_pointer("/scenes/0/children")->as_array();
    EXPECT_EQ(children[0].find("resourceId")->number_text(), "100");
    EXPECT_EQ(document.at_pointer("/scenes/0/children/1/children/0/resourceId")->number_text(),
              "101");
    EXPECT_EQ(children[2].find("resourceId")->number_text(), "5"); // useresource false
    EXPECT_EQ(children[3].find("resourceId")->number_text(), "5"); // no mapping
    EXPECT_EQ(children[4].find("resourceId")->number_text(), "5"); // not a widget
    EXPECT_EQ(document.at_pointer("/acrossScenes/0/children/0/resourceId")->number_text(), "102");
}

} // namespace
} // namespace kesmo::html_export

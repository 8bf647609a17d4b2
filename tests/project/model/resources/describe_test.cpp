#include <gtest/gtest.h>

#include <kesmo/project/model/resources/describe.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

Result<json::Value> describe(std::string_view resources, const ResourceQuery& query = {}) {
    const json::Value document = parse(R"({"resources":)" + std::string(resources) + "}");
    return describe_resources(Project{}, {}, document, query);
}

TEST(DescribeResources, DescribesTheTableByKind) {
    auto described = describe(R"([
        {"id":3,"type":1,"name":"Song","fileNames":["song.mp3","song.ogg"],"dataSize":99,
         "mediaW":1,"mediaH":2},
        {"id":1,"type":0,"name":"Logo","fileName":"logo.svg","dataSize":-4},
        {"id":2,"type":5,"name":"Lib","fileName":"https://cdn/x.js","resourceType":1},
        {"id":4,"type":6,"name":"Old","fileName":"old.css","deleted":true},
        {"id":5,"type":6,"name":"Style","fileName":"a.css","includeHeader":true},
        {"id":6,"type":6,"name":"Style2","fileName":"b.css"},
        {"id":7,"type":3,"name":"Sym","fileName":"s.kesmosym"},
        {"id":8,"type":4,"name":"Font","fileName":"f.woff","googlefont":{"family":"Lato"}},
        {"id":9,"type":8,"name":"Pack","fileName":"p.zip"},
        {"type":9,"name":"Loose","fileName":"notes.txt"}])",
                              {.current_symbol = 7});
    ASSERT_TRUE(described) << described.error().message;
    EXPECT_EQ(text_of(*described), compact(R"([
        {"data_size":0,"file_name":"notes.txt","name":"Loose","resource_id":null,"type":"misc"},
        {"data_size":0,"file_name":"logo.svg","name":"Logo","resource_id":1,"type":"image"},
        {"data_size":0,"included":false,"name":"Lib","order":0,"resource_id":2,
         "type":"javascript","url":"https://cdn/x.js"},
        {"data_size":99,"duration_ms":0,"file_name":"song.mp3","height":2,"name":"Song",
         "resource_id":3,"type":"audio","width":1},
        {"data_size":0,"file_name":"a.css","included":true,"name":"Style","order":0,
         "resource_id":5,"type":"css"},
        {"data_size":0,"file_name":"b.css","included":false,"name":"Style2","order":1,
         "resource_id":6,"type":"css"},
        {"data_size":0,"file_name":"s.kesmosym","is_current":true,"name":"Sym","resource_id":7,
         "type":"symbol"},
        {"data_size":0,"family":"Lato","file_name":"f.woff","name":"Font","resource_id":8,
         "type":"font"},
        {"data_size":0,"entry_points":[],"file_name":"p.zip","name":"Pack","resource_id":9,
         "type":"html_package"}])"));
}

TEST(DescribeResources, FiltersByKindAndId) {
    constexpr std::string_view table = R"([
        {"id":1,"type":0,"fileName":"logo.SVG"},{"id":2,"type":0,"fileName":"photo.png"},
        {"id":3,"type":7,"fileName":"page.html"},{"id":4,"type":8,"fileName":"p.zip"},
        {"id":5,"type":0,"fileName":"gone.svg","deleted":true}])";
    auto ids = [&](const ResourceQuery& query) {
        auto described = describe(table, query);
        EXPECT_TRUE(described);
        std::string list;
        for (const json::Value& record : described->as_array())
            list += text_of(*record.find("resource_id")) + " ";
        return list;
    };
    EXPECT_EQ(ids({.kind = "html_widget"}), "1 3 4 ");
    EXPECT_EQ(ids({.kind = "image"}), "1 2 ");
    EXPECT_EQ(ids({.only_id = 2}), "2 ");
    EXPECT_EQ(ids({.only_id = 5}), "");
}

TEST(DescribeResources, Failures) {
    const json::Value no_table = parse(R"({"resources":{}})");
    auto missing = describe_resources(Project{}, {}, no_table, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing resource table");
    for (std::string_view table : {R"([{"id":1,"type":12}])", R"([{"id":1,"type":"0"}])",
                                   R"([{"id":1,"type":-1}])", R"([{"id":1}])"}) {
        // Even a kind filter that would skip the entry does not pass over it.
        auto invalid = describe(table, {.kind = "image"});
        ASSERT_FALSE(invalid) << table;
        EXPECT_EQ(invalid.error().message, "Invalid resource type");
    }
    EXPECT_TRUE(describe(R"([{"id":1,"type":12,"deleted":true}])"));
    EXPECT_TRUE(describe(R"([{"id":1,"type":12}])", {.only_id = 2}));
}

} // namespace
} // namespace kesmo::project

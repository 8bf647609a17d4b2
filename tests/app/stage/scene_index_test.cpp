#include <gtest/gtest.h>

#include <kesmo/app/stage/scene_index.hpp>

namespace kesmo::app {
namespace {

json::Value parsed(std::string_view text) {
    auto value = json::parse(std::string(text));
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

TEST(SceneIndex, RangesStartAfterTheBracketAndAfterEachComma) {
    const auto index = index_canvas_scenes(
        parsed(R"([ {"scene": {"id": 5}, "z": [1, 2]}, {"scene": {"id": 7, "name": "x"}} ])"));
    ASSERT_TRUE(index) << index.error().message;
    EXPECT_EQ(index->text, R"([{"scene":{"id":5},"z":[1,2]},{"scene":{"id":7,"name":"x"}}])");
    EXPECT_EQ(index->ranges.at(5), (ByteRange{1, 29}));
    EXPECT_EQ(index->entry(index->ranges.at(5)), R"({"scene":{"id":5},"z":[1,2]})");
    EXPECT_EQ(index->ranges.at(7).start, 30u);
    EXPECT_EQ(index->entry(index->ranges.at(7)), R"({"scene":{"id":7,"name":"x"}})");
}

TEST(SceneIndex, EmptyArrayAndRepeatedIds) {
    const auto empty = index_canvas_scenes(parsed("[]"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "[]");
    EXPECT_TRUE(empty->ranges.empty());

    const auto repeated =
        index_canvas_scenes(parsed(R"([{"scene":{"id":3},"z":1},{"scene":{"id":3},"z":2}])"));
    ASSERT_TRUE(repeated);
    ASSERT_EQ(repeated->ranges.size(), 1u);
    EXPECT_EQ(repeated->entry(repeated->ranges.at(3)), R"({"scene":{"id":3},"z":2})");
}

TEST(SceneIndex, RefusesEntriesWithoutAnUnsignedId) {
    for (std::string_view scenes :
         {R"([{"scene":{"id":"5"}}])", R"([{"scene":{"id":-1}}])", R"([{"scene":{"id":1.5}}])",
          R"([{"scene":{}}])", R"([{"id":4}])", R"([{"scene":{"id":1}}, 3])"}) {
        const auto index = index_canvas_scenes(parsed(scenes));
        ASSERT_FALSE(index) << scenes;
        EXPECT_EQ(index.error().message, "Scene ID missing") << scenes;
    }
    const auto object = index_canvas_scenes(parsed(R"({"scene":{"id":1}})"));
    ASSERT_FALSE(object);
    EXPECT_EQ(object.error().message, "Invalid Canvas scenes");
}

} // namespace
} // namespace kesmo::app

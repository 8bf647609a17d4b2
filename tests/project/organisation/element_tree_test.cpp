/*
 * Looks up elements and layers in parsed JSON without changing them, and compares the returned
 * pointers with places inside the same value. A search that finds nothing gives null rather than
 * an error.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/organisation/element_tree.hpp>

namespace kesmo::project {
namespace {

TEST(ElementTree, FindsElementsDepthFirstAndListsNamesInPreOrder) {
    // Id 7 appears twice: the nested one comes first in document order.
    auto layer = json::parse(R"({"name":"Layer","children":[
        {"id":1,"name":"G","children":[{"id":7,"name":"inner"},{"id":"8","name":3}]},
        {"id":7,"name":"outer"},{"id":2.0,"name":"F"}]})");
    ASSERT_TRUE(layer);
    const json::Value* found = find_element_by_id(*layer, 7);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->find("name")->as_string(), "inner");
    EXPECT_EQ(find_element_by_id(*layer, 2), nullptr); // 2.0 is no id
    EXPECT_EQ(find_element_by_id(json::Value(), 1), nullptr);

    using Names = std::vector<std::pair<std::int64_t, std::string>>;
    // An id that is not an integer ("8" or 2.0) is listed as -1, and a name that is not a string
    // as empty. The layer itself is left out of this list, while the name list below ends with it.
    EXPECT_EQ(walk_element_names(*layer),
              (Names{{1, "G"}, {7, "inner"}, {-1, ""}, {7, "outer"}, {-1, "F"}}));
    EXPECT_EQ(collect_element_names(*layer),
              (std::vector<std::string>{"G", "inner", "", "outer", "F", "Layer"}));
}

TEST(ElementTree, FindsLayerContainers) {
    auto document = json::parse(R"({"scenes":[{"id":1},{"id":2}],"acrossScenes":[{"id":0}]})");
    ASSERT_TRUE(document);
    EXPECT_EQ(find_layer_container(*document, 2, LayerKind::Main),
              document->at_pointer("/scenes/1"));
    // Across ignores the scene id: no scene is numbered 5, yet the one across layer is returned.
    EXPECT_EQ(find_layer_container(*document, 5, LayerKind::Across),
              document->at_pointer("/acrossScenes/0"));
    EXPECT_EQ(find_layer_container(*document, 3, LayerKind::Main), nullptr);
    EXPECT_EQ(find_layer_container(json::Value(json::Object()), 1, LayerKind::Across), nullptr);
}

} // namespace
} // namespace kesmo::project

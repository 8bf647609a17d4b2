/*
 * Checks how new elements in a layer are named, how a type code turns into a name stem and how an
 * element is looked up by id. The naming tests parse a small layer from JSON, let
 * unique_element_name change it in place and read the result back through name_of. Localized stems
 * sit in a table shared by the whole process, so the test that fills it holds a LanguageGuard to
 * empty it again.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/tree/interface_language.hpp>
#include <kesmo/project/model/tree/naming.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

// Gives the name as JSON text, so expected values carry their quotes and a number could not pass
// for a string. The unquoted "no element" matches no JSON string. An element that is found must
// have a name member.
std::string name_of(json::Value& layer, std::int64_t id) {
    json::Value* element = find_layer_element(layer, id);
    return element ? json::write_compact(*element->find("name")) : "no element";
}

// The interface language is process-wide: each test that sets it restores English.
struct LanguageGuard {
    // Rebuilding for "en" empties the table whatever names are passed, so null is enough. As a
    // destructor it also runs when a failed ASSERT leaves the test early.
    ~LanguageGuard() { rebuild_localized_element_names("en", json::Value()); }
};

TEST(UniqueElementName, GivesNewElementsTheFirstFreeName) {
    struct Row {
        const char* name;
        const char* children; // the new element has id 9
        // Names taken outside this layer; they block a name just as those of its own elements do.
        std::vector<std::string> reserved;
        const char* expected;
    };
    // The lowest free number wins: with Div_1 and Div_3 taken, the new element becomes Div_2. A
    // name the element already has is its stem and stays whole, so a clashing Div_1 turns into
    // Div_1_1. Its own current name does not count as taken, which is why a lone Photo keeps its
    // name.
    const Row rows[] = {
        {"unnamed div", R"([{"id":9,"type":5}])", {}, R"("Div_1")"},
        {"gap in the numbers",
         R"([{"id":1,"name":"Div_1"},{"id":2,"name":"Div_3"},{"id":9,"type":5,"name":""}])",
         {},
         R"("Div_2")"},
        {"free own name",
         R"([{"id":1,"name":"Other"},{"id":9,"type":0,"name":"Photo"}])",
         {},
         R"("Photo")"},
        {"taken own name",
         R"([{"id":1,"name":"Photo"},{"id":2,"name":"Photo_1"},{"id":9,"type":0,"name":"Photo"}])",
         {},
         R"("Photo_2")"},
        {"numbered name that clashes",
         R"([{"id":1,"name":"Div_1"},{"id":9,"name":"Div_1"}])",
         {},
         R"("Div_1_1")"},
        {"the layer's own name", R"([{"id":9,"type":4,"name":"Intro"}])", {}, R"("Intro_1")"},
        {"a reserved name of the other layer",
         R"([{"id":9,"type":4,"name":"Badge"}])",
         {"Badge", "Across"},
         R"("Badge_1")"},
        {"the other layer's own name",
         R"([{"id":9,"type":4,"name":"Across"}])",
         {"Badge", "Across"},
         R"("Across_1")"},
        {"missing type", R"([{"id":9}])", {}, R"("Element_1")"},
        {"type out of range", R"([{"id":9,"type":13,"name":3}])", {}, R"("Element_1")"},
        {"case-sensitive", R"([{"id":1,"name":"div_1"},{"id":9,"type":5}])", {}, R"("Div_1")"},
        {"nested element",
         R"([{"id":1,"name":"G","children":[{"id":9,"type":6,"name":"G"}]}])",
         {},
         R"("G_1")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The layer itself is called Intro, so that name is taken in each row.
        json::Value layer =
            parse(std::string(R"({"name":"Intro","children":)") + row.children + "}");
        unique_element_name(layer, 9, row.reserved);
        EXPECT_EQ(name_of(layer, 9), row.expected);
    }
}

TEST(UniqueElementName, NamesAPastedGroupFirstThenEachDescendantInOrder) {
    json::Value layer = parse(R"({"name":"S","children":[
        {"id":1,"name":"Group_1"},{"id":2,"name":"Box"},
        {"id":10,"type":6,"children":[
            {"id":11,"name":"Box"},
            {"id":12,"type":6,"children":[{"id":13,"name":"Box"},{"id":14,"type":6}]}]}]})");
    // Names are given parent first, and each counts as taken for those after it. Group_1 exists,
    // so 10, 12 and 14 become Group_2, Group_3 and Group_4; Box exists, so 11 and 13 become Box_1
    // and Box_2.
    unique_element_name(layer, 10, {});
    EXPECT_EQ(name_of(layer, 10), R"("Group_2")");
    EXPECT_EQ(name_of(layer, 11), R"("Box_1")");
    EXPECT_EQ(name_of(layer, 12), R"("Group_3")");
    EXPECT_EQ(name_of(layer, 13), R"("Box_2")");
    EXPECT_EQ(name_of(layer, 14), R"("Group_4")");
    // The existing elements are untouched.
    EXPECT_EQ(name_of(layer, 1), R"("Group_1")");
    EXPECT_EQ(name_of(layer, 2), R"("Box")");
}

TEST(UniqueElementName, LeavesALayerWithoutTheElementAlone) {
    json::Value layer = parse(R"({"name":"S","children":[{"id":1}]})");
    // Comparing the whole text also shows that element 1, which has no name, is not given one.
    std::string before = json::write_compact(layer);
    unique_element_name(layer, 2, {});
    EXPECT_EQ(json::write_compact(layer), before);
}

TEST(DefaultElementStem, NamesEveryTypeCodeAndElementForOthers) {
    // Includes both ends of the known range, 0 and 12, and the first code beyond each end.
    const std::pair<std::int64_t, std::string_view> stems[] = {
        {0, "Image"},   {3, "HTML_Widget"}, {5, "Div"},     {8, "Scene"},
        {12, "Custom"}, {13, "Element"},    {-1, "Element"}};
    for (auto [code, stem] : stems)
        EXPECT_EQ(default_element_stem(code), stem) << code;
}

TEST(FindLayerElement, ComparesDirectChildrenBeforeSearchingSubtrees) {
    // Id 5 occurs twice, and a plain depth-first walk would meet "deep" first.
    json::Value layer = parse(R"({"children":[
        {"id":1,"children":[{"id":5,"name":"deep"}]},{"id":5,"name":"top"}]})");
    EXPECT_EQ(name_of(layer, 5), R"("top")");
    EXPECT_EQ(find_layer_element(layer, 6), nullptr);
}

TEST(LocalizedElementNames, TranslatedLanguagesGiveTheirStems) {
    LanguageGuard guard;
    json::Value names = parse(R"({"Text":"Texte","Div":"","Shape":3,"Scene":"Sc\u00e8ne"})");
    json::Value layer = parse(R"({"name":"S","children":[{"id":9,"type":4},{"id":8,"type":5}]})");

    rebuild_localized_element_names("fr", names);
    EXPECT_EQ(localized_element_stem(4), "Texte");
    // The JSON escape for e with grave accent comes back as its two UTF-8 bytes.
    EXPECT_EQ(localized_element_stem(8), "Sc\xc3\xa8ne");
    EXPECT_EQ(localized_element_stem(5), std::nullopt); // empty text
    EXPECT_EQ(localized_element_stem(9), std::nullopt); // not a text
    unique_element_name(layer, 9, {});
    // Type 5 has no usable translation here, so naming falls back to the default stem Div.
    unique_element_name(layer, 8, {});
    EXPECT_EQ(name_of(layer, 9), R"("Texte_1")");
    EXPECT_EQ(name_of(layer, 8), R"("Div_1")");

    // English and languages without data empty the table.
    for (const char* language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        // The same names are passed again, so it is the language that decides whether they are
        // used.
        rebuild_localized_element_names(language, names);
        EXPECT_EQ(localized_element_stem(4), std::nullopt);
    }
}

} // namespace
} // namespace kesmo::project

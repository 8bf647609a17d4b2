// Property writes through the edit driver: only the changed values' bytes
// change in the manifest.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/model/elements/element_source.hpp>
#include <kesmo/project/model/elements/property_writing.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::parse;

// Opened in binary mode so that line ends arrive unconverted, since the tests compare whole texts
// byte by byte. A file that cannot be opened gives an empty string, not an error here.
std::string read_fixture(const std::string& name) {
    std::ifstream file(std::string(KESMO_FIXTURES) + "/project/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Returns a pointer into the document, so it lasts only while the children array is not rebuilt.
// Null means that the scene or the element was not found; scenes, children and ids themselves are
// expected to exist.
json::Value* element_in_scene(json::Value& document, std::int64_t scene, std::int64_t id) {
    for (json::Value& record : document.find("scenes")->as_array()) {
        if (record.find("id")->as_integer() != scene)
            continue;
        for (json::Value& child : record.find("children")->as_array())
            if (child.find("id")->as_integer() == id)
                return &child;
    }
    return nullptr;
}

// The named edit of a property change of one element of scene 1.
auto property_change(std::int64_t id, std::string_view change, LayoutPair layout = {}) {
    // The change is parsed now and captured by value, because the returned edit runs after this
    // function has ended. The error or success of the property write is passed straight on to the
    // edit driver.
    return [id, change = parse(change), layout](json::Value& document) -> Result<void> {
        json::Value* element = element_in_scene(document, 1, id);
        if (element == nullptr)
            return fail("Unknown element");
        // A stage 800 wide and 600 high serves as the container of the element.
        const ContainerSizes stage{{{0, 0}, {800, 600}}};
        return create_element_properties(*element, change, {}, layout, stage);
    };
}

// The text with each of the pieces replaced, in order, each found after the
// one before; a piece that is missing fails the test.
std::string replaced(std::string text,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> pieces) {
    std::size_t from = 0;
    for (auto [before, after] : pieces) {
        const std::size_t at = text.find(before, from);
        EXPECT_NE(at, std::string::npos) << before;
        if (at == std::string::npos)
            return text;
        text.replace(at, before.size(), after);
        // Continues behind the inserted text, so a replacement is never matched by the next piece.
        // Pieces must therefore be listed in the order in which they occur in the file.
        from = at + after.size();
    }
    return text;
}

// Gives each test a freshly parsed project together with the exact text it came from, so that an
// expected manifest can be built by replacing pieces of that text.
class PropertyEdit : public ::testing::Test {
protected:
    void SetUp() override {
        m_text = read_fixture("property_writes.kesmo");
        auto parsed = parse_manifest(m_text);
        // A fatal failure in SetUp keeps the test body from running, so no test works on an empty
        // project.
        ASSERT_TRUE(parsed) << parsed.error().message;
        m_project = std::move(*parsed);
    }

    // Call it only after is_changed was asserted, because the changed project is dereferenced
    // unchecked. If writing fails, the empty result makes the caller's comparison fail as well.
    std::string new_text(const EditOutcome<NoResult>& outcome) {
        auto text = write_manifest_text(*outcome.changed);
        EXPECT_TRUE(text);
        return text ? *text : std::string();
    }

    std::string m_text;
    Project m_project;
};

// The expected text is the original with two numbers swapped, so any reformatting elsewhere in the
// manifest would fail the comparison too.
TEST_F(PropertyEdit, ChangesOnlyTheBytesOfTheWrittenValue) {
    auto outcome = apply_manifest_edit(m_project, property_change(1001, R"({"opacity":0.25})"));
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    // The base layout's opacity, and the other layout's, which follows it.
    EXPECT_EQ(new_text(*outcome), replaced(m_text, {{"\"opacity\": 1,", "\"opacity\": 0.25,"},
                                                    {"0.50000000001", "0.25"}}));
}

// Layout (1, 0) stores 0.50000000001, which is 1e-11 away from the written 0.5. That is inside the
// tolerance, so the edit reports no change and the stored digits survive.
TEST_F(PropertyEdit, AValueWithin1e10OfTheStoredOneChangesNothing) {
    auto outcome =
        apply_manifest_edit(m_project, property_change(1001, R"({"opacity":0.5})", {1, 0}));
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_FALSE(outcome->is_changed());
    EXPECT_EQ(*write_manifest_text(m_project), m_text);
}

// The write goes to layout (1, 0) alone. As the rest of the text must match, the base layout may
// not pick up the new value.
TEST_F(PropertyEdit, APercentInAnotherLayoutIsStoredAsAFractionAndListed) {
    auto outcome = apply_manifest_edit(
        m_project, property_change(1001, R"({"filter":{"invert_percent":57}})", {1, 0}));
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    // The layout lists the filter's slot and stores 57 % as 0.57.
    EXPECT_EQ(new_text(*outcome), replaced(m_text, {{"\"inherit\": []", "\"inherit\": [75]"},
                                                    {"{\"i\": 0}", "{\"i\": 0.57}"}}));
}

// The value 2 lies outside the range of 0 to 1. The edit returns the error, and the project still
// writes its original text.
TEST_F(PropertyEdit, AFailedWriteLeavesTheProjectAsItWas) {
    auto outcome = apply_manifest_edit(m_project, property_change(1001, R"({"opacity":2})"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "Expected a number between 0 and 1");
    EXPECT_EQ(*write_manifest_text(m_project), m_text);
}

TEST_F(PropertyEdit, ASourceUpdateChangesTheElementsResourceMembersOnly) {
    // The resources are looked up in this project while the edit modifies the document it is
    // handed.
    const Project& project = m_project;
    auto outcome = apply_manifest_edit(m_project, [&](json::Value& document) -> Result<void> {
        json::Value change = parse(R"({"resource_id":2})");
        return update_element_source(project, "/nowhere/p.kesmo",
                                     *element_in_scene(document, 1, 1002), change);
    });
    ASSERT_TRUE(outcome) << outcome.error().message;
    ASSERT_TRUE(outcome->is_changed());
    // Leaving the SVG resource for a PNG: the display mode falls back to 0.
    EXPECT_EQ(new_text(*outcome), replaced(m_text, {{"\"resourceId\": 1, \"imageType\": 2",
                                                     "\"resourceId\": 2, \"imageType\": 0"}}));
}

} // namespace
} // namespace kesmo::project

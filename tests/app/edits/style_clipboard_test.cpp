// The style clipboard's rules: whole numbers of a copied group, and which
// entries of a group a target takes.

#include <gtest/gtest.h>

#include <kesmo/app/edits/style_clipboard.hpp>

#include "../../project/test_json.hpp"

namespace kesmo::app {
namespace {

using project::testing::parse;
using project::testing::text_of;

TEST(StyleClipboard, WholeNumbersBecomeIntegersBelowTheExactLimit) {
    json::Value group = parse(R"({"a":2.0,"b":0.5,"c":1e2,"d":1e16,"e":-0.0,"f":-9e15,
        "g":[3.000,"4.0",{"h":8999999999999999.0}],"i":true,"j":null,"k":-8.5e14})");
    whole_numbers_to_integers(group);
    EXPECT_EQ(text_of(group), R"({"a":2,"b":0.5,"c":100,"d":1e16,"e":0,"f":-9e15,)"
                              R"("g":[3,"4.0",{"h":8999999999999999}],"i":true,"j":null,)"
                              R"("k":-850000000000000})");
}

std::vector<std::string> taken(const char* group, const char* copied,
                               std::set<std::string> accepted) {
    const json::Value value = parse(copied);
    PasteableStyleEntries entries{group, &value.as_object(), std::move(accepted)};
    std::vector<std::string> keys;
    while (auto entry = next_pasteable_style_entry(entries)) {
        EXPECT_EQ(entry->second, *value.find(entry->first));
        keys.push_back(entry->first);
    }
    return keys;
}

TEST(StyleClipboard, BorderEntriesFollowTheLineMode) {
    using Keys = std::vector<std::string>;
    const std::set<std::string> full{"line_mode", "line_length", "dash_offset", "width"};
    const char* dash =
        R"({"line_mode":"dash","line_length":4,"dash_offset":2,"dash_array":[1,2],"width":3})";
    const char* partial =
        R"({"line_mode":"partial","line_length":4,"dash_offset":2,"dash_array":[1,2]})";
    EXPECT_EQ(taken("border", dash, full),
              (Keys{"dash_array", "dash_offset", "line_mode", "width"}));
    EXPECT_EQ(taken("border", partial, full), (Keys{"dash_array", "line_length", "line_mode"}));
    // Without dash_offset the target takes neither dash entry.
    EXPECT_EQ(taken("border", dash, {"line_mode", "dash_array"}), (Keys{"line_mode"}));
    // Other groups take what the target has, line lengths included.
    EXPECT_EQ(taken("shadow", partial, {"line_length", "blur"}), (Keys{"line_length"}));
    EXPECT_EQ(taken("shadow", R"({})", full), Keys{});
}

} // namespace
} // namespace kesmo::app

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/html/html_fragment.hpp>

namespace kesmo::project {
namespace {

std::vector<std::string> texts_of(std::string_view html) {
    std::vector<std::string> texts;
    HtmlFragment::parse(html).for_each_text(
        [&](std::string_view text) { texts.emplace_back(text); });
    return texts;
}

TEST(HtmlFragment, TextNodesInDocumentOrder) {
    struct Row {
        std::string_view html;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"Hello <b>big</b> world", {"Hello ", "big", " world"}},
        {"a&amp;b&nbsp;", {"a&b\xC2\xA0"}},
        {"x<!-- note -->y", {"x", "y"}},
        // Markup a body cannot hold is parsed as a browser would.
        {"<html><body><p>one<p>two</body></html>", {"one", "two"}},
        {"<table>cell<tr><td>in</td></tr></table>", {"cell", "in"}},
        {"<b><i>deep", {"deep"}},
        {"", {}},
        // A body drops the null character, as browsers do.
        {std::string_view("a\0b", 3), {"ab"}},
        // Controls stay as browsers keep them; the private-use character
        // that carries them through the parser stays too.
        {"a\x01"
         "b\xC2\x85"
         "c\x7F<b>\x0B</b>",
         {"a\x01"
          "b\xC2\x85"
          "c\x7F",
          "\x0B"}},
        {"\xF4\x8F\xBF\xBD\x02\xF4\x8F\xBF\xBD", {"\xF4\x8F\xBF\xBD\x02\xF4\x8F\xBF\xBD"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.html);
        EXPECT_EQ(texts_of(row.html), row.expected);
    }
}

TEST(HtmlFragment, DeepNestingAndMovesAreSafe) {
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<span>";
    deep += "end";
    EXPECT_EQ(texts_of(deep), std::vector<std::string>{"end"});

    HtmlFragment first = HtmlFragment::parse("kept");
    HtmlFragment second = std::move(first);
    std::vector<std::string> seen;
    second.for_each_text([&](std::string_view text) { seen.emplace_back(text); });
    EXPECT_EQ(seen, std::vector<std::string>{"kept"});
}

} // namespace
} // namespace kesmo::project

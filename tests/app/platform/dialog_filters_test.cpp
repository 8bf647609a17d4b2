#include <gtest/gtest.h>

#include <kesmo/app/platform/dialog_filters.hpp>

namespace kesmo::app {
namespace {

TEST(DialogFilters, NamesKeepTheirTextAndPatternsMatchAnyCase) {
    struct Row {
        const char* text;
        std::vector<std::string> patterns;
    };
    const Row rows[] = {
        {"Supported Files (*.kesmo *.kesmopack)",
         {"*.[kK][eE][sS][mM][oO]", "*.[kK][eE][sS][mM][oO][pP][aA][cC][kK]"}},
        {"Project Files (*.kesmo)", {"*.[kK][eE][sS][mM][oO]"}},
        {"Images (*.PNG  *.jpg)", {"*.[pP][nN][gG]", "*.[jJ][pP][gG]"}},
        {"Odd (a[1].txt)", {"[aA][[]1].[tT][xX][tT]"}},
        {"All Files", {"*"}},
        {"Nothing ()", {"*"}},
    };
    for (const Row& row : rows) {
        const DialogFilter filter = read_dialog_filter(row.text);
        EXPECT_EQ(filter.name, row.text);
        EXPECT_EQ(filter.patterns, row.patterns) << row.text;
    }
}

} // namespace
} // namespace kesmo::app

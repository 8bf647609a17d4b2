// The navigation guards over the one table that node's URL checks too
// (navigation_urls.test.mjs), and the registry of the application's own
// loopback servers.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <kesmo/app/documents/opening.hpp>
#include <kesmo/app/platform/navigation.hpp>

namespace kesmo::app {
namespace {

TEST(Navigation, EveryAddressOfTheTableIsAnsweredAsListed) {
    const auto server = loopback_servers().join(45678);
    std::ifstream table(KESMO_FIXTURES "/app/navigation_urls.tsv");
    ASSERT_TRUE(table);
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string> columns;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            columns.push_back(field);
        ASSERT_EQ(columns.size(), 4u) << line;
        const std::string& url = columns[0];
        EXPECT_EQ(is_app_origin(url), columns[1] == "1") << url;
        EXPECT_EQ(is_allowed_navigation(url), columns[2] == "1") << url;
        EXPECT_EQ(is_editor_page_url(url), columns[3] == "1") << url;
        ++rows;
    }
    EXPECT_NE(rows, 0);
}

TEST(Navigation, LoopbackPortsAreAllowedWhileTheirServerRuns) {
    const std::string address = "http://127.0.0.1:45999/stage/index.html";
    EXPECT_FALSE(is_allowed_navigation(address));
    {
        auto first = loopback_servers().join(45999);
        auto second = loopback_servers().join(45999);
        EXPECT_TRUE(is_allowed_navigation(address));
        LoopbackServers::Membership moved = std::move(first);
        first = {};
        EXPECT_TRUE(is_allowed_navigation(address));
        moved = {};
        // The other server on the port still runs.
        EXPECT_TRUE(is_allowed_navigation(address));
    }
    EXPECT_FALSE(is_allowed_navigation(address));
}

} // namespace
} // namespace kesmo::app

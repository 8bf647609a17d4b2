#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/storage/header_probe.hpp>

#include "files_test_support.hpp"

namespace kesmo::project {
namespace {

TEST(ProbeProjectHeader, TellsProjectsOfEachVersionApart) {
    struct Row {
        const char* text;
        HeaderProbe outcome;
    };
    const Row rows[] = {
        {R"({"appName":"Kesmo Studio","document":{"docVersion":4}})", HeaderProbe::Supported},
        {R"({"appName":"Kesmo Studio","document":{"docVersion":0}})", HeaderProbe::Supported},
        {R"({"appName":"Kesmo Studio","document":{"docVersion":"1.0"}})", HeaderProbe::Supported},
        {R"({"appName":"Kesmo Studio","document":{"docVersion":5}})", HeaderProbe::Incompatible},
        {R"({"appName":"Kesmo Studio","document":{"docVersion":"4"}})", HeaderProbe::Incompatible},
        {R"({"appName":"Kesmo Studio","document":{"docVersion":4.0}})", HeaderProbe::Incompatible},
        {R"({"appName":"Kesmo Studio","document":{"docVersion":-1}})", HeaderProbe::Incompatible},
        {R"({"appName":"Kesmo Studio","document":{}})", HeaderProbe::Incompatible},
        {R"({"appName":"Kesmo Studio"})", HeaderProbe::Incompatible},
        {R"({"appName":"kesmo studio","document":{"docVersion":4}})", HeaderProbe::NotAProject},
        {R"({"appName":null,"document":{"docVersion":4}})", HeaderProbe::NotAProject},
        {R"({})", HeaderProbe::NotAProject},
        {R"(["Kesmo Studio",{"docVersion":2}])", HeaderProbe::Supported},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto outcome = probe_manifest_header(row.text);
        ASSERT_TRUE(outcome) << outcome.error().message;
        EXPECT_EQ(*outcome, row.outcome);
    }
}

TEST(ProbeProjectHeader, FailsWithTheReadersErrorForMalformedHeaders) {
    for (const char* text : {"not json", R"({"appName":4})", R"("Kesmo Studio")",
                             R"({"appName":"Kesmo Studio","appName":"Kesmo Studio"})",
                             R"({"appName":"Kesmo Studio","document":3})", R"(["Kesmo Studio"])"}) {
        SCOPED_TRACE(text);
        auto outcome = probe_manifest_header(text);
        ASSERT_FALSE(outcome);
        EXPECT_NE(outcome.error().message.find(" at line 1 column "), std::string::npos)
            << outcome.error().message;
    }
}

TEST(ProbeProjectHeader, ReadsTheManifestOfTheFile) {
    testing::TempFolder folder;
    testing::write_file(folder / "a.kesmo",
                        R"({"appName":"Kesmo Studio","document":{"docVersion":7}})");
    EXPECT_EQ(probe_project_header(folder / "a.kesmo").value(), HeaderProbe::Incompatible);
    EXPECT_EQ(probe_project_header(folder / "a.zip").error().kind, ErrorKind::not_found);
}

TEST(VersionPredicates, ReadTheDocumentVersion) {
    struct Row {
        const char* document;
        bool border_caps;
        bool legacy_names;
    };
    const Row rows[] = {
        {R"({"docVersion":0})", true, true},
        {R"({"docVersion":1})", true, true},
        {R"({"docVersion":"1.0"})", true, true},
        {R"({"docVersion":2})", true, false},
        {R"({"docVersion":3})", true, false},
        {R"({"docVersion":4})", false, false},
        {R"({"docVersion":3.0})", false, false},
        {R"({"docVersion":-1})", false, false},
        {R"({"docVersion":"3"})", false, false},
        {R"({})", false, false},
        {R"(null)", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.document);
        json::Value document = json::parse(row.document).value();
        EXPECT_EQ(needs_border_cap_migration(&document), row.border_caps);
        EXPECT_EQ(uses_legacy_resource_names(&document), row.legacy_names);
    }
    EXPECT_FALSE(needs_border_cap_migration(nullptr));
}

} // namespace
} // namespace kesmo::project

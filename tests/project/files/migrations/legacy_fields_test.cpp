#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/document/container_id.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/migrations/legacy_fields.hpp>

namespace kesmo::project {
namespace {

Project parsed(const std::string& text) {
    auto project = parse_manifest(text);
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

std::string migrated_text(const std::string& text) {
    auto migrated = migrate_legacy_fields(parsed(text));
    EXPECT_TRUE(migrated) << migrated.error().message;
    return migrated ? write_manifest_text(*migrated).value() : std::string();
}

TEST(MigrateLegacyFields, WritesTheOutputMembersOfVersionsZeroAndOne) {
    // With every member already there, only their values are spliced in.
    for (const char* version : {"0", "1", "\"1.0\""}) {
        SCOPED_TRACE(version);
        std::string text =
            std::string(R"({"document": {"docVersion": )") + version +
            R"(, "resFolderHtml5Output": "r", "preResFolderHtml5Output": "p",)"
            R"( "viewportWMeta": 5, "viewportHMeta": 6, "containerID": "old", "htmlOutput": "h",)"
            R"( "cssDoc": "p{}", "extra": [1, 2], "scenes": []}, "top": 1})";
        std::string migrated = migrated_text(text);
        std::smatch id;
        ASSERT_TRUE(
            std::regex_search(migrated, id, std::regex(R"re("containerID": "([a-zA-Z]{8})")re")));
        EXPECT_EQ(
            migrated,
            R"({"document": {"docVersion": 4, "resFolderHtml5Output": "resources",)"
            R"( "preResFolderHtml5Output": "preloader_resources", "viewportWMeta": -3,)"
            R"( "viewportHMeta": -3, "containerID": ")" +
                id[1].str() +
                R"(", "htmlOutput": "", "cssDoc": "", "extra": [1, 2], "scenes": []}, "top": 1})");
    }
    // New members change the document's member names: it is written anew,
    // compactly, and the rest of the manifest keeps its bytes.
    std::string migrated =
        migrated_text(R"({"document": {"docVersion": 1, "scenes": [ ]}, "top": 1})");
    std::smatch id;
    ASSERT_TRUE(
        std::regex_search(migrated, id, std::regex(R"re("containerID":"([a-zA-Z]{8})")re")));
    EXPECT_EQ(migrated, R"({"document": {"containerID":")" + id[1].str() +
                            R"(","cssDoc":"","docVersion":4,"htmlOutput":"",)"
                            R"("preResFolderHtml5Output":"preloader_resources",)"
                            R"("resFolderHtml5Output":"resources","scenes":[],"viewportHMeta":-3,)"
                            R"("viewportWMeta":-3}, "top": 1})");
}

TEST(MigrateLegacyFields, OtherVersionsOnlyGetTheCurrentVersion) {
    for (const char* version : {"2", "3", "7"}) {
        SCOPED_TRACE(version);
        std::string text = std::string(R"({"document": {"docVersion": )") + version +
                           R"(, "resFolderHtml5Output": "mine", "scenes": []}})";
        EXPECT_EQ(
            migrated_text(text),
            R"({"document": {"docVersion": 4, "resFolderHtml5Output": "mine", "scenes": []}})");
    }
    const std::string current = R"({"document": {"docVersion": 4,  "scenes": [ ]}})";
    EXPECT_EQ(migrated_text(current), current);
}

TEST(MigrateLegacyFields, KeepsTheHistoryAndLeavesTheInputAlone) {
    Project project = parsed(R"({"document":{"docVersion":2,"scenes":[]}})");
    project.undo_list.emplace_back().label = "Insert Element";
    project.file_set["a"] = FileSetEntry{"x", "y", true};
    const std::string before = write_manifest_text(project).value();
    auto migrated = migrate_legacy_fields(project);
    ASSERT_TRUE(migrated) << migrated.error().message;
    ASSERT_EQ(migrated->undo_list.size(), 1u);
    EXPECT_EQ(migrated->undo_list[0].label, "Insert Element");
    EXPECT_EQ(migrated->file_set.at("a").contents, "x");
    EXPECT_EQ(migrated->doc_version, 4u);
    EXPECT_EQ(write_manifest_text(project).value(), before);
    EXPECT_EQ(project.doc_version, 2u);
}

TEST(ContainerId, MapsBytesToLetters) {
    std::array<std::uint8_t, 16> bytes{41, 42, 51, 52, 0, 25, 26, 255};
    EXPECT_EQ(random_container_id(bytes, 0, 8), "PQZaazAV");
    EXPECT_EQ(random_container_id(bytes, 1, 3), "QZ");
    std::string id = new_container_id();
    EXPECT_TRUE(std::regex_match(id, std::regex("[a-zA-P][a-zA-Z]{7}"))) << id;
}

} // namespace
} // namespace kesmo::project

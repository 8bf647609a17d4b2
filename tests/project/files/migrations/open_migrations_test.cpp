#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/migrations/open_migrations.hpp>
#include <kesmo/project/storage/digest.hpp>

#include "../../storage/files_test_support.hpp"
#include "../../storage/zip_builder.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

Project parsed(std::string text) {
    auto project = parse_manifest(std::move(text));
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project();
}

std::string current_text(const Project& project) {
    return write_manifest_text(project).value_or("<unwritable>");
}

// A freeform element (11) with a bordered base layout and a breakpoint
// layout without border, and a shape (9) with a border.
constexpr const char* scenes_v3 =
    R"("scenes":[{"id":1,"name":"S","children":[)"
    R"({"id":2,"type":11,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"border":{"width":2}}},)"
    R"({"hLayoutId":1,"vLayoutId":0,"values":{}}]},)"
    R"({"id":3,"type":9,"respProps":[{"hLayoutId":0,"vLayoutId":0,"values":{"border":{"width":1}}}]}]}])";

TEST(MigrateBorderCaps, SetsTheCapOfBorderedFreeformLayoutsOnly) {
    std::string text = std::string(R"({"document":{"docVersion":3,)") + scenes_v3 + "}}";
    TempFolder folder;
    Project project = parsed(text);
    auto migrated = apply_border_cap_migration(std::move(project), folder / "a.kesmo");
    ASSERT_TRUE(migrated) << migrated.error().message;
    std::string expected = text;
    expected.replace(expected.find(R"({"width":2})"), 11, R"({"capType":1,"width":2})");
    EXPECT_EQ(current_text(*migrated), expected);
    EXPECT_TRUE(migrated->undo_list.empty());

    // The same document at version 4 stays as it is.
    std::string current = std::string(R"({"document":{"docVersion":4,)") + scenes_v3 + "}}";
    auto unchanged = apply_border_cap_migration(parsed(current), folder / "a.kesmo");
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(current_text(*unchanged), current);
}

TEST(MigrateBorderCaps, KeepsSymbolFilesThatChangeInTheFileSet) {
    TempFolder folder;
    const std::string needs = std::string("{\n  ") + scenes_v3 + "\n}";
    const std::string done =
        R"({"scenes":[{"id":1,"children":[{"id":2,"type":11,"respProps":[{"values":{"border":{"capType":1}}}]}]}]})";
    write_file(folder / "a_res" / "needs.kesmosym", needs);
    write_file(folder / "a_res" / "done.kesmosym", done);
    write_file(folder / "a_res" / "broken.kesmosym", "{");
    std::string text =
        R"({"document":{"docVersion":2,"scenes":[],"resources":[)"
        R"({"id":1,"type":3,"fileName":"needs.kesmosym"},{"id":2,"type":3,"fileName":"done.kesmosym"},)"
        R"({"id":3,"type":3,"fileName":"broken.kesmosym"},{"id":4,"type":3,"fileName":"gone.kesmosym"},)"
        R"({"id":5,"type":3,"fileName":"renamed.kesmosym"}]}})";
    Project project = parsed(text);
    project.renamed_files["renamed.kesmosym"] = FileBytes(needs);

    auto migrated = apply_border_cap_migration(std::move(project), folder / "a.kesmo");
    ASSERT_TRUE(migrated) << migrated.error().message;
    EXPECT_EQ(current_text(*migrated), text);
    ASSERT_EQ(migrated->file_set.size(), 1u);
    const FileSetEntry& entry = migrated->file_set.at("needs.kesmosym");
    EXPECT_EQ(entry.baseline, needs);
    EXPECT_TRUE(entry.automatic);
    std::string expected = needs;
    expected.replace(expected.find(R"({"width":2})"), 11, R"({"capType":1,"width":2})");
    EXPECT_EQ(entry.contents, expected);
    EXPECT_EQ(migrated->renamed_files.at("renamed.kesmosym"), expected);
}

TEST(MigrateBorderCaps, MigratesAnOldPreloaderOfACurrentDocument) {
    TempFolder folder;
    const std::string preloader =
        std::string(
            R"({"document":{"docVersion":1,"resources":[{"id":1,"type":3,"fileName":"spin.kesmosym"}],)") +
        scenes_v3 + "}}";
    // The preloader's symbol is stored under its digest-derived name.
    std::string stored = legacy_stored_name("spin.kesmosym", true);
    write_file(folder / "a_res" / "preloader" / "preloader.kesmo", preloader);
    write_file(folder / "a_res" / "preloader" / "preloader_res" / stored,
               std::string("{") + scenes_v3 + "}");
    std::string text = R"({"document":{"docVersion":5,"hasCustomLoader":true,"scenes":[]}})";

    auto migrated = apply_border_cap_migration(parsed(text), folder / "a.kesmo");
    ASSERT_TRUE(migrated) << migrated.error().message;
    EXPECT_EQ(current_text(*migrated), text);
    ASSERT_EQ(migrated->file_set.size(), 2u);
    EXPECT_NE(migrated->file_set.at("preloader/preloader.kesmo").contents.find(R"("capType":1)"),
              std::string::npos);
    EXPECT_EQ(migrated->file_set.at("preloader/preloader.kesmo").baseline, preloader);
    EXPECT_NE(migrated->file_set.at("preloader/preloader_res/spin.kesmosym")
                  .contents.find(R"("capType":1)"),
              std::string::npos);

    // A declared preloader that is missing is no failure.
    auto missing = apply_border_cap_migration(
        parsed(R"({"document":{"docVersion":3,"hasCustomLoader":true,"scenes":[]}})"),
        folder / "b.kesmo");
    ASSERT_TRUE(missing) << missing.error().message;
    EXPECT_TRUE(missing->file_set.empty());
}

TEST(LegacyResourceNames, DeriveStoredNamesFromDigests) {
    EXPECT_EQ(legacy_stored_name("photo.png", false), md5_hex("photo.png") + ".png");
    EXPECT_EQ(legacy_stored_name("star.kesmosym", true), md5_hex("star.kesmosym") + ".kesmosym_");
    EXPECT_EQ(legacy_stored_name("README", false), md5_hex("README") + ".");
    EXPECT_EQ(legacy_stored_name(".hidden", false), md5_hex(".hidden") + ".");
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");

    auto table = legacy_resource_file_names(json::parse(R"({"resources":[
        {"type":0,"fileName":"a.png","deleted":true},
        {"type":1,"fileNames":["b.mp3","b.ogg"]},
        {"type":2},
        {"type":3,"fileName":"c.kesmosym"},
        {"type":5,"resourceType":1,"fileName":"http://x/y.js"},
        {"type":6,"resourceType":0,"fileName":"d.css"},
        {"type":"odd","fileName":"e.bin"}]})")
                                                .value());
    ASSERT_TRUE(table) << table.error().message;
    EXPECT_EQ(*table, (StoredNameTable{{"a.png", md5_hex("a.png") + ".png"},
                                       {"b.mp3", md5_hex("b.mp3") + ".mp3"},
                                       {"b.ogg", md5_hex("b.ogg") + ".ogg"},
                                       {"c.kesmosym", md5_hex("c.kesmosym") + ".kesmosym_"},
                                       {"d.css", md5_hex("d.css") + ".css"},
                                       {"e.bin", md5_hex("e.bin") + ".bin"}}));

    for (const char* bad :
         {R"({"resources":[{"type":0}]})", R"({"resources":[{"type":1,"fileNames":[3]}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(legacy_resource_file_names(json::parse(bad).value()).error().message,
                  "Invalid legacy resource filename");
    }
}

TEST(LoadProjectResources, ReadsFilesUnderTheirStoredNames) {
    TempFolder folder;
    std::string text =
        R"({"document":{"docVersion":1,"scenes":[],"resources":[)"
        R"({"id":1,"type":0,"fileName":"photo.png"},{"id":2,"type":3,"fileName":"star.kesmosym"},)"
        R"({"id":3,"type":8,"fileName":"README"},{"id":4,"type":0,"fileName":"plain.png"}]}})";
    ZipBuilder builder;
    builder.add("kesmo-studio.kesmo", text)
        .add("kesmo-studio_res/" + legacy_stored_name("photo.png", false), "PHOTO")
        .add("kesmo-studio_res/" + legacy_stored_name("star.kesmosym", true), "STAR")
        .add("kesmo-studio_res/" + legacy_stored_name("README", false), "TEXT")
        .add("kesmo-studio_res/plain.png", "PLAIN")
        .add("kesmo-studio_res/" + legacy_stored_name("plain.png", false), "NOT READ");
    write_file(folder / "old.kesmopack", builder.build());

    auto loaded = load_project_resources(parsed(text), folder / "old.kesmopack");
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_EQ(loaded->renamed_files.size(), 3u);
    EXPECT_EQ(loaded->renamed_files.at("photo.png"), "PHOTO");
    EXPECT_EQ(loaded->renamed_files.at("star.kesmosym"), "STAR");
    EXPECT_EQ(loaded->renamed_files.at("README"), "TEXT");
    EXPECT_EQ(current_text(*loaded), text);
}

TEST(LoadProjectResources, FailsWhenAFileIsMissingUnderBothNames) {
    TempFolder folder;
    write_file(folder / "old_res" / "other.png", "x");
    const std::string image =
        R"({"document":{"docVersion":"1.0","scenes":[],"resources":[{"id":1,"type":0,"fileName":"photo.png"}]}})";
    auto missing = load_project_resources(parsed(image), folder / "old.kesmo");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::not_found);

    auto unnamed = load_project_resources(
        parsed(R"({"document":{"docVersion":1,"scenes":[],"resources":[{"id":1,"type":0}]}})"),
        folder / "old.kesmo");
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error().message, "Invalid legacy resource filename");

    auto escaping = load_project_resources(
        parsed(
            R"({"document":{"docVersion":1,"scenes":[],"resources":[{"id":1,"type":0,"fileName":"../x.png"}]}})"),
        folder / "old.kesmo");
    ASSERT_FALSE(escaping);
    EXPECT_EQ(escaping.error().message, "Invalid project resource filename");

    // Version 2 never opens the container.
    const std::string current =
        R"({"document":{"docVersion":2,"scenes":[],"resources":[{"id":1,"type":0}]}})";
    EXPECT_TRUE(load_project_resources(parsed(current), folder / "none.kesmopack"));
}

} // namespace
} // namespace kesmo::project

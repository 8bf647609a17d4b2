/*
 * Checks the steps that bring a file into a project: judging names and paths, listing the HTML
 * pages of a ZIP package, picking a free resource id and adding a symbol entry. The archives are
 * written by zip_of into a folder of the running test and handed on as bytes. Page counts matter
 * for the ids too, because a package takes one id for each page. The symbol test commits its first
 * outcome, and the later additions build on that project.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/files/temp_file.hpp>
#include <kesmo/project/files/zip_writer.hpp>
#include <kesmo/project/resources/package_entries.hpp>
#include <kesmo/project/resources/resource_file_names.hpp>
#include <kesmo/project/resources/resource_operations.hpp>

#include "../operation_run.hpp"

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;
using testing::compact;
using testing::parse;
using testing::text_of;

// The path joins the process id and the running test's name, so parallel processes don't share a
// folder. A test can have one such object at a time: a second would get the same path and wipe the
// first one's files.
class TempFolder {
public:
    TempFolder() {
        m_path = fs::temp_directory_path() /
                 ("kesmo-resource-ops-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// A ZIP archive of empty entries with these names, as bytes.
std::string zip_of(const fs::path& folder, const std::vector<std::string>& names) {
    auto file = new_temp_file(folder);
    EXPECT_TRUE(file) << file.error().message;
    {
        ZipWriter writer(*file);
        for (const std::string& name : names) {
            EXPECT_TRUE(writer.begin_entry(name));
            // A name ending in a slash makes a folder entry without bytes; other entries hold
            // three bytes.
            EXPECT_TRUE(writer.write(name.ends_with('/') ? "" : "<p>"));
            EXPECT_TRUE(writer.end_entry());
        }
        EXPECT_TRUE(writer.finish());
    }
    std::ifstream in(file->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ResourceFileNames, ReservedNamesMetadataAndRegistry) {
    // Case, an extension and spaces around the stem don't hide a device name. The bytes C2 B2 are
    // a superscript two in UTF-8, which counts as a digit here.
    for (const char* name : {"CON", "con.txt", " nul .png", "Lpt1.txt", "COM9", "LPT\xC2\xB2"})
        EXPECT_TRUE(is_reserved_device_name(name)) << name;
    for (const char* name : {"COM0", "LPT", "COM10", "LPT1X", "CONSOLE", "LPT\xC2\xB2x"})
        EXPECT_FALSE(is_reserved_device_name(name)) << name;

    for (const char* path : {"__MACOSX/x.png", "dir/._x.png", "dir/.DS_Store/"})
        EXPECT_TRUE(has_finder_metadata_component(path)) << path;
    // __MACOSX counts as the first component but not deeper down, while the other two marks count
    // inside a folder too. .DS_Store has to be the whole component.
    for (const char* path : {"dir/__MACOSX/x.png", "dir/.", "x.DS_Store"})
        EXPECT_FALSE(has_finder_metadata_component(path)) << path;

    for (const char* name : {"", "a.", "a ", "a/b", "a\\b", "a:b", "a?", "a|b", "a*", "<a>", "\"a"})
        EXPECT_FALSE(check_resource_filename(name)) << name;
    // The length is given because a plain literal would end at the zero byte and leave the valid
    // name "a".
    EXPECT_FALSE(check_resource_filename(std::string("a\0b", 3)));
    // CON.png passes, so a caller that must keep out device names has to ask
    // is_reserved_device_name as well.
    for (const char* name : {".hidden", " lead", "CON.png"})
        EXPECT_TRUE(check_resource_filename(name)) << name;

    // The registry remembers accepted paths, so the order of these calls matters. The first one
    // takes a/b.html as a file and a as its folder. After that A/B.HTML clashes despite its case,
    // a clashes as a file, and a/b.html can't serve as a folder. The last call passes because its
    // flag names a as a folder again.
    PackagePathRegistry registry;
    EXPECT_TRUE(check_relative_resource_path(registry, "a/b.html", false));
    EXPECT_FALSE(check_relative_resource_path(registry, "A/B.HTML", false));
    EXPECT_FALSE(check_relative_resource_path(registry, "a", false));
    EXPECT_FALSE(check_relative_resource_path(registry, "a/b.html/c", false));
    EXPECT_TRUE(check_relative_resource_path(registry, "a", true));
}

TEST(PackageEntries, ListsPagesOrRefuses) {
    TempFolder folder;
    struct Row {
        const char* name;
        std::vector<std::string> entries;
        std::string expected; // pages joined by ",", or the message
    };
    // Path checks reach entries that are not pages: media and media/clip.mp4 clash though neither
    // is HTML. A page needs the ending .html in any case, so page.htm and html are left out.
    const Row rows[] = {
        {"pages in archive order", {"b.html", "img/x.png", "a/index.html"}, "b.html,a/index.html"},
        {"backslash paths", {"a\\b.html"}, "a/b.html"},
        {"only html, any case", {"page.HTML", "page.htm", "html"}, "page.HTML"},
        {"metadata pages listed unchecked",
         {"__MACOSX/._index.html", "index.html"},
         "__MACOSX/._index.html,index.html"},
        {"folders", {"site/", "site/index.html"}, "site/index.html"},
        {"same page in two cases", {"index.html", "INDEX.html"}, "Duplicate HTML package filename"},
        {"a file where a folder is",
         {"media", "media/clip.mp4"},
         "Duplicate HTML package filename"},
        {"reserved device name", {"aux.html"}, "Invalid resource filename"},
        {"reserved folder", {"con/index.html"}, "Invalid resource filename"},
        {"unusable name", {"a?.html"}, "Invalid resource filename"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto pages = list_package_html_entries(zip_of(folder.path(), row.entries));
        std::string got;
        if (!pages)
            got = pages.error().message;
        else
            for (const std::string& page : *pages)
                got += (got.empty() ? "" : ",") + page;
        EXPECT_EQ(got, row.expected);
    }
    EXPECT_FALSE(list_package_html_entries("not a zip"));
}

TEST(AllocateResourceId, CountsPackagePagesAndDeletedEntries) {
    TempFolder folder;
    KESMO_PARSE_OK(project, R"({"document":{"docVersion":4,"resources":[],"scenes":[]}})");
    project.file_set["site.zip"] =
        FileSetEntry{zip_of(folder.path(), {"a.html", "b.html", "c.html", "x.css"}), {}, false};
    project.file_set["broken.zip"] = FileSetEntry{"no archive", {}, false};
    struct Row {
        const char* name;
        const char* entries;
        std::string expected;
    };
    // The next id follows the highest one taken. A package at 5 with three pages takes 5, 6 and 7,
    // which gives 8; an unreadable one takes 5 alone, which gives 6. Adding three pages to the
    // largest 64-bit id would overflow and is refused, and 2147483647, the largest signed 32-bit
    // value, has no successor.
    const Row rows[] = {
        {"empty table", "[]", "1"},
        {"package of three pages", R"([{"id":5,"type":8,"fileName":"site.zip"},{"id":2,"type":0}])",
         "8"},
        {"a deleted entry keeps its id", R"([{"id":5,"type":8,"fileName":"site.zip"},
            {"id":9,"type":0,"deleted":true}])",
         "10"},
        {"an unreadable package counts once", R"([{"id":5,"type":8,"fileName":"broken.zip"},
            {"id":3,"type":8,"fileName":"missing.zip"}])",
         "6"},
        {"an id that is no integer", R"([{"id":1},{"id":"2"}])", "Invalid resource ID"},
        {"an id past the sum's range",
         R"([{"id":9223372036854775807,"type":8,"fileName":"site.zip"}])", "Invalid resource ID"},
        {"the last id in use", R"([{"id":2147483647}])", "No free resource ID"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto id = allocate_resource_id(project, {}, parse(row.entries));
        EXPECT_EQ(id ? std::to_string(*id) : id.error().message, row.expected);
    }
}

TEST(AddSymbolResource, AppendsAnEntryWithAUniqueNameAndKeepsTheFile) {
    // Names compare without regard to case, so logo clashes with Logo and becomes logo_1, a name
    // the deleted entry doesn't hold back. The id of that entry still counts, so the new one gets
    // 8 and not 5.
    KESMO_PARSE_OK(project, R"({"document":{"docVersion":4,"scenes":[],"resources":[
        {"id":4,"type":0,"name":"Logo","fileName":"logo.png"},
        {"id":7,"type":3,"name":"logo_1","deleted":true,"fileName":"logo_1.kesmosym"}]}})");
    testing::OperationRun run{
        json::Value(), testing::manifest_text(project), {}, testing::document_of(project), {}, 0};
    auto outcome = add_symbol_resource(project, {}, "logo", {"logo.kesmosym", "{}"});
    ASSERT_TRUE(outcome) << outcome.error().message;
    run.result = outcome->result;
    // Copied before the commit, so that the files of the outcome can be checked apart from those
    // of the project.
    const std::map<std::string, FileSetEntry> files = outcome->changed->file_set;
    commit_undoable(project, *outcome, undo_record({}, "Import Resource"));
    run.text_after = testing::manifest_text(project);
    run.document_after = testing::document_of(project);
    run.undo_steps = 1;
    expect_changes_below(run, {"/resources"});
    EXPECT_EQ(text_of(*run.result),
              compact(R"({"changed":true,"name":"logo_1","resource_id":8,"type":"symbol"})"));
    // The entry is copied so that its uuid, checked by length alone, can be taken out before the
    // rest is compared exactly.
    json::Value entry = *run.document_after.at_pointer("/resources/2");
    EXPECT_EQ(entry.find("uuid")->as_string().size(), 36u);
    entry.as_object().erase("uuid");
    EXPECT_EQ(text_of(entry), compact(R"({"dataSize":2,"deleted":false,"fileName":"logo.kesmosym",
        "id":8,"name":"logo_1","type":3})"));
    ASSERT_TRUE(files.contains("logo.kesmosym"));
    EXPECT_EQ(files.at("logo.kesmosym").contents, "{}");
    EXPECT_EQ(project.file_set.at("logo.kesmosym").contents, "{}");

    // Names of files, a removed resource's and those not saved yet included,
    // are not taken twice in any case.
    auto second = add_symbol_resource(project, {}, "Other", {"LOGO.kesmosym", "[]"});
    ASSERT_TRUE(second) << second.error().message;
    ASSERT_TRUE(second->changed);
    const json::Value added = testing::document_of(*second->changed);
    ASSERT_NE(added.at_pointer("/resources/3/fileName"), nullptr);
    // LOGO clashes with logo.kesmosym, just added, and LOGO_1 with the file of the deleted entry,
    // so the first free name is LOGO_2.
    EXPECT_EQ(text_of(*added.at_pointer("/resources/3/fileName")), "\"LOGO_2.kesmosym\"");
    EXPECT_EQ(second->changed->file_set.at("LOGO_2.kesmosym").contents, "[]");
    EXPECT_EQ(second->changed->file_set.at("logo.kesmosym").contents, "{}");

    // A name that can't be stored as it is is repaired.
    auto repaired = add_symbol_resource(project, {}, "x", {"a/b.kesmosym", "{}"});
    ASSERT_TRUE(repaired && repaired->changed) << repaired.error().message;
    EXPECT_TRUE(repaired->changed->file_set.contains("a_b.kesmosym"));
}

} // namespace
} // namespace kesmo::project

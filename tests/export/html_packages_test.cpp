// Unpacking HTML packages from the hostile archives that
// packages/make_packages.py writes at build time (KESMO_TEST_PACKAGES).

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <kesmo/export/html_package/html_packages.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>

#include "support.hpp"

namespace kesmo::html_export {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Reads in binary mode so that no newline translation alters the zip data. A file that can't be
// opened is reported by name with EXPECT_TRUE, because ASSERT macros can't return from a function
// with a result; the caller then goes on with an empty string.
std::string archive(const std::string& name) {
    std::ifstream in(fs::path(KESMO_TEST_PACKAGES) / (name + ".zip"), std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every path below the folder, relative to it, "/" after folders; links
// are listed as "link:" and their path.
std::vector<std::string> walk(const fs::path& folder) {
    std::vector<std::string> found;
    // The iterator lists links to folders but does not descend into them, its default.
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        std::string path = fs::relative(it->path(), folder).generic_string();
        // Links are tested first because is_directory() follows them, so a link to a folder would
        // otherwise be listed as a plain folder.
        if (it->is_symlink())
            path = "link:" + path;
        else if (it->is_directory())
            path += "/";
        found.push_back(path);
    }
    // Directory order is unspecified, so sorting makes exact comparisons possible. The order is by
    // byte: "site/Index.html" comes before "site/css/".
    std::sort(found.begin(), found.end());
    return found;
}

// Runs one archive per row and matches the exact message, which shows that the intended check
// refused it and not an earlier one. A refused archive may leave files behind, but they must lie
// in the package folder.
TEST(HtmlPackages, RefusesHostileArchivesAndNothingLeavesThePackageFolder) {
    struct Row {
        const char* archive;
        const char* message;
    };
    const Row rows[] = {
        {"parent", "Invalid resource name"},
        {"absolute", "Invalid resource name"},
        {"empty_part", "Invalid resource name"},
        {"backslash_parent", "Invalid resource name"},
        {"colon", "Invalid resource name"},
        {"device", "Invalid HTML package filename"},
        {"device_page", "Invalid HTML package filename"},
        {"trailing_dot", "Invalid HTML package filename"},
        {"trailing_space_folder", "Invalid HTML package filename"},
        {"c1_control", "Invalid HTML package filename"},
        {"duplicate_case", "Duplicate HTML package filename"},
        {"file_then_folder", "Duplicate HTML package filename"},
        {"folder_then_file", "Duplicate HTML package filename"},
        {"link", "Invalid HTML package entry"},
        {"encrypted", "Password required to decrypt file"},
        {"bzip2", "Compression method not supported"},
        {"past_limit", "HTML package exceeds the extraction size limit"},
        {"longer", "Incomplete HTML package file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        // A new folder for each row, since a refusal can leave "pkg" behind, as "past_limit" does,
        // and an existing package folder is itself refused with already_exists.
        TempDir out;
        auto unpacked = unpack_html_package(archive(row.archive), out.path(), "pkg", 1, "");
        ASSERT_FALSE(unpacked);
        EXPECT_EQ(unpacked.error().message, row.message);
        EXPECT_EQ(unpacked.error().kind, ErrorKind::invalid_data);
        // The folder itself passes too, because walk() lists it as "pkg/". A link would fail
        // wherever it lay, since its entry starts with "link:".
        for (const std::string& path : walk(out.path()))
            EXPECT_TRUE(path.starts_with("pkg/")) << path;
    }
}

TEST(HtmlPackages, SizesAreHeldToTheDeclarationAndTheLimit) {
    {
        // At the limit the size passes; the short data then does not.
        TempDir out;
        auto unpacked = unpack_html_package(archive("at_limit"), out.path(), "pkg", 1, "");
        ASSERT_FALSE(unpacked);
        EXPECT_EQ(unpacked.error().message, "Incomplete HTML package file");
    }
    {
        // The second file is refused before anything of it is written.
        TempDir out;
        ASSERT_FALSE(unpack_html_package(archive("past_limit"), out.path(), "pkg", 1, ""));
        // Nothing is rolled back: the file unpacked before the refusal stays on disk.
        EXPECT_EQ(walk(out.path()), (std::vector<std::string>{"pkg/", "pkg/one.txt"}));
    }
    {
        // An entry inflating past its size is cut one byte after it.
        TempDir out;
        ASSERT_FALSE(unpack_html_package(archive("longer"), out.path(), "pkg", 1, ""));
        // The entry declares 10 bytes; the eleventh is the one that reveals the excess, and
        // inflating stops there.
        EXPECT_EQ(fs::file_size(out / "pkg/long.html"), 11u);
    }
}

// A record holds the id, the number 7, the path in the package and the address. Ids start at the
// one passed in: a.html gets 500 and c.html 502. d.css is unpacked but gets no record. The address
// is the prefix, the folder name and the path, with "#" written as %23 and the space kept.
TEST(HtmlPackages, PagesCountIdsFromTheFirstAndEscapeTheirAddresses) {
    TempDir out;
    auto records = unpack_html_package(archive("ids"), out.path(), "My #1", 500, "pre/");
    ASSERT_TRUE(records) << records.error().message;
    // __MACOSX/._b.html is skipped but takes id 501.
    EXPECT_EQ(json::write_compact(json::Value(*records)),
              R"([[500,7,"a.html","pre/My %231/a.html"],[502,7,"c.html","pre/My %231/c.html"]])");
    // On disk the folder keeps its unescaped name, and the skipped metadata page is absent.
    EXPECT_EQ(walk(out.path()),
              (std::vector<std::string>{"My #1/", "My #1/a.html", "My #1/c.html", "My #1/d.css"}));
}

TEST(HtmlPackages, PageIdsStayInsideTheRangeTheProjectReserves) {
    // The project reserves one id per page beyond the first, skipped ones
    // included, so the next resource's id follows the last page's.
    project::ProjectState project;
    // The archive is stored under the name that the entry's fileName gives, so the allocator can
    // find it.
    project.renamed_files["ids.zip"] = project::FileBytes(archive("ids"));
    const json::Value entries =
        *json::parse(R"([{"id": 500, "type": 8, "name": "pkg", "fileName": "ids.zip"}])");
    auto next = project::allocate_resource_id(project, {}, entries);
    ASSERT_TRUE(next) << next.error().message;
    TempDir out;
    auto records = unpack_html_package(archive("ids"), out.path(), "pkg", 500, "");
    ASSERT_TRUE(records) << records.error().message;
    // Without this check an empty list would pass the loop below with nothing compared.
    ASSERT_FALSE(records->empty());
    // The three counted pages take 500, 501 and 502, so the next free id is 503.
    EXPECT_EQ(*next, 503);
    // An id that isn't an integer becomes INT64_MAX and so fails the comparison.
    for (const json::Value& record : *records)
        EXPECT_LT(record.as_array()[0].as_integer().value_or(INT64_MAX), *next);
}

TEST(HtmlPackages, FoldersBackslashesAndFinderMetadata) {
    TempDir out;
    auto records = unpack_html_package(archive("layout"), out.path(), "site", 7, "");
    ASSERT_TRUE(records) << records.error().message;
    // The first number is the id, counting 7, 8; the second is the same 7 as in the records of the
    // other tests. ".HTML" counts as a page whatever its case, and nested pages keep their folder
    // in both the name and the address.
    EXPECT_EQ(
        json::write_compact(json::Value(*records)),
        R"([[7,7,"Index.html","site/Index.html"],[8,7,"sub/Deep.HTML","site/sub/Deep.HTML"]])");
    // site/docs/ has nothing in it, so empty folders are unpacked as well.
    EXPECT_EQ(walk(out.path()), (std::vector<std::string>{"site/", "site/Index.html", "site/css/",
                                                          "site/css/site.css", "site/docs/",
                                                          "site/sub/", "site/sub/Deep.HTML"}));
    EXPECT_EQ(testing::read_file(out / "site/css/site.css"), (testing::Bytes{'p', '{', '}'}));
}

TEST(HtmlPackages, AnEmptyArchiveGivesNoPagesAndAnExistingFolderIsRefused) {
    TempDir out;
    auto records = unpack_html_package(archive("empty"), out.path(), "e", 1, "");
    ASSERT_TRUE(records) << records.error().message;
    EXPECT_TRUE(records->empty());
    // The first call made the folder though the archive had no entries, so the same call now
    // fails.
    auto again = unpack_html_package(archive("empty"), out.path(), "e", 1, "");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, ErrorKind::already_exists);
    // The folder name is held to the same rule as entry names, with the same message.
    auto bad = unpack_html_package(archive("empty"), out.path(), "..", 1, "");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "Invalid resource name");
    // Data that isn't a zip must be refused without leaving a package folder.
    auto garbage = unpack_html_package("not a zip", out.path(), "g", 1, "");
    ASSERT_FALSE(garbage);
    EXPECT_FALSE(fs::exists(out / "g"));
}

// The archive counts three pages, so the last would need INT64_MAX + 2. The count must end in an
// error instead of overflowing.
TEST(HtmlPackages, PageIdsStopAtTheLargestId) {
    TempDir out;
    auto records = unpack_html_package(archive("ids"), out.path(), "p", INT64_MAX, "");
    ASSERT_FALSE(records);
    EXPECT_EQ(records.error().message, "Invalid HTML package resource ID");
}

// The rows share one set of used names, so their order matters. "Intro" is taken first, "intro"
// then becomes "intro_1", and the third row gets "Intro_2" because "Intro_1" equals "intro_1" when
// case is ignored.
TEST(HtmlPackages, FolderNamesAreUniqueIgnoringCase) {
    const auto entry = [](std::string_view text) { return *json::parse(text); };
    struct Row {
        const char* entry;
        bool use_folder;
        const char* expected; // or the message
        bool fails;
    };
    // The name loses its folders and its extension, but ".hidden" is kept whole. Case is ignored
    // beyond ASCII, as Ä and ä show. folderResource counts just when use_folder is set and the
    // text isn't empty; otherwise the name decides, as for "y" and "z".
    const Row rows[] = {
        {R"({"name":"Intro.zip"})", false, "Intro", false},
        {R"({"name":"intro.zip"})", false, "intro_1", false},
        {R"({"name":"dir/Intro.zip"})", false, "Intro_2", false},
        {R"({"name":".hidden"})", false, ".hidden", false},
        {R"({"name":"Ä.zip"})", false, "Ä", false},
        {R"({"name":"ä.zip"})", false, "ä_1", false},
        {R"({"name":"x.zip","folderResource":"Own"})", true, "Own", false},
        {R"({"name":"y.zip","folderResource":""})", true, "y", false},
        {R"({"name":"z.zip","folderResource":"Own"})", false, "z", false},
        {R"({"name":7})", false, "Missing HTML package name", true},
        {R"({"name":"dir/"})", false, "Missing HTML package folder", true},
        {R"({"name":"a.zip","folderResource":".."})", true, "Invalid resource name", true},
        {R"({"name":"b:c.zip"})", false, "Invalid resource name", true},
    };
    // Declared outside the loop, because a set per row would never see a clash.
    UsedFolderNames used;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        auto name = html_package_folder_name(entry(row.entry), row.use_folder, used);
        if (row.fails) {
            ASSERT_FALSE(name);
            EXPECT_EQ(name.error().message, row.expected);
        } else {
            ASSERT_TRUE(name) << name.error().message;
            EXPECT_EQ(*name, row.expected);
        }
    }
}

} // namespace
} // namespace kesmo::html_export

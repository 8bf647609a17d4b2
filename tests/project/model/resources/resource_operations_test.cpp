/*
 * Runs the operations that add, update, rename and remove resources, together with the helpers
 * they lean on for package pages, free ids and free names. Helpers are called directly with small
 * inputs. The operations mostly go through a fixture that applies them to one project, commits
 * them and compares the manifest before and after, so that an expected list of changed paths also
 * rules out other changes. State carries over between runs on the same fixture, so the order of
 * steps in a test matters. The last test saves the result in both formats and reads the added
 * image back.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/files/loose_writer.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/files/package_writer.hpp>
#include <kesmo/project/model/resources/package_entries.hpp>
#include <kesmo/project/model/resources/resource_file_names.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/project/storage/zip_writer.hpp>

#include "../../operation_run.hpp"
#include "../../resources/resource_test_support.hpp"

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;
using testing::compact;
using testing::parse;
using testing::text_of;

// A folder that lives as long as the object. Its name joins the process id and the running test's
// name, so parallel test processes don't meet. Two objects alive in the same test would share the
// path, and the second would wipe the first's files. It has to be created inside a running test,
// because GoogleTest has no current test outside one.
class TempFolder {
public:
    TempFolder() {
        m_path = fs::temp_directory_path() /
                 ("kesmo-resource-ops-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an interrupted run with the same process id may have left, so the test
        // starts from an empty folder.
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
        // The writer's scope ends before the file is read back, while `file` lives on because its
        // path is needed below.
        ZipWriter writer(*file);
        for (const std::string& name : names) {
            EXPECT_TRUE(writer.begin_entry(name));
            // A name ending in a slash becomes a folder entry without content; other entries hold
            // the three bytes `<p>`.
            EXPECT_TRUE(writer.write(name.ends_with('/') ? "" : "<p>"));
            EXPECT_TRUE(writer.end_entry());
        }
        // A ZIP archive's directory comes after its entries, so finishing has to follow the last
        // of them and precede the reading.
        EXPECT_TRUE(writer.finish());
    }
    std::ifstream in(file->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ResourceFileNames, ReservedNamesMetadataAndRegistry) {
    // The part before the extension decides, without regard to case or surrounding blanks. The
    // bytes `C2 B2` are a superscript two, which counts as a port digit just as a plain one does.
    for (const char* name : {"CON", "con.txt", " nul .png", "Lpt1.txt", "COM9", "LPT\xC2\xB2"})
        EXPECT_TRUE(is_reserved_device_name(name)) << name;
    // Port numbers run from 1 to 9 with nothing after them, so 0, a missing digit, two digits and
    // a trailing letter all leave an ordinary name.
    for (const char* name : {"COM0", "LPT", "COM10", "LPT1X", "CONSOLE", "LPT\xC2\xB2x"})
        EXPECT_FALSE(is_reserved_device_name(name)) << name;

    // `.DS_Store` and names starting with `._` count in a subfolder too, whereas `__MACOSX` counts
    // as the first component but not below `dir`. A component has to match as a whole:
    // `x.DS_Store` is an ordinary file.
    for (const char* path : {"__MACOSX/x.png", "dir/._x.png", "dir/.DS_Store/"})
        EXPECT_TRUE(has_finder_metadata_component(path)) << path;
    for (const char* path : {"dir/__MACOSX/x.png", "dir/.", "x.DS_Store"})
        EXPECT_FALSE(has_finder_metadata_component(path)) << path;

    for (const char* name : {"", "a.", "a ", "a/b", "a\\b", "a:b", "a?", "a|b", "a*", "<a>", "\"a"})
        EXPECT_FALSE(check_resource_filename(name)) << name;
    // The length is given because a string built from the literal alone would end at the null
    // character and become just `a`.
    EXPECT_FALSE(check_resource_filename(std::string("a\0b", 3)));
    // `CON.png` is accepted here although its stem is a reserved device name. The two checks are
    // separate, and a caller that wants both has to ask both.
    for (const char* name : {".hidden", " lead", "CON.png"})
        EXPECT_TRUE(check_resource_filename(name)) << name;

    // Accepting `a/b.html` as a file also makes `a` a folder. After that `a` is refused as a file
    // and accepted as a folder, and `a/b.html` can't serve as a folder for `c`.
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
    // Clashes and bad names are looked for among other entries too, not just the pages: `media`
    // and `media/clip.mp4` are no pages, yet they make the package fail. Folder entries are
    // accepted and not listed. Device names are refused here, unlike in the plain filename check,
    // while a page below `__MACOSX` is listed without its name being checked.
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
        // Pages and error message share one string, so a row states its outcome in a single field
        // and an unexpected error shows its text.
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
    // The packages are held in memory, so no manifest path is needed to read them. Three of the
    // four entries are pages; `x.css` must not add to the count.
    project.file_set["site.zip"] =
        FileSetEntry{zip_of(folder.path(), {"a.html", "b.html", "c.html", "x.css"}), {}, false};
    project.file_set["broken.zip"] = FileSetEntry{"no archive", {}, false};
    struct Row {
        const char* name;
        const char* entries;
        std::string expected;
    };
    // A package takes up one id for each page, starting at its own: at 5 with three pages it
    // covers 5, 6 and 7, so 8 is free. Other entries cover one id, deleted ones included, and the
    // highest covered id decides, not the last in the table. A package that can't be read counts
    // as one, which gives 6. The id 9223372036854775807 plus the pages would overflow 64 bits and
    // is refused before the sum is used.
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
    KESMO_PARSE_OK(project, R"({"document":{"docVersion":4,"scenes":[],"resources":[
        {"id":4,"type":0,"name":"Logo","fileName":"logo.png"},
        {"id":7,"type":3,"name":"logo_1","deleted":true,"fileName":"logo_1.kesmosym"}]}})");
    // The manifest's text and document are taken before the operation and again after the commit,
    // so the comparison below spans the whole step.
    testing::OperationRun run{
        json::Value(), testing::manifest_text(project), {}, testing::document_of(project), {}, 0};
    // `logo` meets the live `Logo` and becomes `logo_1`, although deleted resource 7 has that
    // name. A deleted entry frees its display name but keeps its id, so the new id is 8, and keeps
    // its file name, as the second addition shows.
    auto outcome = add_symbol_resource(project, {}, "logo", {"logo.kesmosym", "{}"});
    ASSERT_TRUE(outcome) << outcome.error().message;
    run.result = outcome->result;
    // Copied before the commit, so the later checks can tell what the operation itself proposed
    // from what ended up in the project.
    const std::map<std::string, FileSetEntry> files = outcome->changed->file_set;
    commit_undoable(project, *outcome, undo_record({}, "Import Resource"));
    run.text_after = testing::manifest_text(project);
    run.document_after = testing::document_of(project);
    run.undo_steps = 1;
    expect_changes_below(run, {"/resources"});
    EXPECT_EQ(text_of(*run.result),
              compact(R"({"changed":true,"name":"logo_1","resource_id":8,"type":"symbol"})"));
    json::Value entry = *run.document_after.at_pointer("/resources/2");
    // The identifier is new on each run. Its length is checked against the 36 characters of a
    // written UUID, and it is then removed so that the rest can be compared exactly.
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
    // `logo.kesmosym` is taken by the symbol just added and `logo_1.kesmosym` by the deleted one,
    // so the first free number is 2. The requested upper case is kept in the stored name.
    ASSERT_TRUE(second) << second.error().message;
    ASSERT_TRUE(second->changed);
    // This outcome isn't committed, so the entry has to be read from the changed project it
    // carries. The table there has two original entries and one from the first addition, which
    // puts the new one at index 3.
    const json::Value added = testing::document_of(*second->changed);
    ASSERT_NE(added.at_pointer("/resources/3/fileName"), nullptr);
    EXPECT_EQ(text_of(*added.at_pointer("/resources/3/fileName")), "\"LOGO_2.kesmosym\"");
    EXPECT_EQ(second->changed->file_set.at("LOGO_2.kesmosym").contents, "[]");
    // The changed project carries the earlier unsaved file along with the new one.
    EXPECT_EQ(second->changed->file_set.at("logo.kesmosym").contents, "{}");

    // A name that can't be stored as it is is repaired.
    auto repaired = add_symbol_resource(project, {}, "x", {"a/b.kesmosym", "{}"});
    // The slash is replaced by an underscore rather than read as a folder, so the symbol stays
    // directly among the project's files.
    ASSERT_TRUE(repaired && repaired->changed) << repaired.error().message;
    EXPECT_TRUE(repaired->changed->file_set.contains("a_b.kesmosym"));
}

// ---------------------------------------------------------------------------
// add_resource, update_resource, remove_resource and the pane's rename, run
// as their callers run them: through the driver, committed as one step.

constexpr std::string_view ops_manifest = R"({"document":{"docVersion":4,"events":[],
    "scenes":[{"id":1,"name":"S","children":[{"id":1000,"type":4,"resourceId":2},
        {"id":1001,"type":9,"actions":[{"resourceId":4}]}]}],
    "resources":[
    {"id":1,"uuid":"u1","deleted":false,"type":0,"name":"Logo","fileName":"logo.png","dataSize":2},
    {"id":2,"uuid":"u2","deleted":false,"type":0,"name":"Shown","fileName":"shown.png"},
    {"id":3,"uuid":"u3","deleted":false,"type":4,"name":"Lato","fileName":"lato.woff",
     "googlefont":{"family":"Lato"}},
    {"id":4,"uuid":"u4","deleted":false,"type":5,"name":"Lib","fileName":"https://cdn/lib.js",
     "resourceType":1,"includeHeader":true},
    {"id":5,"uuid":"u5","deleted":false,"type":6,"name":"Style","fileName":"a.css",
     "resourceType":2,"includeHeader":false},
    {"id":6,"uuid":"u6","type":5,"name":"Old","fileName":"old.js",
     "resourceType":0,"includeHeader":false,"deleted":true},
    {"id":7,"uuid":"u7","deleted":false,"type":5,"name":"App","fileName":"app.js",
     "resourceType":0,"includeHeader":false},
    {"id":8,"uuid":"u8","deleted":false,"type":3,"name":"Sym","fileName":"sym.kesmosym"},
    {"id":9,"uuid":"u9","deleted":false,"type":3,"name":"Other","fileName":"other.kesmosym"}]}})";

// One project whose entries cover the cases the operations tell apart: 2 is shown in a scene, 4 is
// an included address that an action uses, 6 is deleted, and 8 is a symbol nothing refers to.
// `folder` is declared before `project` because the project is opened inside it. Runs change the
// project, so tests count on earlier runs of the same fixture.
struct OpsFixture {
    testing::ProjectFolder folder;
    Project project;
    OpsFixture() {
        project = testing::open_in(folder, ops_manifest);
        testing::write_bytes(folder.resource("logo.png"), png_bytes());
        testing::write_bytes(folder.resource("sym.kesmosym"), R"({"scenes":[]})");
        // The document of symbol 9 is the one place that refers to stylesheet 5, which is what
        // makes 5 count as used.
        testing::write_bytes(folder.resource("other.kesmosym"),
                             R"({"scenes":[{"children":[{"imageResourceId":5}]}]})");
    }
    // These are real PNG data although the sample file is named `.svg`, so they pass as an image
    // under a `.png` name.
    static std::string png_bytes() {
        return testing::read_bytes(std::filesystem::path(KESMO_FIXTURES) /
                                   "project/resources/svg/refuse/png_named_svg.svg");
    }
    testing::OperationRun run(std::string_view operation, std::string_view args,
                              std::optional<ResourceFileInput> file = std::nullopt,
                              std::set<std::int64_t> edited = {}) {
        // The operation's own result is copied out while the outcome is at hand, because the
        // outcome is handed on to the driver. It replaces the run's result only after success,
        // which leaves an error in place for the refusal checks.
        json::Value summary;
        auto run = testing::run_operation(project, [&]() -> Result<EditOutcome<json::Value>> {
            auto outcome = apply_resource_operation(project, folder.manifest(), operation,
                                                    parse(args), file, edited);
            if (outcome)
                summary = outcome->result;
            return outcome;
        });
        if (run.result)
            run.result = summary;
        return run;
    }
    // `at` is a position in the table and not an id: resource 1 is at 0. The reference points into
    // the run's document, so the run has to outlive it.
    const json::Value& entry(const testing::OperationRun& run, std::size_t at) const {
        return run.document_after.as_object().find("resources")->as_array().at(at);
    }
};

ResourceFileInput file_input(std::string name, std::string bytes) {
    return ResourceFileInput{std::move(name), FileBytes(std::move(bytes))};
}

TEST(ResourceOperations, AddGivesIdsNamesAndEntries) {
    OpsFixture fixture;
    // A file: the next id, its stem as name, stored under a free name.
    auto logo = fixture.run("add_resource", "{}", file_input("Logo.png", OpsFixture::png_bytes()));
    testing::expect_changes_below(logo, {"/resources"});
    EXPECT_EQ(text_of(*logo.result),
              compact(R"({"changed":true,"name":"Logo_1","resource_id":10,"type":"image"})"));
    // The nine entries of the fixture come first, so the added one is at index 9.
    json::Value added = fixture.entry(logo, 9);
    EXPECT_EQ(added.find("uuid")->as_string().size(), 36u);
    added.as_object().erase("uuid");
    EXPECT_EQ(text_of(added),
              compact(R"({"dataSize":)" + std::to_string(OpsFixture::png_bytes().size()) +
                      R"(,"deleted":false,"fileName":"Logo_1.png","id":10,
        "name":"Logo_1","type":0})"));
    EXPECT_EQ(fixture.project.renamed_files.at("Logo_1.png"), OpsFixture::png_bytes());

    // Names compare in ASCII case.
    auto second = fixture.run("add_resource", R"({"changes":{"name":" logo "}})",
                              file_input("x.png", OpsFixture::png_bytes()));
    // The surrounding blanks are trimmed. `logo` is taken by resource 1 and `logo_1` by the
    // `Logo_1` added just before, which leads to `logo_2`.
    testing::expect_changes_below(second, {"/resources"});
    EXPECT_EQ(text_of(*second.result->find("name")), "\"logo_2\"");

    // Addresses: no file, the name from the path, css by `resource_type`.
    struct Row {
        const char* url;
        const char* type;
        const char* name;
        const char* kind;
        int subtype;
    };
    // The name is the last path segment, percent-decoded and without its last extension, query and
    // fragment: `my%20lib.min.js?v=1` gives `my lib.min`. Without a last segment the whole address
    // is used, with colon and slashes replaced, and the `.com` isn't taken for an extension. In
    // the last row `%E2%82%AC` decodes to the euro sign, and the lone `%FF`, being no valid UTF-8,
    // becomes U+FFFD.
    const Row rows[] = {
        {"https://example.com/js/my%20lib.min.js?v=1", "js", "my lib.min", "javascript", 1},
        {"https://example.com/js/", "css", "https___example.com_js_", "css", 3},
        {"https://example.com", "js", "https___example.com", "javascript", 1},
        {"//cdn/%E2%82%AC%FF.css#top", "css", "\u20ac\ufffd", "css", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        auto added_url =
            fixture.run("add_resource", std::string(R"({"changes":{"url":")") + row.url +
                                            R"(","resource_type":")" + row.type + "\"}}");
        testing::expect_changes_below(added_url, {"/resources"});
        EXPECT_EQ(*added_url.result->find("name"), parse(std::string("\"") + row.name + "\""));
        EXPECT_EQ(added_url.result->find("type")->as_string(), row.kind);
        // New entries are appended, so the last one belongs to this run even though the rows
        // before it have already added theirs.
        const json::Value& stored =
            added_url.document_after.at_pointer("/resources")->as_array().back();
        EXPECT_EQ(stored.find("fileName")->as_string(), row.url);
        // An address is stored with subtype 1 for a script and 3 for a stylesheet, and it starts
        // out included in the page.
        EXPECT_EQ(stored.find("resourceType")->as_integer(), row.subtype);
        EXPECT_TRUE(stored.find("includeHeader")->is_true());
    }
}

TEST(ResourceOperations, IdsCountPackagePagesAndDeletedEntries) {
    testing::ProjectFolder folder;
    // A package of three pages, made by zip itself.
    const auto site = folder.root() / "site";
    std::filesystem::create_directories(site / "sub");
    for (const char* page : {"a.html", "b.html", "sub/c.html", "style.css"})
        testing::write_bytes(site / page, "<p>");
    // Zipping from inside the folder keeps its own path out of the entry names, and `-r` brings in
    // the page below `sub`. The archive is on disk this time, so the ids depend on reading it
    // through the manifest's path.
    testing::command_output("cd " + testing::quoted(site) + " && zip -q -r " +
                            testing::quoted(folder.resource("site.zip")) + " .");
    struct Row {
        const char* name;
        const char* resources;
        std::int64_t id;
    };
    const Row rows[] = {
        {"an empty table", "[]", 1},
        {"a package of three pages at 5", R"([{"id":5,"type":8,"fileName":"site.zip"}])", 8},
        {"a deleted 9", R"([{"id":5,"type":8,"fileName":"site.zip"},
            {"id":9,"type":0,"deleted":true,"fileName":"gone.png"}])",
         10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Project project = testing::open_in(folder, std::string(R"({"document":{"docVersion":4,
            "scenes":[],"resources":)") + row.resources +
                                                       "}}");
        // The outcome isn't committed, and each row opens a project of its own, so one row's id
        // has no effect on the next.
        auto outcome = apply_resource_operation(project, folder.manifest(), "add_resource",
                                                parse(R"({"changes":{"url":"https://x/a.js"}})"),
                                                std::nullopt, {});
        ASSERT_TRUE(outcome) << outcome.error().message;
        EXPECT_EQ(outcome->result.find("resource_id")->as_integer(), row.id);
    }
}

TEST(ResourceOperations, RefusalsLeaveTheManifestAlone) {
    OpsFixture fixture;
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    struct Row {
        const char* name;
        const char* operation;
        std::string args;
        std::optional<ResourceFileInput> file;
        std::string message;
    };
    // Several rows could fail for more than one reason, and the message shows which check wins:
    // resource 4 is both included and used, and the inclusion is reported. Order 2 is past the end
    // because the live scripts are 4 and 7, at positions 0 and 1; the deleted 6 has no position.
    // Stylesheet 5 is kept by its use in the document of symbol 9 alone.
    const std::vector<Row> rows = {
        {"no input", "add_resource", "{}", std::nullopt, "Resource input missing"},
        {"a font file", "add_resource", "{}", file_input("font.ttf", "x"),
         "Use google_font to import a font family"},
        {"an unknown verb", "rename_resource", "{}", std::nullopt, "Unknown resource operation"},
        {"no such resource", "update_resource", R"({"resource_id":6,"changes":{"name":"x"}})",
         std::nullopt, "Resource not found"},
        {"a font rename", "update_resource", R"({"resource_id":3,"changes":{"name":"Open"}})",
         std::nullopt, "Invalid resource name"},
        {"a slash in a name", "update_resource", R"({"resource_id":1,"changes":{"name":"a/b"}})",
         std::nullopt, "Invalid resource name"},
        {"a blank name", "update_resource", R"({"resource_id":1,"changes":{"name":"  "}})",
         std::nullopt, "Invalid resource name"},
        {"a taken name", "update_resource", R"({"resource_id":1,"changes":{"name":"SHOWN"}})",
         std::nullopt, "Resource name is already used"},
        {"an address of a stored file", "update_resource",
         R"({"resource_id":7,"changes":{"url":"https://x"}})", std::nullopt,
         "Only URL resources can change URL"},
        {"inclusion of an image", "update_resource",
         R"({"resource_id":1,"changes":{"included":false}})", std::nullopt,
         "Only JavaScript and CSS support included and order"},
        {"an SVG for a PNG", "update_resource", R"({"resource_id":1})", file_input("logo.svg", svg),
         "Incompatible replacement resource"},
        {"a script for an image", "update_resource", R"({"resource_id":1})",
         file_input("logo.js", "x"), "Incompatible replacement resource"},
        {"an order past the end", "update_resource", R"({"resource_id":7,"changes":{"order":2}})",
         std::nullopt, "Resource order is past the end"},
        {"removing an included script, used too", "remove_resource", R"({"resource_id":4})",
         std::nullopt,
         "remove_resource failed: resource 4 is included in the output page. Set included to false "
         "with update_resource, then call again."},
        {"removing a shown image", "remove_resource", R"({"resource_id":2})", std::nullopt,
         "remove_resource failed: resource 2 is still used by the project. Delete the elements "
         "that "
         "use it, then call again."},
        {"removing what another symbol shows", "remove_resource", R"({"resource_id":5})",
         std::nullopt,
         "remove_resource failed: resource 5 is still used by the project. Delete the elements "
         "that "
         "use it, then call again."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, which works because a refusal leaves the project as it was.
        // A row that got through would also disturb the rows after it.
        testing::expect_refusal(fixture.run(row.operation, row.args, row.file), row.message);
    }
    // The messages come in their order: used before being edited.
    testing::expect_refusal(
        fixture.run("remove_resource", R"({"resource_id":2})", std::nullopt, {2}),
        "remove_resource failed: resource 2 is still used by the project. Delete "
        "the elements that use it, then call again.");
    // Nothing uses symbol 8, so the check for use passes and the one for open editors is reached.
    testing::expect_refusal(
        fixture.run("remove_resource", R"({"resource_id":8})", std::nullopt, {8}),
        "remove_resource failed: symbol 8 is being edited. Call end_symbol_edit "
        "until it is closed, then call again.");
    // The same removal goes through once the symbol isn't being edited. It sets the flag on the
    // entry at index 7 and keeps the entry in the table, so its id stays taken.
    auto removed = fixture.run("remove_resource", R"({"resource_id":8})");
    testing::expect_changes_below(removed, {"/resources/7/deleted"});
}

TEST(ResourceOperations, UpdatesReplaceOrderAndIncludeInPlace) {
    OpsFixture fixture;
    // A replacement never takes the name of the file it replaces.
    auto replaced = fixture.run("update_resource", R"({"resource_id":1})",
                                file_input("logo.png", OpsFixture::png_bytes()));
    // `logo.png` is still taken by the resource being replaced, so the new file becomes
    // `logo_1.png`. The identity of the entry stays: its id, uuid, name and type aren't among the
    // changed paths.
    testing::expect_changes_below(replaced, {"/resources/0/fileName", "/resources/0/dataSize"});
    EXPECT_EQ(fixture.entry(replaced, 0).find("fileName")->as_string(), "logo_1.png");
    EXPECT_TRUE(fixture.project.renamed_files.contains("logo_1.png"));

    // The last of three live scripts goes first; the css, the deleted script
    // and the symbols stay where they are.
    auto third = fixture.run("add_resource", R"({"changes":{"url":"https://x/third.js"}})");
    testing::expect_changes_below(third, {"/resources"});
    auto ordered = fixture.run("update_resource", R"({"resource_id":10,"changes":{"order":0}})");
    // The live scripts are 4, 7 and 10, at indexes 3, 6 and 9. Moving 10 to position 0 makes their
    // order 10, 4, 7, and they are put back into the same three indexes, so the other entries
    // don't move.
    testing::expect_changes_below(ordered, {"/resources/3", "/resources/6", "/resources/9"});
    std::string order;
    for (const json::Value& entry : ordered.document_after.at_pointer("/resources")->as_array())
        order += text_of(*entry.find("id")) + " ";
    EXPECT_EQ(order, "1 2 3 10 5 6 4 8 9 7 ");
    EXPECT_TRUE(ordered.result->find("changed")->is_true());

    // The same values again change nothing.
    auto same = fixture.run("update_resource",
                            R"({"resource_id":5,"changes":{"included":false,"name":"Style"}})");
    // An empty list of paths requires the document to stay as it was, and the result says so with
    // `changed` set to false.
    testing::expect_changes_below(same, {});
    EXPECT_EQ(text_of(*same.result),
              compact(R"({"changed":false,"name":"Style","resource_id":5,"type":"css"})"));

    auto renamed =
        fixture.run("update_resource",
                    R"({"resource_id":4,"changes":{"name":" Lib:2 ","url":"https://b/c.js",
                                   "included":false}})");
    // Resource 4 is at index 6 since the reordering above. Its new name is trimmed and the colon
    // replaced, so ` Lib:2 ` is stored as `Lib_2`; a slash, in contrast, is refused by this
    // operation.
    testing::expect_changes_below(
        renamed, {"/resources/6/name", "/resources/6/fileName", "/resources/6/includeHeader"});
    EXPECT_EQ(fixture.entry(renamed, 6).find("name")->as_string(), "Lib_2");
}

TEST(ResourceOperations, PaneRenameAsksAboutTakenNames) {
    OpsFixture fixture;
    // Gives back both the answer the pane receives and the run, since a question to the user is a
    // success that must leave the manifest unchanged.
    auto answer = [&](std::int64_t id, std::string_view name) {
        json::Value result;
        auto run = testing::run_operation(fixture.project, [&]() {
            auto outcome =
                rename_resource(fixture.project, fixture.folder.manifest(), id, name, {});
            if (outcome)
                result = outcome->result;
            return outcome;
        });
        EXPECT_TRUE(run.result) << run.result.error().message;
        return std::make_pair(text_of(result), run);
    };
    struct Row {
        std::int64_t id;
        const char* name;
        const char* answer;
    };
    // A name with a slash gets the same question as a taken one, where `update_resource` refuses
    // both. The resource's current name and a blank one are answered with an empty object.
    // Resource 1 has to be called `Logo` still, so these rows come before the rename below.
    const Row rows[] = {
        {1, "a/b", R"({"duplicate":"a/b"})"},
        {1, "shown", R"({"duplicate":"shown"})"},
        {1, "Logo", "{}"},
        {1, "   ", "{}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto [text, run] = answer(row.id, row.name);
        EXPECT_EQ(text, compact(row.answer));
        testing::expect_changes_below(run, {});
    }
    // Other unusable characters don't lead to a question: the question mark is replaced and the
    // rename goes ahead.
    auto [text, run] = answer(1, "Brand?");
    EXPECT_EQ(text, compact(R"({"changed":true,"name":"Brand_","resource_id":1,"type":"image"})"));
    testing::expect_changes_below(run, {"/resources/0/name"});

    // Unicode case counts here, not in update_resource.
    auto unicode =
        fixture.run("update_resource", R"({"resource_id":2,"changes":{"name":"\u00c4"}})");
    // The escape stands in a raw string, so the JSON parser and not the compiler turns it into
    // `Ä`, the name resource 2 now has.
    testing::expect_changes_below(unicode, {"/resources/1/name"});
    // `ä` differs from the stored `Ä` just in case, which is enough for the pane to ask.
    auto [asked, untouched] = answer(1, "\xC3\xA4");
    EXPECT_EQ(asked, compact("{\"duplicate\":\"\u00e4\"}"));
}

// An added file is saved with the project, loose and as a package, and
// reopens with its bytes; a large one is copied from its private file.
TEST(ResourceOperations, AddedFilesSurviveASaveAndReopen) {
    OpsFixture fixture;
    // The fixture writes the logo and the two symbols. These are the remaining stored files the
    // manifest names, the deleted script's included; the address of resource 4 needs none.
    for (const char* name : {"shown.png", "lato.woff", "a.css", "app.js", "old.js"})
        testing::write_bytes(fixture.folder.resource(name), name);
    testing::make_image(fixture.folder.root() / "photo.png", 31, 17);
    auto photo = apply_resource_operation(
        fixture.project, fixture.folder.manifest(), "add_resource", parse("{}"),
        file_input("photo.png", testing::read_bytes(fixture.folder.root() / "photo.png")), {});
    // The check can fail in two ways, with an error or with a success that changed nothing, and
    // the error's message is read just in the first case.
    ASSERT_TRUE(photo && photo->changed) << (photo ? "unchanged" : photo.error().message);
    // The second addition has to start from a project that already holds the first, so each is
    // committed before going on.
    commit_undoable(fixture.project, *photo, undo_record({}, "Import Resource"));
    // Seven bytes over the cap for contents held in memory, so the bytes have to be put in a file;
    // the next line makes sure that this happened.
    auto large = keep_file_bytes(std::string(memory_file_cap + 7, 'z'), "big.bin");
    ASSERT_TRUE(large && large->file());
    auto big = apply_resource_operation(fixture.project, fixture.folder.manifest(), "add_resource",
                                        parse("{}"), ResourceFileInput{"big.bin", *large}, {});
    ASSERT_TRUE(big && big->changed) << (big ? "unchanged" : big.error().message);
    commit_undoable(fixture.project, *big, undo_record({}, "Import Resource"));
    // The project refers to the same stored bytes as the input, so adding a large file doesn't
    // duplicate it.
    EXPECT_TRUE(fixture.project.renamed_files.at("big.bin").shares_with(*large));

    // Saving to a separate folder means that what is found there was put there by the save and
    // isn't the source file itself.
    testing::ProjectFolder saved;
    auto written = write_loose_project(fixture.project, fixture.folder.manifest(),
                                       saved.root() / "Copy.kesmo");
    ASSERT_TRUE(written) << written.error().message;
    testing::command_output("cmp " + testing::quoted(fixture.folder.root() / "photo.png") + " " +
                            testing::quoted(saved.root() / "Copy_res/photo.png"));
    // The size is compared for the large file; the image above is compared byte by byte.
    EXPECT_EQ(std::filesystem::file_size(saved.root() / "Copy_res/big.bin"), memory_file_cap + 7);

    const auto package = saved.root() / "Copy.kesmopack";
    auto packed =
        save_package(fixture.project, fixture.folder.manifest(), package, Replace::Refuse);
    ASSERT_TRUE(packed) << packed.error().message;
    // The loose project and the package are reopened in the same way, so one loop covers both.
    for (const auto& path : {saved.root() / "Copy.kesmo", package}) {
        SCOPED_TRACE(path.filename().string());
        auto reopened = open_project_file(path, nullptr);
        ASSERT_TRUE(reopened) << reopened.error().message;
        // The source is opened on the saved copy, so the image has to come from there and not from
        // the fixture's folder or its unsaved files.
        auto source = open_resource_source(path);
        ASSERT_TRUE(source);
        auto bytes = read_project_file(*reopened, *source, "photo.png");
        ASSERT_TRUE(bytes) << bytes.error().message;
        // The bytes are written out again so that `cmp` can compare two files. Each round
        // overwrites the previous one's copy.
        testing::write_bytes(saved.root() / "reread.png", *bytes);
        testing::command_output("cmp " + testing::quoted(fixture.folder.root() / "photo.png") +
                                " " + testing::quoted(saved.root() / "reread.png"));
    }
}

} // namespace
} // namespace kesmo::project

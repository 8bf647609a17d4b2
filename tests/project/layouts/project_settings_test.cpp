// Project settings and output settings through the layout router and the
// edit driver.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/document_output.hpp>

#include "../layout_operation_run.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::expect_changes_below;
using testing::expect_refusal;
using testing::parse;
using testing::run_layout_operation;
using testing::run_rows;
using testing::text_of;

// The members are pasted between two commas, so they must not be empty: the document would no
// longer parse.
std::string manifest(std::string_view members) {
    return R"({"document":{"docVersion":4,)" + std::string(members) +
           R"(,"scenes":[{"id":1,"name":"S","children":[]}]}})";
}

// Opens a new project for each call and runs one operation on it, so rows cannot influence each
// other.
testing::LayoutRun run_on(std::string_view members, const char* operation, const char* arguments) {
    auto parsed = parse_manifest(manifest(members));
    EXPECT_TRUE(parsed) << parsed.error().message;
    Project project = parsed ? std::move(*parsed) : Project{};
    return run_layout_operation(project, operation, parse(arguments));
}

// There is no responsive mode and no breakpoint list here, so a new width changes nothing besides
// the width.
constexpr const char* plain = R"("width":800,"height":600,"layoutBreakpoints":{"nextId":1})";
// Breakpoint 1 is the right one for a width of 700, below the marker at 768. The record starts out
// consistent, and a change of hCurrentId can only come from the request.
constexpr const char* responsive_768 =
    R"("width":700,"height":600,"layoutBreakpoints":{"responsiveMode":true,"hCurrentId":1,
      "vCurrentId":0,"nextId":3,"h":[[1,0],[2,768]]})";
// The same record with its last marker at 10000, the largest width a project accepts.
constexpr const char* responsive_10000 =
    R"("width":700,"height":600,"layoutBreakpoints":{"responsiveMode":true,"hCurrentId":1,
      "vCurrentId":0,"nextId":3,"h":[[1,0],[2,10000]]})";

struct Refusal {
    const char* name;
    const char* members;
    const char* operation;
    const char* arguments;
    const char* message;
};

// A row for a request that succeeds. The order of changed matters, because stored is compared with
// the first path only; stored may be null only when changed is empty.
struct Change {
    const char* name;
    const char* members;
    const char* operation;
    const char* arguments;
    std::vector<std::string> changed; // below these members only
    const char* stored;               // the document member of the first changed, as stored
};

void check_row(const Refusal& row) {
    expect_refusal(run_on(row.members, row.operation, row.arguments), row.message);
}

// Checks first that nothing outside the listed paths changed, then that the first of them holds
// the expected text.
void check_row(const Change& row) {
    auto run = run_on(row.members, row.operation, row.arguments);
    expect_changes_below(run, row.changed);
    // A row without changes has no path to look up and a null stored, so the comparison must be
    // skipped.
    if (!row.changed.empty()) {
        const json::Value* stored = run.document_after.at_pointer(row.changed.front());
        ASSERT_TRUE(stored);
        EXPECT_EQ(text_of(*stored), compact(row.stored));
    }
}

TEST(UpdateProject, RefusesBadSettingsAndKeepsNothingOfTheRequest) {
    // Sizes are whole numbers from 1 to 10000. Setting names are those of the request, so the
    // document's own autofit is unknown while auto_fit works. In the last row the valid title
    // comes before the bad width and still must not be stored: the request is applied as a whole
    // or not at all.
    run_rows(std::vector<Refusal>{
        {"no changes", plain, "update_project", R"({})", "Missing project changes"},
        {"a zero width", plain, "update_project", R"({"changes":{"width":0}})",
         "Invalid project dimension"},
        {"a fractional width", plain, "update_project", R"({"changes":{"width":12.5}})",
         "Invalid project dimension"},
        {"a height above 10000", plain, "update_project", R"({"changes":{"height":10001}})",
         "Invalid project dimension"},
        {"another alignment", plain, "update_project", R"({"changes":{"alignment":"middle"}})",
         "Invalid alignment"},
        {"the document's own key", plain, "update_project", R"({"changes":{"autofit":true}})",
         "Unknown project setting"},
        {"a good setting before a bad one", plain, "update_project",
         R"({"changes":{"title":"New","width":0}})", "Invalid project dimension"},
    });
}

TEST(UpdateProject, StoresSettingsUnderTheirDocumentMembers) {
    // A title is stored without a type check, and a responsive_mode that is no boolean is ignored
    // without an error. An empty changes object is valid, unlike a missing one, and still brings a
    // stale current breakpoint in line: width 1024 lies past 768, so 1 becomes 2. Leaving
    // responsive mode sets the width to 868, 100 past the last marker at 768; after a marker at
    // 10000 the limit of 10000 applies. A width in the same request takes precedence over this
    // computed one.
    run_rows(std::vector<Change>{
        {"the largest width",
         plain,
         "update_project",
         R"({"changes":{"width":10000}})",
         {"/width"},
         "10000"},
        {"alignment as its bits",
         plain,
         "update_project",
         R"({"changes":{"alignment":"center"}})",
         {"/align"},
         "132"},
        {"fitting",
         plain,
         "update_project",
         R"({"changes":{"auto_fit":true}})",
         {"/autofit"},
         "true"},
        {"the stored spelling of system fonts",
         plain,
         "update_project",
         R"({"changes":{"embed_system_fonts":true}})",
         {"/embedSytemFont"},
         "true"},
        {"a title as given",
         plain,
         "update_project",
         R"({"changes":{"title":5}})",
         {"/title"},
         "5"},
        {"a responsive mode that is no boolean",
         plain,
         "update_project",
         R"({"changes":{"responsive_mode":"yes"}})",
         {},
         nullptr},
        {"the selected breakpoint follows the width",
         responsive_768,
         "update_project",
         R"({"changes":{"width":1024}})",
         {"/layoutBreakpoints/hCurrentId", "/width"},
         "2"},
        {"also for no changes at all",
         R"("width":1024,"layoutBreakpoints":{"responsiveMode":true,
            "hCurrentId":1,"vCurrentId":0,"h":[[1,0],[2,768]]})",
         "update_project",
         R"({"changes":{}})",
         {"/layoutBreakpoints/hCurrentId"},
         "2"},
        {"leaving responsive mode widens the container",
         responsive_768,
         "update_project",
         R"({"changes":{"responsive_mode":false}})",
         {"/width", "/layoutBreakpoints/responsiveMode"},
         "868"},
        {"leaving after a breakpoint at 10000 stops at 10000",
         responsive_10000,
         "update_project",
         R"({"changes":{"responsive_mode":false}})",
         {"/width", "/layoutBreakpoints/responsiveMode"},
         "10000"},
        {"a width given with the switch wins",
         responsive_768,
         "update_project",
         R"({"changes":{"responsive_mode":false,"width":640}})",
         {"/width", "/layoutBreakpoints/responsiveMode"},
         "640"},
    });
}

TEST(UpdateProject, GivesTheLayoutView) {
    // The view already shows breakpoint 2, so it is built after the current layout has followed
    // the new width. Its members carry the names of the request, not those of the document.
    auto run = run_on(responsive_768, "update_project", R"({"changes":{"width":1024}})");
    ASSERT_TRUE(run.result);
    EXPECT_EQ(text_of(*run.result),
              compact(R"({"current":{"horizontal_id":2,"vertical_id":0},"height":600,
                  "responsive_mode":true,"width":1024})"));
}

// The width of the viewport is stored as -3, the value for an unset one and also the lowest
// accepted; the other output settings are absent.
constexpr const char* output = R"("width":800,"containerID":"stage","viewportWMeta":-3)";

TEST(UpdateDocumentOutput, RefusesBadSettings) {
    // A changes member that is a list counts as missing. The viewport values -4 and 10001 lie just
    // outside the accepted range. The doubled backslash is a JSON escape, so the folder itself
    // holds a single one. The custom_loader setting appears in the result but cannot be set.
    // Unlike the project title, a page template has to be text.
    run_rows(std::vector<Refusal>{
        {"no changes", output, "update_document_output", R"({"changes":[]})",
         "Missing output changes"},
        {"a viewport below -3", output, "update_document_output",
         R"({"changes":{"viewport_width":-4}})", "Invalid viewport value"},
        {"a viewport above 10000", output, "update_document_output",
         R"({"changes":{"viewport_height":10001}})", "Invalid viewport value"},
        {"a fractional viewport", output, "update_document_output",
         R"({"changes":{"viewport_width":320.5}})", "Invalid viewport value"},
        {"an id that starts with a digit", output, "update_document_output",
         R"({"changes":{"container_id":"1stage"}})", "Invalid container ID"},
        {"an id with a space", output, "update_document_output",
         R"({"changes":{"container_id":"stage id"}})", "Invalid container ID"},
        {"a folder above the project", output, "update_document_output",
         R"({"changes":{"resource_folder":"../res"}})", "Invalid relative resource folder"},
        {"a folder with a backslash", output, "update_document_output",
         R"({"changes":{"preloader_resource_folder":"a\\b"}})", "Invalid relative resource folder"},
        {"the loader kind is read only", output, "update_document_output",
         R"({"changes":{"custom_loader":true}})", "Unknown output setting"},
        {"a page template that is no text", output, "update_document_output",
         R"({"changes":{"html_output":12}})", "Expected text"},
    });
}

TEST(UpdateDocumentOutput, StoresSettingsInTheirStoredForm) {
    // The first row brings its own members because output already stores -3 and would show no
    // change. Folders lose empty and dot segments, so "./media//img/" becomes "media/img", while
    // "..x" is an ordinary name that merely starts with dots. In the last row cssDoc is listed
    // first, so the stored text is that of the style sheet.
    run_rows(std::vector<Change>{
        {"the unset viewport",
         R"("width":800,"viewportWMeta":320)",
         "update_document_output",
         R"({"changes":{"viewport_width":-3}})",
         {"/viewportWMeta"},
         "-3"},
        {"an id with dashes and underscores",
         output,
         "update_document_output",
         R"({"changes":{"container_id":"stage-1_a"}})",
         {"/containerID"},
         R"("stage-1_a")"},
        {"a folder in its normal form",
         output,
         "update_document_output",
         R"({"changes":{"resource_folder":"./media//img/"}})",
         {"/resFolderHtml5Output"},
         R"("media/img")"},
        {"dots inside a name",
         output,
         "update_document_output",
         R"({"changes":{"resource_folder":"res/..x"}})",
         {"/resFolderHtml5Output"},
         R"("res/..x")"},
        {"the templates as given",
         output,
         "update_document_output",
         R"({"changes":{"css_output":"p{}","html_output":"<p>"}})",
         {"/cssDoc", "/htmlOutput"},
         R"("p{}")"},
    });
}

TEST(UpdateDocumentOutput, DrawsAContainerIdForAnEmptyOne) {
    // An empty id is not refused like other malformed ones but replaced by a generated one.
    auto run = run_on(output, "update_document_output", R"({"changes":{"container_id":""}})");
    expect_changes_below(run, {"/containerID"});
    const json::Value* id = run.document_after.find("containerID");
    ASSERT_TRUE(id && id->is_string());
    // The id differs from run to run, so only its form can be checked: eight letters, the first
    // from a to z or A to P. Such an id also meets the rule that it must not start with a digit.
    EXPECT_TRUE(std::regex_match(id->as_string(), std::regex("^[a-zA-P][a-zA-Z]{7}$")))
        << id->as_string();
    ASSERT_TRUE(run.result);
    // The result must report the same id that was stored, so the expected text is built from the
    // document. Settings the document lacks are shown as null, except custom_loader, which is
    // false.
    EXPECT_EQ(text_of(*run.result),
              compact(R"({"container_id":")" + id->as_string() + R"(","css_output":null,
                  "custom_loader":false,"html_output":null,"preloader_resource_folder":null,
                  "resource_folder":null,"viewport_height":null,"viewport_width":-3})"));
}

TEST(DescribeOutputSettings, ShowsACustomLoaderForLoaderType1Only) {
    // The number 1.0 does not count as loader type 1: the member has to be stored as an integer.
    // The first entry spells out std::pair because the element type of the list cannot be deduced
    // from bare braces.
    for (auto [document, custom] : {std::pair{R"({"loaderType":1})", true},
                                    {R"({"loaderType":2})", false},
                                    {R"({"loaderType":1.0})", false},
                                    {R"({})", false}})
        EXPECT_EQ(describe_output_settings(parse(document)).find("custom_loader")->as_bool(),
                  custom)
            << document;
}

TEST(RelativeResourceFolder, DropsEmptyAndDotSegmentsAndRefusesTheRest) {
    // A leading slash is dropped like any other empty segment. A path that has nothing left gives
    // the empty folder, which is a valid result and not a refusal. Letters outside ASCII are kept
    // as they are.
    const std::pair<const char*, const char*> stored[] = {
        {"a//b/./c/", "a/b/c"}, {"/res", "res"}, {"", ""}, {"/", ""}, {".", ""}, {"été", "été"}};
    for (auto [text, folder] : stored)
        EXPECT_EQ(relative_resource_folder(text), folder) << text;
    // A segment made of dots alone is refused from two dots on, so "..." fails although "..x"
    // passes. The last three hold control characters: a tab, DEL, and U+0085 in its two UTF-8
    // bytes, which a check of single ASCII bytes would miss.
    for (const char* refused : {"..", "a/.../b", "a:b", "a*", "a?", "50%", "a\"b", "<a>", "a|b",
                                "a\tb", "a\x7f", "a\xc2\x85"})
        EXPECT_FALSE(relative_resource_folder(refused)) << refused;
}

} // namespace
} // namespace kesmo::project

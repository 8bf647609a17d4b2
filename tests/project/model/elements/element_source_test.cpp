/*
 * Checks how an element record is pointed at a resource and which refusals come back. Most tests
 * go through update, which parses an element and a change, hands both to update_element_source
 * with a FakeList as the source of descriptions, and gives back the changed element or the error.
 * FakeList answers from the resources table and notes what it was asked, so one test can compare
 * the questions instead of the results. The last test uses the overload that finds its resources
 * in a parsed project. Results are compared as JSON text in which members stand in name order.
 */
#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/elements/element_source.hpp>

#include "../../test_json.hpp"

namespace kesmo::project {
namespace {

using testing::compact;
using testing::parse;
using testing::text_of;

// Descriptions as the resources of a project would give them.
constexpr std::string_view resources = R"([
    {"resource_id":1,"type":"image","file_name":"logo.SVG"},
    {"resource_id":2,"type":"image","file_name":"photo.png"},
    {"resource_id":3,"type":"image","file_name":"other.png"},
    {"resource_id":4,"type":"audio","file_name":"a.mp3","duration_ms":1500},
    {"resource_id":5,"type":"audio","file_name":"b.mp3"},
    {"resource_id":6,"type":"html_package","entry_points":["index.html","about.html"]},
    {"resource_id":7,"type":"html_package","entry_points":["start.html"]},
    {"resource_id":8,"type":"html","file_name":"page.html"},
    {"resource_id":9,"type":"symbol","file_name":"s.kesmosym"}])";

// A list that answers every kind with the descriptions of the given ids and
// records what it was asked.
struct FakeList {
    // Borrowed from the caller, whose vector must outlive the list. Going through a pointer also
    // lets the const call operator append to it.
    std::vector<std::pair<std::string, std::optional<std::int64_t>>>* asked;
    // The kind is recorded but does not filter the answer, so a video element can be given the
    // audio description 5 here. Without an id the whole table comes back; an id that no
    // description has yields an empty array, not an error.
    Result<json::Value> operator()(std::string_view kind, std::optional<std::int64_t> id) const {
        asked->emplace_back(kind, id);
        json::Array found;
        // Kept in a named value because the loop below walks an array inside it; the array of a
        // temporary could be gone before the first step.
        const json::Value all = parse(resources);
        for (const json::Value& description : all.as_array())
            if (!id || description.find("resource_id")->as_integer() == id)
                found.push_back(description);
        return json::Value(std::move(found));
    }
};

struct Update {
    std::string_view element, change;
};

// On success the result is the element after the update, otherwise the error. If left is given, it
// receives what remains of the change as JSON text, in both cases.
Result<json::Value> update(const Update& u, std::string_view* left = nullptr) {
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> asked;
    json::Value element = parse(u.element);
    json::Value change = parse(u.change);
    // Both values are modified in place: the element takes the new members and the change loses
    // the ones that were handled.
    auto updated = update_element_source(element, change, FakeList{&asked});
    // Static because left is only a view and has to stay valid after this function returns. The
    // next call overwrites the text, so a caller must read its view before calling update again.
    static std::string rest;
    // Taken before the error check below, which returns early; placed after it, a refused change
    // would not report its rest.
    rest = text_of(change);
    if (left != nullptr)
        *left = rest;
    KESMO_TRY(std::move(updated));
    return element;
}

// What survives depends on whether the resource really changes. Going from audio 5 to 4 takes the
// duration 1500 and drops speechSource, while 4 to 4 keeps the old duration 10 and the speech.
// Likewise package 6 to 6 keeps about.html, and 6 to 7 starts at start.html.
TEST(ElementSource, PointsElementsAtResourcesOfTheirKind) {
    struct Case {
        std::string_view name, element, change, expected;
    };
    // Resource 1 is named logo.SVG in capitals and still counts as an SVG, so its element may take
    // inline_svg, stored as 2. Moving from it to photo.png resets the 2 to 0, whereas an image
    // type of 1 survives the move from one PNG to another.
    const Case cases[] = {
        {"svg to png falls back to a background image",
         R"({"type":0,"resourceId":1,"imageType":2})", R"({"resource_id":2})",
         R"({"imageType":0,"resourceId":2,"type":0})"},
        {"png to png keeps the image type", R"({"type":0,"resourceId":2,"imageType":1})",
         R"({"resource_id":3})", R"({"imageType":1,"resourceId":3,"type":0})"},
        {"image type alone on the element's own resource",
         R"({"type":0,"resourceId":1,"imageType":0})", R"({"image_type":"inline_svg"})",
         R"({"imageType":2,"resourceId":1,"type":0})"},
        {"another audio takes its duration and drops the speech",
         R"({"type":1,"resourceId":5,"duration":10,"speechSource":{"text":"hi"}})",
         R"({"resource_id":4})", R"({"duration":1500,"resourceId":4,"type":1})"},
        {"an audio without a known duration", R"({"type":2,"resourceId":4,"duration":10})",
         R"({"resource_id":5})", R"({"duration":null,"resourceId":5,"type":2})"},
        {"the same audio again keeps everything",
         R"({"type":1,"resourceId":4,"duration":10,"speechSource":{"text":"hi"}})",
         R"({"resource_id":4})",
         R"({"duration":10,"resourceId":4,"speechSource":{"text":"hi"},"type":1})"},
        {"an entry point of the shown package",
         R"({"type":3,"resourceId":6,"HTMLWidgetType":1,"HTMLSelected":"index.html"})",
         R"({"entry_point":"about.html"})",
         R"({"HTMLSelected":"about.html","HTMLWidgetType":1,"resourceId":6,"srcdoc":"",
             "type":3,"useresource":true})"},
        {"the same package keeps its entry",
         R"({"type":3,"resourceId":6,"HTMLWidgetType":1,"HTMLSelected":"about.html",
             "url":"x"})",
         R"({"resource_id":6})",
         R"({"HTMLSelected":"about.html","HTMLWidgetType":1,"resourceId":6,"srcdoc":"",
             "type":3,"useresource":true})"},
        {"another package starts at its first entry",
         R"({"type":3,"resourceId":6,"HTMLWidgetType":1,"HTMLSelected":"about.html"})",
         R"({"resource_id":7})",
         R"({"HTMLSelected":"start.html","HTMLWidgetType":1,"resourceId":7,"srcdoc":"",
             "type":3,"useresource":true})"},
        {"a page instead of an address", R"({"type":3,"url":"https://a/","srcdoc":""})",
         R"({"resource_id":8})",
         R"({"HTMLSelected":"","HTMLWidgetType":1,"resourceId":8,"srcdoc":"","type":3,
             "useresource":true})"},
        {"a symbol takes the id alone", R"({"type":7,"resourceId":-1,"autoplay":true})",
         R"({"resource_id":9})", R"({"autoplay":true,"resourceId":9,"type":7})"},
        {"a change without resource members", R"({"type":4})", R"({"text":"a"})", R"({"type":4})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto updated = update({c.element, c.change});
        // A refused update has no element to dereference, so the test stops here. That also skips
        // the cases that follow.
        ASSERT_TRUE(updated) << updated.error().message;
        EXPECT_EQ(text_of(*updated), compact(c.expected));
    }
}

// The messages also fix the order of the checks: the video case names resource 999, which is not
// in the table, yet the complaint is about image_type. Members that do not suit the element type
// are refused before any resource is looked up.
TEST(ElementSource, RefusesAndLeavesTheElementAsItWas) {
    struct Case {
        std::string_view name, element, change, message;
    };
    // Without a resource_id in the change, the element's own resourceId counts: 77 is looked up
    // and not found, while an element without one gets the missing ID message. An id has to be a
    // JSON integer, so a string or 3.5 is treated as missing.
    const Case cases[] = {
        {"a resource on a text", R"({"type":4})", R"({"resource_id":1})",
         "This element does not take a resource"},
        {"no type", R"({"resourceId":1})", R"({"resource_id":1})",
         "This element does not take a resource"},
        {"image type on a video before the resource", R"({"type":2})",
         R"({"resource_id":999,"image_type":"img"})", "This element does not take image_type"},
        {"entry point on an image", R"({"type":0,"resourceId":1})", R"({"entry_point":"a.html"})",
         "This element does not take entry_point"},
        {"a resource and an address", R"({"type":3})", R"({"resource_id":8,"url":"https://a/"})",
         "Choose one HTML widget source"},
        {"an id as text", R"({"type":0})", R"({"resource_id":"3"})", "Missing resource ID"},
        {"an id with a fraction", R"({"type":0})", R"({"resource_id":3.5})", "Missing resource ID"},
        {"no id at all", R"({"type":0})", R"({"image_type":"img"})", "Missing resource ID"},
        {"an id that is not listed", R"({"type":0,"resourceId":77})", R"({"image_type":"img"})",
         "Missing or incompatible resource"},
        {"an unknown image type", R"({"type":0,"resourceId":2})", R"({"image_type":1})",
         "Expected one of background, img, inline_svg"},
        {"inline svg of a png", R"({"type":0,"resourceId":2})", R"({"image_type":"inline_svg"})",
         "Inline SVG requires an SVG image"},
        {"an entry the package lacks",
         R"({"type":3,"resourceId":7,"HTMLWidgetType":1,"HTMLSelected":"index.html"})",
         R"({"resource_id":7})", "Unknown HTML entry point"},
        {"an entry of a page", R"({"type":3})", R"({"resource_id":8,"entry_point":"a.html"})",
         "This resource does not have an HTML entry point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string_view left;
        json::Value element = parse(c.element);
        auto updated = update({c.element, c.change}, &left);
        ASSERT_FALSE(updated);
        EXPECT_EQ(updated.error().message, c.message);
        // The three members are gone from the change, whatever happened.
        const json::Value rest = parse(left);
        // The find call gives a null pointer for an absent member. Handled members must not linger
        // after a refusal either.
        for (std::string_view member : {"resource_id", "image_type", "entry_point"})
            EXPECT_EQ(rest.find(member), nullptr) << member;
    }
}

// Image elements ask without an id and pick from the whole list; the other kinds ask for the
// single id 5.
TEST(ElementSource, AsksForTheWholeImageListAndOneResourceOfOtherKinds) {
    // Shared by the five calls below, so the order of the entries is the order of the element
    // types in the loop.
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> asked;
    for (std::string_view element :
         {R"({"type":0})", R"({"type":1})", R"({"type":2})", R"({"type":3})", R"({"type":7})"}) {
        json::Value record = parse(element);
        // Parsed anew for each element, because an update takes resource_id out of the change and
        // a reused one would ask for nothing.
        json::Value change = parse(R"({"resource_id":5})");
        (void)update_element_source(record, change, FakeList{&asked});
    }
    // One entry per element type 0, 1, 2, 3 and 7, in that order. Comparing the whole vector also
    // catches a second question for the same element.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> expected = {
        {"image", std::nullopt}, {"audio", 5}, {"video", 5}, {"html_widget", 5}, {"symbol", 5}};
    EXPECT_EQ(asked, expected);
}

// The second argument is a pointer to the wanted entry, and null means that none was named. A
// package then gives its first entry, a.html, and otherwise accepts only an entry it lists. A
// plain page has no entries, so naming b.html for it is an error.
TEST(HtmlEntryPoints, ComeFromPackagesOnly) {
    const json::Value package =
        parse(R"({"type":"html_package","entry_points":["a.html","b.html"]})");
    const json::Value empty = parse(R"({"type":"html_package","entry_points":[]})");
    const json::Value page = parse(R"({"type":"html"})");
    const json::Value b = json::Value("b.html"), c = json::Value("c.html"), none = json::Value("");
    EXPECT_EQ(text_of(*html_entry_point(package, nullptr)), R"("a.html")");
    EXPECT_EQ(text_of(*html_entry_point(package, &b)), R"("b.html")");
    EXPECT_EQ(html_entry_point(package, &c).error().message, "Unknown HTML entry point");
    EXPECT_EQ(html_entry_point(empty, nullptr).error().message, "The package has no HTML entries");
    EXPECT_EQ(text_of(*html_entry_point(page, nullptr)), R"("")");
    EXPECT_EQ(text_of(*html_entry_point(page, &none)), R"("")");
    EXPECT_EQ(html_entry_point(page, &b).error().message,
              "This resource does not have an HTML entry point");
}

TEST(ElementSource, ListsTheResourcesOfTheProjectsCurrentManifest) {
    // Resource 4 is an audio and 5 an image, so each element below can match only one of them.
    auto project = parse_manifest(R"({"document":{"docVersion":4,"scenes":[],"resources":[
        {"id":4,"type":1,"name":"Song","fileNames":["a.mp3"]},
        {"id":5,"type":0,"name":"Pic","fileName":"p.png"}]}})");
    ASSERT_TRUE(project) << project.error().message;
    json::Value element = parse(R"({"type":1,"resourceId":-1,"duration":0})");
    // The volume is no resource member and has to stay in the change, where a later property write
    // can pick it up.
    json::Value change = parse(R"({"resource_id":4,"volume":0.5})");
    ASSERT_TRUE(update_element_source(*project, "/nowhere/p.kesmo", element, change));
    EXPECT_EQ(text_of(element), R"({"duration":0,"resourceId":4,"type":1})");
    EXPECT_EQ(text_of(change), R"({"volume":0.5})");

    // Resource 4 exists but is an audio. Unlike FakeList, the project's list respects the kind, so
    // the image element does not find it.
    json::Value image = parse(R"({"type":0,"resourceId":-1})");
    json::Value wrong_kind = parse(R"({"resource_id":4})");
    auto refused = update_element_source(*project, "/nowhere/p.kesmo", image, wrong_kind);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Missing or incompatible resource");
}

} // namespace
} // namespace kesmo::project

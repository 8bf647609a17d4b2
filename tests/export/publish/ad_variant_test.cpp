// The ad variant: the head snippet, where it goes, and the ad checks of the
// document and its player document.

#include <gtest/gtest.h>

#include <kesmo/export/ad/ad_variant.hpp>

namespace kesmo::html_export {
namespace {

// Uses EXPECT because ASSERT can't be used in a function that returns a value. Broken JSON is
// reported, and the test goes on with a default-constructed value instead of dereferencing an
// error.
json::Value parsed(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << value.error().message;
    return value ? std::move(*value) : json::Value();
}

// The default address keeps the click-tag checks quiet in tests that are about something else.
HtmlSettings for_target(HtmlTarget target, std::string url = "https://x.example") {
    HtmlSettings settings;
    settings.target = target;
    settings.click_url = std::move(url);
    return settings;
}

TEST(AdHead, SnippetsAndWhereTheyGo) {
    // Google Ads gets the size alone; the other two ad targets below also get a clickTag script.
    EXPECT_EQ(ad_head_snippet(for_target(HtmlTarget::google_ads), 300, 250),
              R"(<meta name="ad.size" content="width=300,height=250">)");
    EXPECT_EQ(
        ad_head_snippet(for_target(HtmlTarget::google_ad_manager, " https://a.example/?q=<b> "), 1,
                        2),
        "<meta name=\"ad.size\" content=\"width=1,height=2\">\n"
        R"(<script type="text/javascript">var clickTag = "https://a.example/?q=\u003cb>";</script>)");
    EXPECT_EQ(ad_head_snippet(for_target(HtmlTarget::campaign_manager_360, ""), 1, 2),
              "<meta name=\"ad.size\" content=\"width=1,height=2\">\n"
              R"(<script type="text/javascript">var clickTag = "";</script>)");

    struct Row {
        const char* page;
        const char* result;
    };
    // The snippet goes after the opening head tag, else after html, else after the doctype, else
    // at the very top. Tags match in any case and with attributes or line breaks inside. The name
    // must match whole, so <header> is no head, and a tag that is never closed does not count.
    const Row rows[] = {
        {"<!DOCTYPE html><HTML><Head lang=x><title>",
         "<!DOCTYPE html><HTML><Head lang=x>\nS<title>"},
        {"<header><html\n>x", "<header><html\n>\nSx"},
        {"<!doctype html>x", "<!doctype html>\nSx"},
        {"<header>x", "S\n<header>x"},
        {"<head", "S\n<head"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(insert_into_head(row.page, "S"), row.result) << row.page;
}

// Findings by rule name only, for the checks where the values are not the point.
std::vector<CheckRule> rules_of(const std::vector<CheckFinding>& checks) {
    std::vector<CheckRule> rules;
    for (const CheckFinding& finding : checks)
        rules.push_back(finding.rule);
    return rules;
}

TEST(AdChecks, AddressesOnceAndTheFontHostInAnyCase) {
    // The first two resources are external. The third has another resourceType and the fourth is
    // deleted, so neither may show up in the findings.
    const json::Value document = parsed(R"({"resources": [
        {"type": 5, "includeHeader": true, "resourceType": 1, "fileName": "https://cdn.example/a.js"},
        {"type": 6, "includeHeader": true, "resourceType": 3, "fileName": "HTTPS://FONTS.GOOGLEAPIS.COM/css?x"},
        {"type": 5, "includeHeader": true, "resourceType": 0, "fileName": "local.js"},
        {"type": 5, "includeHeader": true, "resourceType": 1, "deleted": true, "fileName": "https://gone.example/"}]})");
    // The first address is the script above with spaces around it, so it must be trimmed and
    // reported once. The second is left out because of its useresource flag.
    const json::Value player = parsed(R"({"scenes": [{"elems": [
        {"k": 3, "url": " https://cdn.example/a.js "}, {"k": 3, "url": "https://w.example", "useresource": true}]}]})");
    const std::string page =
        R"(<link href="https://fonts.googleapis.com/css?family=A&amp;B" rel="stylesheet">)";
    std::vector<CheckFinding> ads;
    prepare_ad_export(document, player, page, for_target(HtmlTarget::google_ads), ads);
    // Google Ads accepts the font host, in the page's link and in the upper-case resource, so one
    // address is left. Here it is an error, not a warning.
    EXPECT_EQ(ads, (std::vector<CheckFinding>{{CheckRule::external_url,
                                               false,
                                               std::nullopt,
                                               std::nullopt,
                                               {"https://cdn.example/a.js"}}}));
    std::vector<CheckFinding> campaign;
    prepare_ad_export(document, player, page, for_target(HtmlTarget::campaign_manager_360, " "),
                      campaign);
    auto settings = for_target(HtmlTarget::campaign_manager_360, " ");
    // The address is blank and nothing in the document uses the click tag, so switching off the
    // whole-banner click adds a third finding to the two that campaign gets.
    settings.click_whole_banner = false;
    std::vector<CheckFinding> unused;
    prepare_ad_export(document, player, page, settings, unused);
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(rules_of(unused),
              (std::vector<CheckRule>{CheckRule::external_url, CheckRule::click_tag,
                                      CheckRule::click_tag_unused}));
    EXPECT_TRUE(unused[0].warning);
    EXPECT_FALSE(unused[1].warning);
    // For this target the font host is reported as well. The page's address comes first with its
    // &amp; decoded, and addresses keep the case they were written in.
    EXPECT_EQ(unused[0].items,
              (std::vector<std::string>{"https://fonts.googleapis.com/css?family=A&B",
                                        "https://cdn.example/a.js",
                                        "HTTPS://FONTS.GOOGLEAPIS.COM/css?x"}));
    EXPECT_EQ(rules_of(campaign),
              (std::vector<CheckRule>{CheckRule::external_url, CheckRule::click_tag}));
    std::vector<CheckFinding> web;
    // The same input gives nothing for the web target, so these checks belong to the ad targets.
    prepare_ad_export(document, player, page, for_target(HtmlTarget::web), web);
    EXPECT_TRUE(web.empty());
}

TEST(AdChecks, ExitsClickTagsDurationCyclesAndLayouts) {
    struct Row {
        const char* name;
        HtmlTarget target;
        const char* document;
        const char* player;
        std::vector<CheckFinding> findings;
    };
    // One runs 9000 ms, its transition adds 1000 and Two adds 10000: 20000 against a limit of
    // 15000. Two does not advance by itself, so the run ends there and Three is not counted.
    const char* two_scenes = R"({"scenes": [
        {"n": "One", "aa": true, "timelines": [{"dur": 9000}], "st": [1, 1000]},
        {"n": "Two", "timelines": [{"dur": 10000}]}, {"n": "Three", "timelines": [{"dur": 100}]}]})";
    // A finding is the rule, whether it is a warning, the limit, the measured value and the items.
    // Without auto-advance scenes are measured singly, so 10000 passes and only 16000 is reported.
    // Of three exits the one using the click tag is not counted, which leaves 2. Timelines that
    // start each other, 1 to 2 to 1, have no known duration, while 1 to 2 to 3 ends. The same jump
    // event matters inside a timeline and not outside one.
    const Row rows[] = {
        {"an auto-advancing run of 20 s",
         HtmlTarget::google_ads,
         "{}",
         two_scenes,
         {{CheckRule::duration, true, 15000, 20000, {"One", "Two"}}}},
        {"no auto-advance",
         HtmlTarget::google_ads,
         "{}",
         R"({"scenes": [{"n": "One", "timelines": [{"dur": 10000}]}, {"n": "Two", "timelines": [{"dur": 16000}]}]})",
         {{CheckRule::duration, true, 15000, 16000, {"Two"}}}},
        {"exits counted for Google Ads",
         HtmlTarget::google_ads,
         R"({"scenes": [{"children": [{"actions": [{"action": 101, "action_data": {}},
             {"action": 101, "action_data": {"use_click_tag": true}}, {"action": 101}]}]}]})",
         "{}",
         {{CheckRule::google_ads_exit, true, std::nullopt, 2, {}}}},
        {"a trigger cycle",
         HtmlTarget::google_ads,
         R"({"scenes": [{"timelines": [{"id": 1, "triggers": [{"action": 7, "action_data": {"timeline_id": 1}}]}]}]})",
         "{}",
         {{CheckRule::unknown_duration, true, std::nullopt, std::nullopt, {}}}},
        {"a timeline_complete jump",
         HtmlTarget::google_ads,
         R"({"timelines": [{"id": 2, "events": [{"event": 153, "action": 100, "action_data": {}}]}]})",
         "{}",
         {{CheckRule::unknown_duration, true, std::nullopt, std::nullopt, {}}}},
        {"a jump outside any timeline",
         HtmlTarget::google_ads,
         R"({"events": [{"event": 153, "action": 100, "action_data": {}}]})",
         "{}",
         {}},
        {"two timelines starting each other",
         HtmlTarget::google_ads,
         R"({"timelines": [{"id": 1, "triggers": [{"action": 1, "action_data": {"timeline_id": 2}}]},
                           {"id": 2, "triggers": [{"action": 3, "action_data": {"timeline_id": 1}}]}]})",
         "{}",
         {{CheckRule::unknown_duration, true, std::nullopt, std::nullopt, {}}}},
        {"a chain is no cycle",
         HtmlTarget::google_ads,
         R"({"timelines": [{"id": 1, "triggers": [{"action": 1, "action_data": {"timeline_id": 2}}]},
                           {"id": 2, "triggers": [{"action": 3, "action_data": {"timeline_id": 3}}]}]})",
         "{}",
         {}},
        {"a click tag in use",
         HtmlTarget::google_ad_manager,
         R"({"x": [{"action": 101, "action_data": {"use_click_tag": true}}]})",
         R"({"b": {"1": {}}})",
         {{CheckRule::responsive, true, std::nullopt, std::nullopt, {}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto settings = for_target(row.target);
        // With the whole-banner click off, an Ad Manager banner depends on an action that uses the
        // tag. The last row has one, so it reports the responsive layout and no unused tag.
        settings.click_whole_banner = false;
        std::vector<CheckFinding> found;
        prepare_ad_export(parsed(row.document), parsed(row.player), "", settings, found);
        // Compares complete findings, so an extra one fails the row just as a missing one does.
        EXPECT_EQ(found, row.findings);
    }
}

} // namespace
} // namespace kesmo::html_export

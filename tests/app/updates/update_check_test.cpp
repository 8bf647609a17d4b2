#include <cstdlib>

#include <gtest/gtest.h>

#include <kesmo/app/updates/update_check.hpp>

#include "feed_server_test.hpp"
#include "http/scripted_server.hpp"

namespace kesmo::app {
namespace {

using json::Value;
using testing::ScriptedServer;

constexpr std::string_view feed_url = "https://updates.test/updates/kesmo-studio/v4/updates.json";
constexpr std::string_view feed_path = "/updates/kesmo-studio/v4/updates.json";

Value rule(std::string_view path, Value respond) {
    return json::Object{{"path", std::string(path)}, {"respond", std::move(respond)}};
}
Value body(std::string text) {
    return json::Object{{"body", std::move(text)}};
}
Value redirect(long long status, std::string location) {
    return json::Object{{"status", Value::integer(status)},
                        {"headers", json::Object{{"Location", std::move(location)}}}};
}
Value repeat(std::string text, long long count) {
    return json::Object{
        {"body_repeat", json::Object{{"text", std::move(text)}, {"count", Value::integer(count)}}}};
}
// A feed whose entry holds the given members.
Value feed(json::Object entry) {
    return body(
        json::write_compact(json::Object{{"updates", json::Object{{"osx", std::move(entry)}}}}));
}
json::Object release_entry(std::string version, std::string changelog = "<p>New</p>") {
    return json::Object{{"latest-version", std::move(version)},
                        {"changelog", std::move(changelog)},
                        {"open-url", "https://example.com/release"}};
}

UpdateSource source(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    UpdateSource made;
    made.feed_url = feed_url;
    made.request_limit = limit;
    return made;
}

class UpdateCheckTest : public FeedServerTest {
protected:
    void SetUp() override {
        server->use_in_this_process();
        server->clear_log();
    }
    static Result<std::optional<UpdateRelease>> check(json::Array rules) {
        server->set_script(json::Object{{"rules", std::move(rules)}});
        return check_release_feed(source(), "4.1.0");
    }
};

TEST(UpdateVersions, ComparePieceByPiece) {
    using Parts = std::vector<std::uint32_t>;
    EXPECT_EQ(parse_version_parts("4.1.0-beta"), (Parts{4, 1, 0}));
    EXPECT_EQ(parse_version_parts("v4.2"), (Parts{0, 2}));
    EXPECT_EQ(parse_version_parts(""), (Parts{0}));
    EXPECT_EQ(parse_version_parts(".1..+2"), (Parts{0, 1, 0, 2}));
    EXPECT_EQ(parse_version_parts("4294967295.4294967296.-1.+.++1"),
              (Parts{4294967295u, 0, 0, 0, 0}));
    const struct {
        std::string_view latest;
        bool newer;
    } cases[] = {{"4.1.0", false},  {"4.1", false},     {"v5", false},    {"", false},
                 {"4.1.0.1", true}, {"4.10", true},     {"4.0.9", false}, {"+5", true},
                 {"4.1.0.0", true}, {"04.01.00", false}};
    for (const auto& c : cases)
        EXPECT_EQ(is_newer_version(c.latest, "4.1.0"), c.newer) << c.latest;
}

TEST(UpdateAddresses, OnlyHttpsWithAHostAndNoCredentials) {
    EXPECT_TRUE(require_secure_url("https://example.com/a"));
    EXPECT_TRUE(require_secure_url("HTTPS://example.com/a"));
    const struct {
        std::string_view text, message;
    } refused[] = {{"not a url", "Invalid service URL"},
                   {"https://", "Invalid service URL"},
                   {"http://example.com/", "The service requires a secure HTTPS URL"},
                   {"https://user@example.com/", "The service requires a secure HTTPS URL"},
                   {"https://:secret@example.com/", "The service requires a secure HTTPS URL"}};
    for (const auto& c : refused) {
        auto url = require_secure_url(c.text);
        ASSERT_FALSE(url) << c.text;
        EXPECT_EQ(url.error().message, c.message) << c.text;
    }
}

TEST(UpdateSource, WithoutAHostTheFeedDoesNotParse) {
    ::unsetenv("KESMO_TEST_UPDATE_FEED");
    const UpdateSource source = update_source_from_environment();
    EXPECT_EQ(source.feed_url, "");
    auto outcome = check_release_feed(source, "4.1.0");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "Invalid service URL");
    EXPECT_EQ(source.request_limit, std::chrono::seconds(30));
}

TEST_F(UpdateCheckTest, NewerVersionsOnly) {
    const struct {
        Value latest;
        bool newer;
    } cases[] = {{Value("4.1.0"), false}, {Value("4.1"), false}, {Value("v5"), false},
                 {Value(""), false},      {Value(), false},      {Value::integer(5), false},
                 {Value("4.1.0.1"), true}};
    for (const auto& c : cases) {
        json::Object entry = release_entry("");
        if (c.latest.is_null())
            entry.erase("latest-version");
        else
            entry.set("latest-version", c.latest);
        auto outcome = check({rule(feed_path, feed(std::move(entry)))});
        ASSERT_TRUE(outcome) << outcome.error().message;
        EXPECT_EQ(outcome->has_value(), c.newer) << json::write_compact(c.latest);
    }
    // A feed without the entry is no newer release, not a failure.
    auto empty = check({rule(feed_path, body("{\"updates\": []}"))});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(*empty);
}

TEST_F(UpdateCheckTest, LinksMustBeSecure) {
    auto only_download =
        check({rule(feed_path, feed({{"latest-version", "5"},
                                     {"changelog", "x"},
                                     {"open-url", "http://example.com/page"},
                                     {"download-url", "https://example.com/kesmo.dmg"}}))});
    ASSERT_TRUE(only_download && *only_download);
    EXPECT_EQ((*only_download)->open_url, std::nullopt);
    EXPECT_EQ((*only_download)->download_url, "https://example.com/kesmo.dmg");

    auto plain = check({rule(
        feed_path, feed({{"latest-version", "5"}, {"open-url", "http://example.com/page"}}))});
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().message, "The update link is invalid or insecure.");
}

TEST_F(UpdateCheckTest, ReleaseNotesInlineOrFetched) {
    const std::string html = "  <h1>Kesmo 5</h1>\n<p>https://not.an.address</p>";
    const struct {
        std::string changelog;
        Value notes_answer;
        std::string notes;
        bool failed;
    } cases[] = {
        {html, body("unused"), html, false},
        {"  \tHTTPS://updates.test/notes.html  ", body("<p>fetched</p>"), "<p>fetched</p>", false},
        {"http://updates.test/notes.html", body("<p>fetched</p>"), "", true},
        {"https://updates.test/notes.html", repeat("x", 1'048'577), "", true},
        {"https://updates.test/notes.html", json::Object{{"body_b64", "/w=="}}, "", true},
        {"https://updates.test/notes.html", json::Object{{"status", Value::integer(404)}}, "",
         true},
        {"https://updates.test/notes.html", redirect(302, "/notes2.html"), "<p>two</p>", false},
    };
    for (const auto& c : cases) {
        auto outcome =
            check({rule(feed_path, feed(release_entry("5.0", c.changelog))),
                   rule("/notes.html", c.notes_answer), rule("/notes2.html", body("<p>two</p>"))});
        ASSERT_TRUE(outcome && *outcome) << c.changelog;
        EXPECT_EQ((*outcome)->notes, c.notes) << c.changelog;
        EXPECT_EQ((*outcome)->notes_failed, c.failed) << c.changelog;
        EXPECT_EQ((*outcome)->version, "5.0");
        EXPECT_EQ((*outcome)->open_url, "https://example.com/release");
    }
}

TEST_F(UpdateCheckTest, FeedRequestFailures) {
    const Value good = feed(release_entry("5"));
    const std::string big_json = "[" + std::string(1'048'574, ' ') + "]";
    ASSERT_EQ(big_json.size(), 1'048'576u);
    json::Array five;
    json::Array six;
    for (int i = 0; i < 6; ++i) {
        const std::string from = i == 0 ? std::string(feed_path) : "/r" + std::to_string(i);
        Value hop = rule(from, redirect(300 + i % 9, "/r" + std::to_string(i + 1)));
        six.push_back(hop);
        if (i < 5)
            five.push_back(hop);
    }
    five.push_back(rule("/r5", good));
    six.push_back(rule("/r6", good));
    const struct {
        std::string name;
        json::Array rules;
        std::string error; // empty: the check succeeds
    } cases[] = {
        {"five redirects", five, ""},
        {"six redirects", six, "Too many update redirects"},
        {"relative redirect",
         {rule(feed_path, redirect(301, "elsewhere.json")),
          rule("/updates/kesmo-studio/v4/elsewhere.json", good)},
         ""},
        {"redirect to http",
         {rule(feed_path, redirect(302, "http://updates.test/x"))},
         "The service requires a secure HTTPS URL"},
        {"304 without location",
         {rule(feed_path, json::Object{{"status", Value::integer(304)}})},
         "Invalid update redirect"},
        {"location with DEL",
         {rule(feed_path, redirect(302, "/a\x7f"
                                        "b"))},
         "Invalid update redirect"},
        {"feed at the limit", {rule(feed_path, body(big_json))}, ""},
        {"feed past the limit",
         {rule(feed_path, repeat(" ", 1'048'577))},
         "Service response too large"},
        {"not json", {rule(feed_path, body("{"))}, "The server returned a malformed response."},
        {"status 500",
         {rule(feed_path, json::Object{{"status", Value::integer(500)}})},
         "The update service returned an error."},
        {"status 404", {}, "The update service returned an error."},
    };
    for (const auto& c : cases) {
        auto outcome = check(c.rules);
        if (c.error.empty()) {
            EXPECT_TRUE(outcome) << c.name << ": " << outcome.error().message;
        } else {
            ASSERT_FALSE(outcome) << c.name;
            EXPECT_EQ(outcome.error().message, c.error) << c.name;
        }
    }
}

TEST_F(UpdateCheckTest, SixRedirectsSendSixRequests) {
    json::Array rules;
    rules.push_back(rule(feed_path, redirect(302, "/loop")));
    rules.push_back(rule("/loop", redirect(307, "/loop")));
    auto outcome = check(std::move(rules));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "Too many update redirects");
    EXPECT_EQ(server->requests().size(), 6u);
}

TEST_F(UpdateCheckTest, UntrustedCertificateIsNoContact) {
    server->set_script(
        json::Object{{"rules", json::Array{rule(feed_path, feed(release_entry("5")))}}});
    ::unsetenv("KESMO_TEST_CA_FILE");
    auto outcome = check_release_feed(source(), "4.1.0");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "Could not contact the update service.");
}

TEST_F(UpdateCheckTest, SilentServerTimesOut) {
    server->set_script(json::Object{
        {"rules", json::Array{rule(feed_path, json::Object{{"stall", "before_head"}})}}});
    // Long enough for the connection and the TLS handshake to finish under
    // the sanitizers or a loaded machine (300 ms and 2 s were not), far
    // short of the server's stall.
    auto outcome = check_release_feed(source(std::chrono::milliseconds(10'000)), "4.1.0");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "Could not contact the update service.");
    EXPECT_EQ(server->requests().size(), 1u);
}

} // namespace
} // namespace kesmo::app

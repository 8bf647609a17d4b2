#include <random>

#include <gtest/gtest.h>

#include <kesmo/export/usage/usage_scan.hpp>
#include <kesmo/json/json_members.hpp>

#include "memory_reader.hpp"

namespace kesmo::html_export {
namespace {

using testing::MemoryReader;

json::Value parsed(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << value.error().message;
    return value ? std::move(*value) : json::Value();
}

HtmlSettings excluding() {
    HtmlSettings settings = fixed_publish_settings();
    settings.exclude_unused = true;
    return settings;
}

std::vector<std::int64_t> deleted_ids(const json::Value& document) {
    std::vector<std::int64_t> ids;
    for (const json::Value& entry : json::array_at_key(&document, "resources"))
        if (const json::Value* deleted = entry.find("deleted"); deleted && deleted->is_true())
            ids.push_back(*json::integer_at(entry, "id"));
    return ids;
}

TEST(AttributeReferences, FileNamesOfTagAttributes) {
    struct Row {
        const char* text;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"<IMG SRC = 'My%20Photo.png'>", {"My Photo.png"}},
        {"<img data-src='a.png'>", {}},
        {"<object data = b.svg>", {"b.svg"}},
        {"<img src=images/logo.png?v=2>", {"logo.png"}},
        {"<a href=\"dir\\\\x.html#top\">", {"x.html"}},
        {"src=logo.png", {}},
        {"<a href='#top'><img src='//cdn/x.png'><img src='https://h/y.png'><img src=c:z.png>", {}},
        {"<img src=a.png> src=b.png", {"a.png"}},
        {"<video poster=p.jpg src=v.mp4>", {"v.mp4", "p.jpg"}},
        {"<use xlink:href='s.svg#i'>", {"s.svg"}},
        {"<img src='bad%FFname.png'>", {"bad%FFname.png"}},
        {"<img src=\"unclosed.png", {"unclosed.png"}},
        {"<img/src=x.png>", {"x.png"}},
        {"<img src=''><img src=' \t'>", {}},
        {"<p>text</p> src=q.png", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(attribute_file_references(row.text), row.expected);
    }
}

TEST(UsageScan, NamesInTagsAndTextsMakeResourcesUsed) {
    json::Value document = parsed(R"({
        "htmlOutput": "<body><IMG SRC = 'My%20Photo.png'><img data-src='Other'><img src=images/logo.png?v=2></body>",
        "resources": [
            {"id": 1, "type": 0, "name": "My Photo", "fileName": "p1.png"},
            {"id": 2, "type": 0, "name": "Other", "fileName": "p2.png"},
            {"id": 3, "type": 0, "name": "logo", "fileName": "p3.png"},
            {"id": 4, "type": 9, "name": "notes", "fileName": "n.txt"},
            {"id": 5, "type": 4, "name": "font"},
            {"id": 6, "type": 6, "name": "style", "fileName": "s.css", "includeHeader": true},
            {"id": 7, "type": 9, "name": "", "fileName": "e.bin"},
            {"id": 8, "type": 9, "name": "quiet", "fileName": "q.bin", "deleted": true}]})");
    MemoryReader reader;
    reader.files["s.css"] = "body{}";
    std::vector<std::string> excluded{"earlier"};
    auto usage = scan_export_usage(document, excluding(), false, reader, excluded);
    ASSERT_TRUE(usage) << usage.error().message;
    EXPECT_EQ(usage->named_in_text, (std::set<std::int64_t>{1, 3}));
    EXPECT_EQ(deleted_ids(document), (std::vector<std::int64_t>{2, 4, 7, 8}));
    EXPECT_EQ(excluded, (std::vector<std::string>{"earlier", "Other", "notes"}));
    EXPECT_FALSE(usage->image_plan);
}

TEST(UsageScan, FilesOfUsedResourcesAreReadRoundAfterRound) {
    // The page names the HTML file, which names the script, which names an
    // image by its stored name; the sidecar of a used symbol names a sound.
    json::Value document = parsed(R"({
        "cssDoc": "x { background: url(page.html) }",
        "scenes": [{"children": [{"type": 7, "resourceId": 5}]}],
        "resources": [
            {"id": 1, "type": 7, "name": "page", "fileName": "page.html"},
            {"id": 2, "type": 5, "name": "code", "fileName": "code.js"},
            {"id": 3, "type": 0, "name": "pic", "fileName": "stored-pic.png"},
            {"id": 4, "type": 1, "name": "beep", "fileNames": ["beep.mp3", "beep.ogg"]},
            {"id": 5, "type": 3, "name": "sym", "fileName": "s.kesmosym"},
            {"id": 6, "type": 5, "name": "far", "fileName": "far.js", "resourceType": 1},
            {"id": 7, "type": 0, "name": "never", "fileName": "never.png"}]})");
    MemoryReader reader;
    reader.files["page.html"] = "<script src='code.js'></script> far.js";
    reader.files["code.js"] = "load('stored-pic.png')";
    reader.files["s.kesmosym"] =
        R"({"scenes": [{"children": [{"resourceId": 4}]}], "resources": []})";
    std::vector<std::string> excluded;
    auto usage = scan_export_usage(document, excluding(), false, reader, excluded);
    ASSERT_TRUE(usage) << usage.error().message;
    EXPECT_EQ(usage->named_in_text, (std::set<std::int64_t>{1, 2, 3}));
    // far.js names an address, not a file of ours: it is never searched for.
    EXPECT_EQ(deleted_ids(document), (std::vector<std::int64_t>{6, 7}));
    EXPECT_EQ(excluded, (std::vector<std::string>{"far", "never"}));
    EXPECT_EQ(reader.reads["page.html"], 1);
    EXPECT_EQ(reader.reads["code.js"], 1);
    EXPECT_TRUE(document.at_pointer("/resources/4/symbolData/scenes")->is_array());
}

TEST(UsageScan, WithTheSwitchesOffNothingIsSearchedButSidecarsAreEmbedded) {
    const std::string text = R"({
        "htmlOutput": "<img src=a.png>",
        "resources": [{"id": 1, "type": 0, "name": "a", "fileName": "a.png"},
                      {"id": 2, "type": 3, "name": "s", "fileName": "s.kesmosym"},
                      {"id": 3, "type": 3, "name": "gone", "fileName": "g.kesmosym", "deleted": true}]})";
    MemoryReader reader;
    reader.files["s.kesmosym"] = R"({"scenes": []})";
    struct Row {
        const char* name;
        HtmlSettings settings;
        bool searched;
    };
    HtmlSettings webp_web = fixed_publish_settings();
    webp_web.webp = true;
    HtmlSettings webp_ad = webp_web;
    webp_ad.target = HtmlTarget::google_ads;
    const Row rows[] = {{"all off", fixed_publish_settings(), false},
                        {"webp for the web", webp_web, true},
                        {"webp for an ad", webp_ad, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value document = parsed(text);
        std::vector<std::string> excluded;
        auto usage = scan_export_usage(document, row.settings, false, reader, excluded);
        ASSERT_TRUE(usage) << usage.error().message;
        EXPECT_EQ(usage->named_in_text.contains(1), row.searched);
        EXPECT_EQ(usage->webp, row.name == std::string("webp for the web"));
        EXPECT_TRUE(deleted_ids(document) == std::vector<std::int64_t>{3});
        EXPECT_EQ(*document.at_pointer("/resources/1/symbolData"), parsed(R"({"scenes": []})"));
        EXPECT_EQ(document.at_pointer("/resources/2/symbolData"), nullptr);
        EXPECT_FALSE(usage->image_plan);
    }
}

TEST(UsageScan, Refusals) {
    struct Row {
        const char* name;
        const char* document;
        const char* message;
        // The sidecar checks run without the reference scan, which would
        // leave an unused symbol out before they are reached.
        bool scanned = false;
    };
    const Row rows[] = {
        {"sidecar with resources",
         R"({"resources": [{"id": 1, "type": 3, "fileName": "s.kesmosym"}]})",
         "Invalid symbol sidecar s.kesmosym"},
        {"sidecar without scenes",
         R"({"resources": [{"id": 1, "type": 3, "fileName": "n.kesmosym"}]})",
         "Invalid symbol sidecar n.kesmosym"},
        {"sidecar resources of another kind",
         R"({"resources": [{"id": 1, "type": 3, "fileName": "o.kesmosym"}]})", "Expected an array"},
        {"symbol without a file", R"({"resources": [{"id": 1, "type": 3}]})",
         "Missing symbol sidecar"},
        {"type not an integer", R"({"resources": [{"id": 1, "type": "3"}]})",
         "Missing integer type"},
        {"resources of another kind", R"({"resources": {}})", "Expected an array", true},
        {"resources of another kind, unscanned", R"({"resources": {}})", "Missing resources"},
        {"functions of another kind", R"({"scripts": {"functions": 3}})", "Expected an array",
         true},
        {"used script without a file",
         R"({"cssDoc": "x.js", "resources": [{"id": 1, "type": 5, "name": "x", "fileName": "x.js"},
                                             {"id": 2, "type": 6, "name": "y", "includeHeader": true}]})",
         "Missing resource filename", true},
        {"reader failure",
         R"({"resources": [{"id": 1, "type": 3, "fileName": "absent.kesmosym"}]})",
         "Missing package entry absent.kesmosym"},
        {"damaged sidecar", R"({"resources": [{"id": 1, "type": 3, "fileName": "bad.kesmosym"}]})",
         "trailing characters at line 1 column 4"},
    };
    MemoryReader reader;
    reader.files["s.kesmosym"] = R"({"scenes": [], "resources": [{}]})";
    reader.files["n.kesmosym"] = R"({"scenes": {}})";
    reader.files["o.kesmosym"] = R"({"scenes": [], "resources": 1})";
    reader.files["x.js"] = "";
    reader.files["bad.kesmosym"] = "{} x";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json::Value document = parsed(row.document);
        std::vector<std::string> excluded;
        auto usage =
            scan_export_usage(document, row.scanned ? excluding() : fixed_publish_settings(), false,
                              reader, excluded);
        ASSERT_FALSE(usage);
        EXPECT_EQ(usage.error().message, row.message);
    }
    // A document without resources is exported as one with none.
    for (const char* text : {"{}", R"({"resources": null})"}) {
        json::Value document = parsed(text);
        std::vector<std::string> excluded;
        EXPECT_TRUE(scan_export_usage(document, excluding(), false, reader, excluded)) << text;
    }
}

TEST(UsageScan, ExcludedNamesAreSortedOnceByBytes) {
    std::vector<std::string> names{"b", "B", "a", "b", "ä"};
    sort_excluded_names(names);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b", "ä"}));
}

// The one-pass search names what a loop over every name would: random
// names over a small alphabet overlap and nest in random texts.
TEST(UsageScan, SearchAgreesWithAPerNameLoop) {
    std::mt19937 random(20240611);
    const std::string alphabet = "ab.x";
    auto word = [&](std::size_t longest) {
        std::string text;
        const std::size_t length = 1 + random() % longest;
        for (std::size_t i = 0; i < length; ++i)
            text += alphabet[random() % 2];
        return text;
    };
    for (int round = 0; round < 40; ++round) {
        json::Array resources;
        std::vector<std::string> files;
        for (int id = 1; id <= 30; ++id) {
            files.push_back(word(5) + ".x");
            resources.push_back(json::Object{{"id", json::Value::integer(id)},
                                             {"type", json::Value::integer(9)},
                                             {"name", json::Value(word(3))},
                                             {"fileName", json::Value(files.back())}});
        }
        json::Array strings;
        std::string all;
        for (int t = 0; t < 5; ++t) {
            std::string text;
            const std::size_t length = random() % 60;
            for (std::size_t i = 0; i < length; ++i)
                text += alphabet[random() % alphabet.size()];
            all += text + "\n";
            strings.emplace_back(text);
        }
        json::Value document(
            json::Object{{"resources", std::move(resources)},
                         {"scenes", json::Array{json::Object{{"notes", std::move(strings)}}}}});
        const json::Value before = document;
        std::vector<std::string> excluded;
        MemoryReader reader;
        auto usage = scan_export_usage(document, excluding(), false, reader, excluded);
        ASSERT_TRUE(usage) << usage.error().message;
        std::set<std::int64_t> expected;
        for (std::size_t i = 0; i < files.size(); ++i) {
            // The resource's name with the file's extension, or the stored
            // name, in any one text.
            const json::Value& entry = before.as_object().find("resources")->as_array()[i];
            const std::string published = entry.find("name")->as_string() + ".x";
            std::string_view rest = all;
            bool found = false;
            while (!rest.empty() && !found) {
                const std::string_view text = rest.substr(0, rest.find('\n'));
                found = text.find(files[i]) != std::string_view::npos ||
                        text.find(published) != std::string_view::npos;
                rest.remove_prefix(std::min(rest.size(), text.size() + 1));
            }
            if (found)
                expected.insert(static_cast<std::int64_t>(i + 1));
        }
        EXPECT_EQ(usage->named_in_text, expected) << "round " << round;
    }
}

} // namespace
} // namespace kesmo::html_export

// Web addresses against Node's URL, which follows the WHATWG URL standard:
// the same texts must give the same scheme, host and port, or fail in both.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include <kesmo/http/web_url.hpp>
#include <kesmo/json/json.hpp>

#include "../support/command_output.hpp"

namespace kesmo::http {
namespace {

// What Node makes of each text: [scheme, host, port] or null.
constexpr const char* node_script = R"(
const fs = require('fs');
const texts = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const out = texts.map((text) => {
  try {
    const url = new URL(text);
    const scheme = url.protocol.slice(0, -1);
    if (scheme !== 'http' && scheme !== 'https') return null;
    return [scheme, url.hostname, url.port];
  } catch { return null; }
});
process.stdout.write(JSON.stringify(out));
)";

std::string node_answers(const std::vector<std::string>& texts) {
    char folder[] = "/tmp/kesmo-url-XXXXXX";
    EXPECT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path cases = std::filesystem::path(folder) / "cases.json";
    const std::filesystem::path script = std::filesystem::path(folder) / "urls.js";
    json::Array list;
    for (const std::string& text : texts)
        list.emplace_back(text);
    std::ofstream(cases) << json::write_compact(json::Value(std::move(list)));
    std::ofstream(script) << node_script;
    const std::string command = "node '" + script.string() + "' '" + cases.string() + "'";
    const auto answers = kesmo::testing::command_result(command);
    EXPECT_EQ(answers.status, 0);
    std::filesystem::remove_all(folder);
    return answers.output;
}

std::string ours(const std::string& text) {
    const auto url = parse_web_url(text);
    if (!url)
        return "null";
    // Node gives the bracketed IPv6 host, and the port as text ("" for none).
    json::Array parts{url->scheme, url->host, url->port ? std::to_string(*url->port) : ""};
    return json::write_compact(json::Value(std::move(parts)));
}

void expect_same_as_node(const std::vector<std::string>& texts) {
    auto answers = json::parse(node_answers(texts));
    ASSERT_TRUE(answers && answers->is_array()) << "node did not answer";
    ASSERT_EQ(answers->as_array().size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(ours(texts[i]), json::write_compact(answers->as_array()[i])) << texts[i];
}

TEST(ParseWebUrl, AgreesWithNodeOnChosenTexts) {
    expect_same_as_node({
        "http://example.com",
        "HTTPS://Example.COM:443/a",
        "https://example.com:8443",
        "http://example.com:80",
        "http://example.com:0080/",
        "http://example.com:/",
        "http://example.com:65536",
        "http://example.com:8x",
        "http:example.com",
        "http:/\\example.com",
        "http:\\\\example.com\\path",
        "  http://example.com  ",
        "ht\ttp://exa\nmple.com",
        "\x01http://example.com\x1F",
        "http://",
        "http:///a.js",
        "http://?a",
        "http://#a",
        "http://@example.com",
        "http://user:pass@example.com",
        "http://a@b@example.com",
        "http://user@",
        "http://user@:80",
        "ftp://example.com",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "data:text/html,x",
        "mailto:a@b.c",
        "example.com",
        "//example.com",
        "/a",
        "1http://x",
        "h ttp://x",
        "http//x",
        "http://1.2.3.4",
        "http://0x7f.1",
        "http://127.1",
        "http://0177.0.0.1",
        "http://4294967295",
        "http://4294967296",
        "http://999.1.1.1",
        "http://1.2.3.4.5",
        "http://1.2.3.4.",
        "http://1..2",
        "http://09.1.1.1",
        "http://0x",
        "http://0x.0x.0",
        "http://1.2.3.a",
        "http://a.1",
        "http://[::1]",
        "http://[::1]:8080",
        "http://[1:2:3:4:5:6:7:8]",
        "http://[1:0:0:0:0:0:0:8]",
        "http://[0:0:1:0:0:0:2:0]",
        "http://[::ffff:1.2.3.4]",
        "http://[::1.2.3.4.5]",
        "http://[::1",
        "http://[:1]",
        "http://[1::2::3]",
        "http://[1:2:3:4:5:6:7:8:9]",
        "http://[g::1]",
        "http://[::01.2.3.4]",
        "http://[0000:00::1]",
        "http://%41.com",
        "http://a%2Fb.com",
        "http://a%2eb",
        "http://%zz.com",
        "http://exa mple.com",
        "http://a..b",
        "http://a_b.com",
        "http://b\xC3\xBC\x63her.de",
        "http://xn--bcher-kva.de",
        "http://xn--a.com",
        "http://ex\xC2\xAD"
        "ample.com",
        "http://\xC2\xAD",
        "http://\xEF\xBC\xA5\xEF\xBC\xB8.com",
        "http://a<b",
        "http://a^b",
        "http://a|b",
        "http://a%25b",
        "http://-x-.com",
        "http://x.com.",
        "http://.",
        "http://..",
        "https://example.com/landing?x=1#top",
    });
}

// Texts where Node 18 (Debian 12's) strays from the standard, so its answer
// cannot serve as the oracle: a last IPv4 part of 256 is a failure.
TEST(ParseWebUrl, FollowsTheStandardWhereNodeEighteenDoesNot) {
    EXPECT_EQ(ours("http://1.2.3.256"), "null");
    EXPECT_EQ(ours("http://1.2.65536"), "null");
    EXPECT_EQ(ours("http://1.2.3.255"), R"(["http","1.2.3.255",""])");
    EXPECT_EQ(ours("http://1.2.65535"), R"(["http","1.2.255.255",""])");
}

TEST(ParseWebUrl, AgreesWithNodeOnSeededTexts) {
    const std::vector<std::string> schemes = {"http", "HTTP", "https", "hTtPs", "ftp", "h+t", ""};
    const std::vector<std::string> separators = {":", "://", ":\\\\", ":///", ":/", ":/\\/"};
    const std::vector<std::string> users = {"", "", "u@", "u:p@", "@", "a@b@", ":@"};
    const std::vector<std::string> hosts = {
        "example.com",
        "EXAMPLE.com",
        "xn--bcher-kva.de",
        "b\xC3\xBC\x63her.de",
        "1.2.3.4",
        "0x7f.1",
        "127.1",
        "999.1.1.1",
        "1.2.3.4.5",
        "[::1]",
        "[1:2::8]",
        "[::ffff:1.2.3.4]",
        "[::1",
        "%41.com",
        "a%2Fb",
        "exa mple",
        "a..b",
        "",
        "0",
        "4294967296",
        "09",
        "0x",
        "a.b.",
        "[::]",
        "\xE2\x80\x8D",
        "x\xE2\x80\x8Cy",
        "%C3%BC.de",
        "0x100000000",
    };
    const std::vector<std::string> ports = {"",       "",       ":",     ":80", ":443", ":8080",
                                            ":65535", ":65536", ":0080", ":x",  "::1"};
    const std::vector<std::string> rests = {"", "/", "/p?q#f", "?q", "#f", "\\x", "/@x"};
    std::mt19937 random(20240617);
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back(pick(schemes) + pick(separators) + pick(users) + pick(hosts) + pick(ports) +
                        pick(rests));
    expect_same_as_node(texts);
}

} // namespace
} // namespace kesmo::http

// The loopback server of exported folders against real requests: its
// prefix, Host and path checks, methods, and byte ranges.

#include <gtest/gtest.h>

#include <kesmo/app/output/output_server.hpp>

#include "../support/http_exchange.hpp"
#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using Answer = testing::HttpAnswer;
using testing::http_exchange;
using testing::write_file;

class OutputServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kesmo-output-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        body = std::string(1234, 'x');
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>('a' + i % 26);
        write_file(root / "site" / "a b.js", body);
        write_file(root / "site" / "sub" / "page.html", "<p>");
        write_file(root / "site" / "empty.txt", "");
        write_file(root / "secret.txt", "outside");
        fs::create_symlink(root / "secret.txt", root / "site" / "out.txt");
        auto started = start_output_server(root / "site");
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(*started);
        host = server.origin.substr(std::string("http://").size());
        port = static_cast<std::uint16_t>(std::stoi(host.substr(host.find(':') + 1)));
    }
    void TearDown() override { fs::remove_all(root); }

    Answer get(const std::string& path, const std::string& extra = "",
               const std::string& method = "GET") {
        return http_exchange(port, method + " " + path + " HTTP/1.1\r\nHost: " + host +
                                       "\r\nConnection: close\r\n" + extra + "\r\n");
    }
    std::string prefix() const { return "/" + server.token + "/"; }

    fs::path root;
    std::string body;
    OutputServer server;
    std::string host;
    std::uint16_t port = 0;
};

TEST_F(OutputServerTest, ServesFilesOnlyUnderItsPrefixForItsHost) {
    EXPECT_EQ(server.token.size(), 32u);
    EXPECT_EQ(server.token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(server.url, server.origin + prefix());
    EXPECT_TRUE(server.origin.starts_with("http://127.0.0.1:"));

    const Answer page = get(prefix() + "sub/page.html?x=1");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<p>");
    EXPECT_EQ(page.header("content-type").substr(0, 9), "text/html");
    EXPECT_EQ(page.header("accept-ranges"), "bytes");
    EXPECT_EQ(page.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(get(prefix() + "a%20b.js").body, body);
    EXPECT_EQ(get(prefix() + "sub//./page.html").status, 200);
    const Answer head = get(prefix() + "a%20b.js", "", "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");

    // Each refusal is the same empty 404.
    const std::string other_host =
        "GET " + prefix() + "sub/page.html HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
        "\r\nConnection: close\r\n\r\n";
    const std::string no_host = "GET " + prefix() + "sub/page.html HTTP/1.0\r\n\r\n";
    EXPECT_EQ(http_exchange(port, other_host).status, 404);
    EXPECT_EQ(http_exchange(port, no_host).status, 404);
    for (const std::string& path : std::vector<std::string>{
             "/sub/page.html", "/" + server.token.substr(0, 31) + "/sub/page.html",
             "/" + server.token + "x/sub/page.html", prefix() + "../secret.txt",
             prefix() + "sub/..%2F..%2Fsecret.txt", prefix() + "./sub/page.html",
             prefix() + "out.txt", prefix() + "sub", prefix() + "missing", prefix() + "%ff"}) {
        const Answer refused = get(path);
        EXPECT_EQ(refused.status, 404) << path;
        EXPECT_EQ(refused.body, "") << path;
    }
    EXPECT_EQ(get(prefix() + "sub/page.html", "", "POST").status, 404);
    // The upper-case token is another path.
    std::string upper = server.token;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != server.token) {
        EXPECT_EQ(get("/" + upper + "/sub/page.html").status, 404);
    }
}

TEST_F(OutputServerTest, APathThatDecodesToAControlCharacterNamesNoFile) {
    write_file(root / "site" / "tab\tname.js", "tab");
    const std::vector<std::pair<std::string, int>> cases = {
        {"sub/page.html", 200},        {"sub/p%61ge.html", 200},  {"sub/page.html%00", 404},
        {"sub/page.html%00.txt", 404}, {"sub%00/page.html", 404}, {"sub/page.html%01", 404},
        {"sub/page.html%0A", 404},     {"sub/page.html%1f", 404}, {"sub/page.html%7F", 404},
        {"tab%09name.js", 404},
    };
    for (const auto& [path, status] : cases) {
        const Answer answer = get(prefix() + path);
        EXPECT_EQ(answer.status, status) << path;
        if (status == 404) {
            EXPECT_EQ(answer.body, "") << path;
        }
    }
}

TEST_F(OutputServerTest, AnswersOneByteRangeAndTheWholeFileForAnyOther) {
    struct Row {
        std::string range;
        int status;
        std::string content_range;
        std::string body;
    };
    const std::string path = prefix() + "a%20b.js";
    const std::vector<Row> rows = {
        {"Range: bytes=0-499\r\n", 206, "bytes 0-499/1234", body.substr(0, 500)},
        {"Range: BYTES=500-\r\n", 206, "bytes 500-1233/1234", body.substr(500)},
        {"Range: bytes=-500\r\n", 206, "bytes 734-1233/1234", body.substr(734)},
        {"Range: bytes=-5000\r\n", 206, "bytes 0-1233/1234", body},
        {"Range: bytes=10-99999999999999999999999\r\n", 206, "bytes 10-1233/1234", body.substr(10)},
        {"Range: bytes=1234-\r\n", 416, "bytes */1234", ""},
        {"Range: bytes=0-1,5-9\r\n", 200, "", body},
        {"Range: bytes= 0-4\r\n", 200, "", body},
        {"Range: bytes=9-3\r\n", 200, "", body},
        {"Range: items=0-4\r\n", 200, "", body},
        {"Range: bytes=0-4\r\nRange: bytes=0-9\r\n", 200, "", body},
        {"Range: bytes=0-4\r\nIf-Range: \"x\"\r\n", 200, "", body},
    };
    for (const Row& row : rows) {
        const Answer answer = get(path, row.range);
        EXPECT_EQ(answer.status, row.status) << row.range;
        EXPECT_EQ(answer.header("content-range"), row.content_range) << row.range;
        EXPECT_EQ(answer.body, row.body) << row.range;
    }
    EXPECT_EQ(get(prefix() + "empty.txt", "Range: bytes=0-0\r\n").status, 416);
    // HEAD always answers the whole file.
    EXPECT_EQ(get(path, "Range: bytes=0-4\r\n", "HEAD").status, 200);
}

TEST(OutputServer, AMissingFolderIsRefused) {
    auto missing = start_output_server("/no/such/folder");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "/no/such/folder: No such file or directory");
}

} // namespace
} // namespace kesmo::app

// Answers as they leave the server: status line, automatic headers, the
// choice of coding, and bodies cut at their declared length.

#include <fstream>
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "support.hpp"

namespace quickserve::test {
namespace {

using namespace std::chrono_literals;

HttpHeader header(std::string_view name, std::string_view value) {
    auto made = header_from_bytes(name, value);
    EXPECT_TRUE(made) << name;
    return *made;
}

TEST(HeaderRules, AddingHeadersFollowsTheRules) {
    auto response = response_from_bytes("0123456789abcdef");
    add_response_header(response, header("Connection", "close"));
    add_response_header(response, header("transfer-encoding", "chunked"));
    add_response_header(response, header("Upgrade", "h2c"));
    add_response_header(response, header("Trailer", "X"));
    add_response_header(response, header("Content-Length", "abc"));
    EXPECT_EQ(response.data_length(), 16u) << "an invalid length is ignored";
    add_response_header(response, header("Content-Length", "+12"));
    EXPECT_EQ(response.data_length(), 12u);
    add_response_header(response, header("Content-Type", "text/html"));
    add_response_header(response, header("X-One", "1"));
    add_response_header(response, header("content-type", "application/json"));
    add_response_header(response, header("X-One", "2"));

    std::vector<std::pair<std::string, std::string>> stored;
    for (const auto& h : response.headers())
        stored.emplace_back(h.name(), h.value());
    std::vector<std::pair<std::string, std::string>> expected{
        {"content-type", "application/json"}, {"X-One", "1"}, {"X-One", "2"}};
    EXPECT_EQ(stored, expected);
}

TEST(HeaderRules, HeadersFromOutsideTextAreChecked) {
    struct Row {
        std::string_view name;
        std::string_view value;
        bool valid;
    };
    const Row rows[] = {
        {"Content-Type", "text/plain", true},
        {"X-Empty", "", true},
        {"", "value", false},
        {"Bad Name", "v", false},
        {"Name:", "v", false},
        {"X-Split", "a\r\nSet-Cookie: b", false},
        {"X-Lf", "a\nb", false},
        {"X-Nul", std::string_view("a\0b", 3), false},
        {"X-Utf8", "caf\xc3\xa9", false},
        {"X-Tab", "a\tb", true},
        {"X-Bell", "a\x07", false},
        {"X-Escape", "\x1b[2J", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + "=" + std::string(row.value));
        EXPECT_EQ(header_from_bytes(row.name, row.value).has_value(), row.valid);
    }
}

// A server whose answers are picked by the request's url.
class Answers : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::make_unique<TempDir>();
        file_path = folder->path() / "data.bin";
        std::ofstream out(file_path, std::ios::binary);
        for (int i = 0; i < 1000; ++i)
            out.put(static_cast<char>('A' + i % 26));
    }

    std::optional<OpenFile> open_at(std::uint64_t offset) {
        auto file = OpenFile::open(file_path);
        EXPECT_TRUE(file);
        EXPECT_TRUE(file->seek(offset));
        return std::move(*file);
    }

    std::optional<HttpResponse> answer_for(std::string_view url) {
        if (url == "/text")
            return response_from_string("hi");
        if (url == "/big")
            return response_from_bytes(std::string(40'000, 'x'));
        if (url == "/no-content")
            return empty_response(204);
        if (url == "/teapot")
            return empty_response(418);
        if (url == "/dated") {
            auto response = response_from_string("d");
            add_response_header(response, header("Date", "Sun, 06 Nov 1994 08:49:37 GMT"));
            return response;
        }
        if (url == "/declared-12") {
            auto response = response_from_bytes("0123456789abcdef");
            add_response_header(response, header("Content-Length", "12"));
            return response;
        }
        if (url == "/file-range")
            return response_with_file_body(206, {}, std::move(*open_at(100)), 50);
        if (url == "/file-whole")
            return response_with_file_body(200, {}, std::move(*open_at(0)), std::nullopt);
        if (url == "/file-short")
            return response_with_file_body(200, {}, std::move(*open_at(990)), 50);
        return std::nullopt;
    }

    void start() {
        server = std::make_unique<TestServer>([this](HttpRequest request) {
            auto response = answer_for(request.url());
            ASSERT_TRUE(response) << request.url();
            respond(std::move(request), std::move(*response));
        });
    }

    std::unique_ptr<TempDir> folder;
    std::filesystem::path file_path;
    std::unique_ptr<TestServer> server;
};

TEST_F(Answers, TextAnswerHasTheAutomaticHeadersInOrder) {
    start();
    RawClient client(server->port());
    client.send("GET /text HTTP/1.1\r\nHost: t\r\n\r\nHEAD /text HTTP/1.1\r\nHost: t\r\n\r\n");
    auto get = client.read_response();
    ASSERT_TRUE(get);
    EXPECT_EQ(get->version, "HTTP/1.1");
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->reason, "OK");
    std::vector<std::string> names{"Server", "Date", "Content-Type", "Content-Length"};
    EXPECT_EQ(get->header_names(), names);
    EXPECT_EQ(get->header("Server"), "quickserve");
    EXPECT_TRUE(std::regex_match(*get->header("Date"),
                                 std::regex(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} )"
                                            R"(\d{2}:\d{2}:\d{2} GMT)")));
    EXPECT_EQ(get->header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(get->header("Content-Length"), "2");
    EXPECT_EQ(get->body, "hi");

    // HEAD: the same headers and no body, so the connection stays in step.
    auto head = client.read_response(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->header_names(), names);
    EXPECT_EQ(head->header("Content-Length"), "2");
    client.send("GET /teapot HTTP/1.1\r\nHost: t\r\n\r\n");
    auto next = client.read_response();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 418);
    EXPECT_EQ(next->reason, "Unknown");
}

TEST_F(Answers, LargeBodiesGoChunkedToHttp11AndCountedToHttp10) {
    start();
    RawClient client(server->port());
    client.send("GET /big HTTP/1.1\r\nHost: t\r\n\r\n");
    auto chunked = client.read_response();
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(chunked->header("Content-Length"));
    EXPECT_EQ(chunked->chunks, (std::vector<std::size_t>{8192, 8192, 8192, 8192, 7232}));
    EXPECT_EQ(chunked->body, std::string(40'000, 'x'));

    client.send("GET /big HTTP/1.1\r\nHost: t\r\nTE: chunked;q=0, identity\r\n\r\n");
    auto identity = client.read_response();
    ASSERT_TRUE(identity);
    EXPECT_FALSE(identity->header("Transfer-Encoding"));
    EXPECT_EQ(identity->header("Content-Length"), "40000");
    EXPECT_EQ(identity->body.size(), 40'000u);

    RawClient old_client(server->port());
    old_client.send("GET /big HTTP/1.0\r\n\r\n");
    auto counted = old_client.read_response();
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->version, "HTTP/1.0");
    EXPECT_EQ(counted->header("Content-Length"), "40000");
    EXPECT_EQ(counted->body.size(), 40'000u);
    EXPECT_TRUE(old_client.closed_by_server());
}

TEST_F(Answers, NoContentCarriesNoLengthAndGivenDateIsKept) {
    start();
    RawClient client(server->port());
    client.send(
        "GET /no-content HTTP/1.1\r\nHost: t\r\n\r\nGET /dated HTTP/1.1\r\nHost: t\r\n\r\n");
    auto none = client.read_response();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 204);
    EXPECT_EQ(none->header_names(), (std::vector<std::string>{"Server", "Date"}));
    auto dated = client.read_response();
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->header_names(),
              (std::vector<std::string>{"Server", "Content-Type", "Date", "Content-Length"}));
    EXPECT_EQ(dated->header("Date"), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST_F(Answers, BodiesAreCutAtTheirDeclaredLength) {
    start();
    RawClient client(server->port());
    client.send(
        "GET /declared-12 HTTP/1.1\r\nHost: t\r\n\r\nGET /file-range HTTP/1.1\r\nHost: t\r\n\r\n"
        "GET /file-whole HTTP/1.1\r\nHost: t\r\n\r\nGET /text HTTP/1.1\r\nHost: t\r\n\r\n");
    auto declared = client.read_response();
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->header("Content-Length"), "12");
    EXPECT_EQ(declared->body, "0123456789ab");

    auto range = client.read_response();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->status, 206);
    EXPECT_EQ(range->header("Content-Length"), "50");
    std::string expected;
    for (int i = 100; i < 150; ++i)
        expected += static_cast<char>('A' + i % 26);
    EXPECT_EQ(range->body, expected);

    auto whole = client.read_response();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->header("Transfer-Encoding"), "chunked") << "unknown length";
    EXPECT_EQ(whole->body.size(), 1000u);

    // Every answer ended where it said, so the last one is read intact.
    auto after = client.read_response();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "hi");
}

TEST_F(Answers, FileShorterThanDeclaredClosesTheConnection) {
    start();
    RawClient client(server->port());
    client.send("GET /file-short HTTP/1.1\r\nHost: t\r\n\r\n");
    auto raw = client.read_until_close();
    auto body_start = raw.find("\r\n\r\n");
    ASSERT_NE(body_start, std::string::npos);
    EXPECT_NE(raw.find("Content-Length: 50\r\n"), std::string::npos);
    EXPECT_EQ(raw.size() - body_start - 4, 10u) << "the ten bytes the file had, then the close";
}

} // namespace
} // namespace quickserve::test

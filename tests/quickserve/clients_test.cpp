// Independent clients (curl and Python's http.client) against the server.

#include <fstream>

#include <gtest/gtest.h>

#include "support.hpp"

namespace quickserve::test {
namespace {

// "/size" answers the body's length; other paths answer "<method> <url>",
// and "/big" 40,000 bytes (sent chunked).
void client_handler(HttpRequest request) {
    // The match is on the whole url, so "/size?x" would fall through to the echo handler. The
    // limit of 64 << 20 is 67,108,864 bytes, far above the 3 MiB uploads below. The body has to be
    // read here, before the request is moved into respond. A failed read is still answered, as
    // "error:" and its message, so it shows up in the client's output.
    if (request.url() == "/size") {
        auto body = request_body(request).read_to_end(64 << 20);
        auto text = body ? std::to_string(body->size()) : "error:" + body.error().message;
        respond(std::move(request), response_from_string(text));
        return;
    }
    if (request.url() == "/big") {
        respond(std::move(request), response_from_bytes(std::string(40'000, 'b')));
        return;
    }
    echo_handler(std::move(request));
}

std::string url(const TestServer& server, std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(server.port()) + std::string(path);
}

// One curl process fetches the three urls in turn and prints the write-out text after each body,
// which is why the expected output alternates the two. A connection opened anew for "/b" or "/big"
// would print 1 at the end of its line.
TEST(Clients, CurlKeepsTheConnectionAcrossUrls) {
    TestServer server(client_handler);
    // %{num_connects} is 1 for the first transfer and 0 when curl reused it.
    auto result = run_command({"curl", "--http1.1", "--silent", "--show-error", "--write-out",
                               "|%{http_code}|%{num_connects}\n", url(server, "/a"),
                               url(server, "/b"), url(server, "/big")});
    ASSERT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output,
              "GET /a|200|1\nGET /b|200|0\n" + std::string(40'000, 'b') + "|200|0\n");
}

TEST(Clients, CurlUploadsChunkedAndWithExpectContinue) {
    TestServer server(client_handler);
    TempDir folder;
    auto file = folder.path() / "upload.bin";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before curl opens it.
    std::ofstream(file, std::ios::binary) << std::string(3 << 20, 'u');
    auto chunked = run_command({"curl", "--http1.1", "--silent", "--show-error", "-H",
                                "Transfer-Encoding: chunked", "--data-binary", "@" + file.string(),
                                url(server, "/size")});
    ASSERT_EQ(chunked.exit_code, 0);
    // The handler counts decoded bytes: 3 << 20 is 3,145,728, without the chunk sizes and line
    // ends sent around them.
    EXPECT_EQ(chunked.output, std::to_string(3 << 20));
    auto expecting =
        run_command({"curl", "--http1.1", "--silent", "--show-error", "-H", "Expect: 100-continue",
                     "--data-binary", "@" + file.string(), url(server, "/size")});
    ASSERT_EQ(expecting.exit_code, 0);
    EXPECT_EQ(expecting.output, std::to_string(3 << 20));
}

TEST(Clients, PythonHttpClientAgrees) {
    TestServer server(client_handler);
    // The calls share one HTTPConnection, and http.client refuses a new request until the previous
    // response was read, so the read() calls are needed even where only a header matters. The
    // generator has no length, so its POST goes out chunked.
    std::string script = R"(
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
out = []
for path in ("/x", "/y?q=1"):
    c.request("GET", path)
    r = c.getresponse()
    out.append("%d %s %s" % (r.status, r.getheader("Server"), r.read().decode()))
c.request("HEAD", "/h")
r = c.getresponse()
out.append("%d %s %r" % (r.status, r.getheader("Content-Length"), r.read()))
c.request("GET", "/big")
r = c.getresponse()
out.append("%d %s %d" % (r.status, r.getheader("Transfer-Encoding"), len(r.read())))
def pieces():
    yield b"hello "
    yield b"chunked world"
c.request("POST", "/size", body=pieces(), encode_chunked=True)
r = c.getresponse()
out.append("%d %s" % (r.status, r.read().decode()))
c.request("POST", "/size", body=b"z" * 5000)
r = c.getresponse()
out.append("%d %s" % (r.status, r.read().decode()))
print("\n".join(out))
)";
    // With -c, sys.argv[0] is "-c" itself, so the port is sys.argv[1].
    auto result = run_command({"python3", "-c", script, std::to_string(server.port())});
    ASSERT_EQ(result.exit_code, 0);
    // The HEAD answer announces 7 bytes, the length of "HEAD /h", but carries none. The
    // generator's pieces add up to 6 + 13 = 19.
    EXPECT_EQ(result.output, "200 quickserve GET /x\n"
                             "200 quickserve GET /y?q=1\n"
                             "200 7 b''\n"
                             "200 chunked 40000\n"
                             "200 19\n"
                             "200 5000\n");
}

} // namespace
} // namespace quickserve::test

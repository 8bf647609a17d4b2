// Heads and framings a hostile or broken client sends: each is refused (or
// read one safe way) before the handler sees anything it should not, and a
// request hidden in a body is never answered.

#include <mutex>
#include <ostream>

#include <gtest/gtest.h>

#include "support.hpp"

namespace quickserve::test {
namespace {

// Bytes that are a whole request of their own when read as one.
const std::string hidden = "GET /hidden HTTP/1.1\r\nHost: hh\r\n\r\n";

// What the handler was given, one line per request: the url, each header
// as "name=value", and how its body read ended.
class SeenRequests {
public:
    Handler handler() {
        return [this](HttpRequest request) {
            std::string seen(request.url());
            for (const auto& header : request.headers())
                seen += " " + std::string(header.name()) + "=" + std::string(header.value());
            auto body = request_body(request).read_to_end(1 << 20);
            seen += body ? " body=" + std::to_string(body->size()) : " body-error";
            {
                std::lock_guard lock(m_mutex);
                m_seen.push_back(seen);
            }
            if (body)
                respond(std::move(request), response_from_string("served"));
            else
                respond(std::move(request), empty_response(400));
        };
    }

    std::vector<std::string> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_seen, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_seen;
};

struct HostileCase {
    std::string name;
    std::string bytes;
    int status;
    bool closes;
    std::vector<std::string> seen;
};

void PrintTo(const HostileCase& row, std::ostream* out) {
    *out << row.name;
}

std::string post(const std::string& headers, const std::string& body,
                 const std::string& version = "HTTP/1.1") {
    return "POST /post " + version + "\r\n" + headers + "\r\n" + body;
}

std::vector<HostileCase> hostile_cases() {
    using namespace std::string_literals;
    const std::string n = std::to_string(hidden.size());
    const std::string chunked_hidden = "0\r\n\r\n" + hidden;
    const std::string h = "Host: h\r\n";
    return {
        // Lengths that are not one plain number: the body would pass for a
        // request of its own.
        {"length_with_a_letter", post(h + "Content-Length: " + n + "x\r\n", hidden), 400, true, {}},
        {"length_in_hex", post(h + "Content-Length: 0x23\r\n", hidden), 400, true, {}},
        {"length_as_a_list",
         post(h + "Content-Length: " + n + ", " + n + "\r\n", hidden),
         400,
         true,
         {}},
        {"length_with_a_plus", post(h + "Content-Length: +" + n + "\r\n", hidden), 400, true, {}},
        {"length_past_64_bits",
         post(h + "Content-Length: 99999999999999999999\r\n", hidden),
         400,
         true,
         {}},
        {"two_lengths_that_differ",
         post(h + "Content-Length: 0\r\nContent-Length: " + n + "\r\n", hidden),
         400,
         true,
         {}},
        {"two_equal_lengths",
         post(h + "Content-Length: " + n + "\r\nContent-Length: " + n + "\r\n", hidden),
         200,
         false,
         {"/post Host=h Content-Length=" + n + " Content-Length=" + n + " body=" + n}},
        // A length beside a coding: either could be the one a front reads.
        {"length_then_chunked",
         post(h + "Content-Length: " + std::to_string(chunked_hidden.size()) +
                  "\r\nTransfer-Encoding: chunked\r\n",
              chunked_hidden),
         400,
         true,
         {}},
        {"chunked_then_length",
         post(h + "Transfer-Encoding: chunked\r\nContent-Length: " +
                  std::to_string(chunked_hidden.size()) + "\r\n",
              chunked_hidden),
         400,
         true,
         {}},
        {"chunked_in_another_case",
         post(h + "Transfer-Encoding: Chunked\r\n", "0\r\n\r\n"),
         200,
         false,
         {"/post Host=h Transfer-Encoding=Chunked body=0"}},
        // Codings that are not decoded, or where chunked is not final.
        {"gzip_coding", post(h + "Transfer-Encoding: gzip\r\n", hidden), 501, true, {}},
        {"xchunked_coding",
         post(h + "Transfer-Encoding: xchunked\r\n", chunked_hidden),
         501,
         true,
         {}},
        {"chunked_then_gzip",
         post(h + "Transfer-Encoding: chunked, gzip\r\n", chunked_hidden),
         501,
         true,
         {}},
        {"chunked_twice",
         post(h + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunked_hidden),
         400,
         true,
         {}},
        {"empty_coding", post(h + "Transfer-Encoding: \r\n", hidden), 400, true, {}},
        {"chunked_from_http_1_0",
         post("Transfer-Encoding: chunked\r\n", chunked_hidden, "HTTP/1.0"),
         400,
         true,
         {}},
        // A chunk no body can hold fails when its size is read.
        {"chunk_size_of_2_64_minus_1",
         post(h + "Transfer-Encoding: chunked\r\n", "ffffffffffffffff\r\n"),
         400,
         true,
         {"/post Host=h Transfer-Encoding=chunked body-error"}},
        {"chunk_sizes_past_the_longest_body",
         post(h + "Transfer-Encoding: chunked\r\n", "1\r\na\r\n7fffffffffffffff\r\n"),
         400,
         true,
         {"/post Host=h Transfer-Encoding=chunked body-error"}},
        // Line ends: a bare LF ends a line, a CR alone does not.
        {"bare_lf_line_ends",
         "GET /lf HTTP/1.1\nHost: h\nX-A: 1\r\n\n",
         200,
         false,
         {"/lf Host=h X-A=1 body=0"}},
        {"cr_alone_in_the_request_line", "GET /cr HTTP/1.1\rHost: h\r\n\r\n", 400, true, {}},
        {"cr_alone_in_a_value", "GET /cr HTTP/1.1\r\nHost: h\rX-B: 1\r\n\r\n", 400, true, {}},
        {"cr_before_the_last_lf", "GET /cr HTTP/1.1\r\nHost: h\r\r\n\r\n", 400, true, {}},
        // A folded line would be a header of its own to the server only.
        {"folded_line",
         post(h + "X-A: 1\r\n Transfer-Encoding: chunked\r\n", "0\r\n\r\n" + hidden),
         400,
         true,
         {}},
        // Control characters.
        {"nul_in_a_value", "GET / HTTP/1.1\r\nHost: h\r\nX-A: a\0b\r\n\r\n"s, 400, true, {}},
        {"nul_in_a_name", "GET / HTTP/1.1\r\nHost: h\r\nX\0A: a\r\n\r\n"s, 400, true, {}},
        {"nul_in_the_target", "GET /a\0b HTTP/1.1\r\nHost: h\r\n\r\n"s, 400, true, {}},
        {"escape_in_a_value", "GET / HTTP/1.1\r\nHost: h\r\nX-A: \x1b[2J\r\n\r\n", 400, true, {}},
        {"tab_in_the_target", "GET /a\tb HTTP/1.1\r\nHost: h\r\n\r\n", 400, true, {}},
        {"tab_inside_a_value",
         "GET /t HTTP/1.1\r\nHost: h\r\nX-A: a\tb\r\n\r\n",
         200,
         false,
         {"/t Host=h X-A=a\tb body=0"}},
        // Host in HTTP/1.1: exactly one; HTTP/1.0 needs none.
        {"no_host", "GET / HTTP/1.1\r\n\r\n", 400, true, {}},
        {"two_hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, true, {}},
        {"no_host_in_http_1_0",
         "GET /old HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         200,
         false,
         {"/old Connection=keep-alive body=0"}},
    };
}

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, RefusedOrReadOneSafeWay) {
    const HostileCase& row = GetParam();
    SeenRequests seen;
    TestServer server(seen.handler());
    RawClient client(server.port());
    client.send(row.bytes);
    auto response = client.read_response();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, row.status);
    auto expected = row.seen;
    if (row.closes) {
        EXPECT_EQ(response->header("Connection"), "close");
        // Nothing follows the answer: the hidden request is never served.
        EXPECT_TRUE(client.closed_by_server());
    } else {
        // The connection reads on, and only the request that was sent.
        client.send("GET /next HTTP/1.1\r\nHost: h\r\n\r\n");
        auto next = client.read_response();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->status, 200);
        expected.push_back("/next Host=h body=0");
    }
    EXPECT_EQ(seen.take(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Hostile, ::testing::ValuesIn(hostile_cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace quickserve::test

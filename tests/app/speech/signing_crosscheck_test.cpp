// Polly requests drawn from a seeded generator, signed by our code, by the
// fake service's checker (which reads the request as it travels) and, where
// its rules are the same (no empty query piece, no "+", queries already in
// canonical form), by Debian's botocore.

#include <random>

#include <kesmo/app/speech/provider.hpp>
#include <kesmo/app/speech/signing.hpp>
#include <kesmo/http/url.hpp>

#include "app/speech/speech_support.hpp"

namespace kesmo::app::speech {
namespace {

using namespace testing;

// One request as drawn, before it is signed. The path and query are already percent-encoded. The
// body stays empty for a GET, and the test then passes no body and no content type.
struct Drawn {
    std::string method;
    std::string path_and_query;
    std::string body;
    std::string region;
    std::chrono::system_clock::time_point time;
    // Starts true and is only ever cleared: by the path with an encoded slash, by an empty query
    // piece or by a "+" in a value. One of these keeps the whole request away from botocore.
    bool botocore_agrees = true;
};

// A single engine serves the draws in call order, so adding, removing or moving one changes the
// requests after it. The standard fixes what mt19937 yields but not how uniform_int_distribution
// uses it, so the same seed may draw other requests under another standard library.
class Generator {
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    Drawn next() {
        Drawn drawn;
        drawn.method = pick({"GET", "POST"});
        drawn.region = pick({"us-east-1", "eu-west-1", "ap-southeast-2"});
        // The sum is computed in int: at most 1420070400 + 630720000 = 2050790400, still below
        // 2147483647. A much wider span would overflow.
        drawn.time = std::chrono::system_clock::time_point(
            std::chrono::seconds(1420070400 + number(0, 630720000)));
        drawn.path_and_query = pick({"/v1/speech", "/v1/voices", "/v1/lexicons/Lex-1"});
        if (number(0, 5) == 0) {
            drawn.path_and_query = "/v1/lexicons/a%2Fb";
            drawn.botocore_agrees = false; // it encodes the path once more
        }
        // No pieces leave the path without a "?". A single piece that comes out empty gives a bare
        // "?" at the end; a later empty one gives "&&" or a trailing "&".
        const int pieces = number(0, 5);
        for (int i = 0; i < pieces; ++i) {
            drawn.path_and_query += i == 0 ? '?' : '&';
            drawn.path_and_query += piece(drawn);
        }
        if (drawn.method == "POST")
            drawn.body = body();
        return drawn;
    }

private:
    int number(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    // The list must not be empty: number(0, -1) would break the rule of uniform_int_distribution
    // that low is not above high.
    std::string pick(std::initializer_list<const char*> choices) {
        return *(choices.begin() + number(0, static_cast<int>(choices.size()) - 1));
    }

    // One query piece: a name, maybe "=" and a value, each in one of the
    // forms a URL may hold.
    std::string piece(Drawn& drawn) {
        // Of 15 equal outcomes one is an empty piece, one a bare name, and 13 are a name, "=" and
        // a value that may itself be empty.
        switch (number(0, 14)) {
        case 0:
            drawn.botocore_agrees = false;
            return ""; // an empty piece
        case 1:
            return pick({"Engine", "flag"}); // no "="
        default:
            break;
        }
        // Drawn in a statement of its own, since the operands of + have no fixed order of
        // evaluation and the seed would no longer settle which draw comes first.
        const std::string name =
            pick({"NextToken", "Engine", "LanguageCode", "a", "B", "x-y", "~z", "%C3%A9"});
        return name + "=" + value(drawn);
    }

    std::string value(Drawn& drawn) {
        std::string out;
        const int length = number(0, 8);
        for (int i = 0; i < length; ++i)
            switch (number(0, 15)) {
            case 0:
                out += "+"; // a space in a form
                drawn.botocore_agrees = false;
                break;
            case 1:
                out += pick({"%2F", "%2B", "%20", "%3D", "%26"});
                break;
            case 2:
                out += pick({"%C3%A9", "%E2%82%AC", "%F0%9F%98%80"}); // UTF-8
                break;
            case 3:
                out += pick({"-", ".", "_", "~"});
                break;
            default:
                out += static_cast<char>(pick({"a", "Z", "0", "m", "q"})[0]);
            }
        return out;
    }

    // The pieces go into a JSON string unescaped, so each must be legal there as it stands: "\\n"
    // is a backslash and an n, the JSON escape, not a line break.
    std::string body() {
        std::string text = R"({"Text":")";
        const int length = number(1, 40);
        for (int i = 0; i < length; ++i)
            text += pick(
                {"a", " ", "\xC3\xA9", "\xE2\x82\xAC", "<", "&amp;", "\\n", "\xF0\x9F\x98\x80"});
        return text + R"(","VoiceId":"Joanna"})";
    }

    std::mt19937 m_random;
};

// Standard base64 with padding, so that bodies of any bytes fit in a JSON line. Three bytes become
// four digits: "Hi!" gives "SGkh", "Hi" gives "SGk=", "H" gives "SA==", and no bytes give an empty
// string.
std::string base64(std::string_view bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter for UTF-8: a negative char such as \xC3 would spread its sign over the
        // upper bits, and v >> 18 would leave the 64 digits. With them v stays below 2^24.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
    }
    return out;
}

// A final line break adds no empty line, while blank lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b". This lets the test compare the number of answers with the number of requests.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // On a last line without a break, end is npos and the count is huge; substr cuts it to
        // what is left.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(SigningCrosscheck, ThreeSignersAgreeOnSeededPollyRequests) {
    // A writable array, because mkdtemp puts the folder's real name over the X characters in
    // place.
    char pattern[] = "/tmp/kesmo-signing-XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    Generator generator(20240305);
    std::string checker_input;
    std::string botocore_input;
    std::vector<std::string> ours;
    std::vector<std::string> ours_for_botocore;
    std::size_t with_botocore = 0;
    for (int i = 0; i < 300; ++i) {
        const Drawn drawn = generator.next();
        ProviderSettings settings;
        // The clock returns the drawn time, so a signature depends on the seed and not on when the
        // test runs.
        settings.utc_now = [time = drawn.time] { return time; };
        const auto opened =
            open_provider(Provider::polly,
                          Credentials{"AKIDSEEDED", "seeded/secret+key", drawn.region}, settings);
        ASSERT_TRUE(opened) << opened.error().message;
        const ProviderClient& client = *opened;
        std::optional<RequestBody> body;
        if (!drawn.body.empty())
            body = RequestBody{"application/json", drawn.body};
        const auto request = authorized_request(client, drawn.method, drawn.path_and_query, body);
        ASSERT_TRUE(request) << drawn.path_and_query;
        std::string authorization, date;
        for (const http::Header& header : request->headers) {
            if (header.name == "Authorization")
                authorization = header.value;
            if (header.name == "X-Amz-Date")
                date = header.value;
        }
        const auto url = http::parse_url(request->url);
        ASSERT_TRUE(url);
        // Taken from the URL of the signed request rather than from the draw, so the checker sees
        // what our code would send. An empty query leaves no "?".
        const std::string target = url->path + (url->query.empty() ? "" : "?" + url->query);
        json::Object headers{{"host", url->host}, {"x-amz-date", date}};
        if (!drawn.body.empty())
            headers.set("content-type", "application/json");
        checker_input += json::write_compact(json::Object{{"method", drawn.method},
                                                          {"target", target},
                                                          {"headers", std::move(headers)},
                                                          {"body_b64", base64(drawn.body)},
                                                          {"secret", "seeded/secret+key"},
                                                          {"authorization", authorization}}) +
                         "\n";
        // The signature is the last member of the header and is hexadecimal, so it follows the
        // last "=". Without an Authorization header, npos + 1 wraps to 0 and the result is an
        // empty string, which shows up in the comparison below.
        ours.push_back(authorization.substr(authorization.rfind('=') + 1));
        if (drawn.botocore_agrees) {
            ++with_botocore;
            botocore_input += json::write_compact(json::Object{{"method", drawn.method},
                                                               {"url", request->url},
                                                               {"body_b64", base64(drawn.body)},
                                                               {"key", "AKIDSEEDED"},
                                                               {"secret", "seeded/secret+key"},
                                                               {"region", drawn.region},
                                                               {"time", date}}) +
                              "\n";
            // Here the whole header is compared, so the credential scope and the list of signed
            // headers must match too, not just the signature.
            ours_for_botocore.push_back(authorization);
        }
    }
    // Each stream is a temporary that is flushed and closed at the end of its statement, before
    // Python opens the file.
    std::ofstream(folder / "checker.jsonl") << checker_input;
    std::ofstream(folder / "botocore.jsonl") << botocore_input;

    const auto checker = lines_of(command_output("/usr/bin/python3 " KESMO_SOURCE_DIR
                                                 "/tests/app/speech/fake_providers.py sign < " +
                                                 (folder / "checker.jsonl").string()));
    // Answers are matched to requests by position, so the counts must agree before the loop uses
    // one index for both.
    ASSERT_EQ(checker.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(checker[i], ours[i]) << "request " << i << ": " << lines_of(checker_input)[i];

    const auto botocore = lines_of(command_output("/usr/bin/python3 " KESMO_SOURCE_DIR
                                                  "/tests/app/speech/botocore_sign.py < " +
                                                  (folder / "botocore.jsonl").string()));
    ASSERT_EQ(botocore.size(), ours_for_botocore.size());
    // By the generator's odds roughly 45% of the requests qualify, near 135 of 300. A change that
    // makes exceptions much more common fails here instead of quietly thinning the comparison.
    EXPECT_GT(with_botocore, 100u); // the comparison covers a good part of the draw
    for (std::size_t i = 0; i < botocore.size(); ++i)
        EXPECT_EQ(botocore[i], ours_for_botocore[i]) << lines_of(botocore_input)[i];
    // A failed ASSERT returns earlier and leaves the two input files in the folder; a failed
    // EXPECT does not.
    fs::remove_all(folder);
}

} // namespace
} // namespace kesmo::app::speech

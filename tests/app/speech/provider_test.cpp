#include <gtest/gtest.h>

#include <kesmo/app/speech/provider.hpp>
#include <kesmo/app/speech/signing.hpp>
#include <kesmo/http/url.hpp>

namespace kesmo::app::speech {
namespace {

TEST(HmacSha256, MeetsRfc4231) {
    std::string key4;
    for (int i = 1; i <= 25; ++i)
        key4 += static_cast<char>(i);
    struct Row {
        const char* name;
        std::string key;
        std::string message;
        const char* digest;
    };
    const Row rows[] = {
        {"case 1", std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", key4, std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 6: a key above 64 bytes", std::string(131, '\xaa'),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hex_of(hmac_sha256(row.key, row.message)), row.digest);
    }
}

TEST(AwsSignature, MeetsThePublishedValues) {
    EXPECT_EQ(hex_of(aws_signing_key("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "20120215",
                                     "us-east-1", "iam")),
              "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");

    // The test suite's get-vanilla request.
    const Signature vanilla =
        aws_signature({.method = "GET",
                       .host = "example.amazonaws.com",
                       .path = "/",
                       .query = "",
                       .body = "",
                       .request_time = "20150830T123600Z",
                       .region = "us-east-1",
                       .service = "service",
                       .access_key = "AKIDEXAMPLE",
                       .secret_key = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"});
    EXPECT_EQ(vanilla.canonical_request,
              "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\n"
              "host;x-amz-date\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(vanilla.string_to_sign,
              "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
              "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
    EXPECT_EQ(vanilla.signature,
              "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
    EXPECT_EQ(vanilla.authorization,
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
              "SignedHeaders=host;x-amz-date, "
              "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

TEST(AwsSignature, CanonicalQueries) {
    struct Row {
        const char* query;
        const char* canonical;
    };
    const Row rows[] = {
        {"", ""},
        {"&&", ""},
        {"b=2&a=1", "a=1&b=2"},
        {"a=2&a=1&a=", "a=&a=1&a=2"},
        {"flag", "flag="},
        {"Text=a+b", "Text=a%20b"},
        {"t=a%2Fb%2Bc", "t=a%2Fb%2Bc"},
        {"t=a%2fb", "t=a%2Fb"},
        {"t=100%zz", "t=100%25zz"},
        {"t=%C3%A9&t=\xC3\xA9", "t=%C3%A9&t=%C3%A9"},
        {"x=~-._*", "x=~-._%2A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(aws_canonical_query(row.query), row.canonical);
    }
    EXPECT_EQ(percent_encode_unreserved("a/b+c d\xC3\xA9~"), "a%2Fb%2Bc%20d%C3%A9~");
}

TEST(AwsSignature, RequestTimesAreUtc) {
    using namespace std::chrono;
    EXPECT_EQ(aws_request_time(sys_days{2015y / August / 30} + 12h + 36min), "20150830T123600Z");
}

class PollyRequests : public ::testing::Test {
protected:
    PollyRequests() {
        ProviderSettings settings;
        settings.utc_now = [] {
            using namespace std::chrono;
            return system_clock::time_point(sys_days{2024y / March / 5} + 7h + 8min + 9s);
        };
        client = *open_provider(Provider::polly,
                                Credentials{"AKIDTEST", "secret/+key", " US-East-1 "}, settings);
    }

    // The signature of the request as the URL it is sent to holds it.
    Signature expected(const http::Request& request) const {
        const auto url = http::parse_url(request.url);
        return aws_signature({.method = request.method,
                              .host = url->host,
                              .path = url->path,
                              .query = url->query,
                              .body = request.body ? std::string_view(*request.body) : "",
                              .request_time = "20240305T070809Z",
                              .region = "us-east-1",
                              .service = "polly",
                              .access_key = "AKIDTEST",
                              .secret_key = "secret/+key"});
    }
    static std::optional<std::string> header(const http::Request& request, std::string_view name) {
        for (const http::Header& header : request.headers)
            if (header.name == name)
                return header.value;
        return std::nullopt;
    }

    ProviderClient client;
};

TEST_F(PollyRequests, AGetWithoutQueryOrBodySignsTwoHeaders) {
    const http::Request request = *authorized_request(client, "GET", "/v1/voices");
    EXPECT_EQ(request.url, "https://polly.us-east-1.amazonaws.com/v1/voices");
    const Signature signature = expected(request);
    EXPECT_EQ(signature.canonical_request,
              "GET\n/v1/voices\n\nhost:polly.us-east-1.amazonaws.com\nx-amz-date:20240305T070809Z\n"
              "\nhost;x-amz-date\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(header(request, "Authorization"), signature.authorization);
    EXPECT_EQ(header(request, "X-Amz-Date"), "20240305T070809Z");
    EXPECT_EQ(header(request, "Content-Type"), std::nullopt);
}

TEST_F(PollyRequests, QueriesTravelAsWrittenAndAreSignedDecoded) {
    const std::string token = percent_encode_unreserved("a/b+c");
    const http::Request paged = *authorized_request(
        client, "GET", "/v1/voices?IncludeAdditionalLanguageCodes=true&NextToken=" + token);
    EXPECT_EQ(paged.url, "https://polly.us-east-1.amazonaws.com/v1/"
                         "voices?IncludeAdditionalLanguageCodes=true&NextToken=a%2Fb%2Bc");
    EXPECT_NE(expected(paged).canonical_request.find(
                  "\nIncludeAdditionalLanguageCodes=true&NextToken=a%2Fb%2Bc\n"),
              std::string::npos);
    EXPECT_EQ(header(paged, "Authorization"), expected(paged).authorization);

    const http::Request plus = *authorized_request(client, "GET", "/v1/voices?Name=a+b");
    EXPECT_EQ(plus.url, "https://polly.us-east-1.amazonaws.com/v1/voices?Name=a+b");
    EXPECT_NE(expected(plus).canonical_request.find("\nName=a%20b\n"), std::string::npos);
    EXPECT_EQ(header(plus, "Authorization"), expected(plus).authorization);
}

TEST_F(PollyRequests, APostSignsItsJsonContentTypeFirst) {
    const http::Request request = *authorized_request(
        client, "POST", "/v1/speech", RequestBody{"application/json", R"({"Text":"x"})"});
    const Signature signature = expected(request);
    EXPECT_EQ(signature.signed_headers, "content-type;host;x-amz-date");
    EXPECT_TRUE(signature.canonical_request.starts_with(
        "POST\n/v1/speech\n\ncontent-type:application/json\nhost:"));
    EXPECT_EQ(header(request, "Authorization"), signature.authorization);
    EXPECT_EQ(header(request, "Content-Type"), "application/json");
    EXPECT_EQ(request.body, R"({"Text":"x"})");
}

TEST(OpenProvider, NormalisesTheRegionAndChoosesTheServiceHost) {
    struct Row {
        const char* name;
        Provider provider;
        Credentials credentials;
        const char* result; // the base URL, or the message
    };
    const Row rows[] = {
        {"Azure region trimmed and lower-cased",
         Provider::azure,
         {"k", "", " EastUS "},
         "https://eastus.tts.speech.microsoft.com/"},
        {"Polly's second label",
         Provider::polly,
         {"k", "s", "eu-west-1"},
         "https://polly.eu-west-1.amazonaws.com/"},
        {"ElevenLabs without region and secret",
         Provider::elevenlabs,
         {"k", "", ""},
         "https://api.elevenlabs.io/"},
        {"a space inside the region",
         Provider::azure,
         {"k", "", "east us"},
         "Enter the credentials first."},
        {"a region that would name another host",
         Provider::polly,
         {"k", "s", "evil.com/x"},
         "Enter the credentials first."},
        {"Polly without secret",
         Provider::polly,
         {"k", " ", "us-east-1"},
         "Enter the credentials first."},
        {"a key of white space",
         Provider::elevenlabs,
         {" \t", "", ""},
         "Enter the credentials first."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto opened = open_provider(row.provider, row.credentials);
        EXPECT_EQ(opened ? opened->base_url : opened.error().message, row.result);
    }
    // Key and secret stay exactly as stored.
    const auto opened = open_provider(Provider::polly, Credentials{" k ", " s ", "US-EAST-1"});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->credentials.key, " k ");
    EXPECT_EQ(opened->credentials.secret, " s ");
    EXPECT_EQ(opened->credentials.region, "us-east-1");
}

TEST(SpeechFailureText, IsCompactInItsMemberOrder) {
    EXPECT_EQ(speech_failure(Provider::azure, "credentials", "", 401),
              R"({"detail":"","provider":"azure","speech":"credentials","status":401})");
    const std::string escaped = speech_failure(Provider::polly, "other", "say \"hi\"\nnow", 0);
    EXPECT_EQ(escaped,
              R"({"detail":"say \"hi\"\nnow","provider":"polly","speech":"other","status":0})");
    const auto read = read_speech_failure(escaped);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->detail, "say \"hi\"\nnow");
    EXPECT_FALSE(read_speech_failure("Enter the credentials first."));
    EXPECT_FALSE(read_speech_failure(R"({"speech":5})"));
}

} // namespace
} // namespace kesmo::app::speech

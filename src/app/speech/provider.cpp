/*
 * Turns a provider choice and its credentials into a client, and a client into requests that carry
 * the provider's own form of authorization. open_provider normalizes and checks the credentials,
 * builds two HTTP clients and fixes the base URL; authorized_request then resolves paths against
 * that URL and adds either a key header or an AWS signature. Failures of a provider travel as JSON
 * inside the error text, written by speech_failure and read back by read_speech_failure.
 */
#include <kesmo/app/speech/provider.hpp>
#include <kesmo/app/speech/signing.hpp>
#include <kesmo/http/url.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>

namespace kesmo::app::speech {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view enter_credentials = "Enter the credentials first.";

// The region goes into the host name as it stands, so it must have passed is_region_text first.
// Region "eu-west-1" gives "polly.eu-west-1.amazonaws.com" for Polly; ElevenLabs has one host and
// ignores the region.
std::string service_host(Provider provider, const std::string& region) {
    switch (provider) {
    case Provider::elevenlabs:
        return "api.elevenlabs.io";
    case Provider::azure:
        return region + ".tts.speech.microsoft.com";
    case Provider::polly:
        return "polly." + region + ".amazonaws.com";
    }
    return {};
}

} // namespace

// These ids are also written into failure JSON and compared with the provider named in a speech
// info, so changing one breaks the match with text that already holds it.
std::string_view provider_id(Provider provider) {
    switch (provider) {
    case Provider::elevenlabs:
        return "elevenlabs";
    case Provider::azure:
        return "azure";
    case Provider::polly:
        return "polly";
    }
    return {};
}

std::optional<Provider> provider_from_id(std::string_view id) {
    for (const Provider provider : providers)
        if (provider_id(provider) == id)
            return provider;
    return std::nullopt;
}

std::string provider_display_name(std::string_view id) {
    if (id == "elevenlabs")
        return "ElevenLabs";
    if (id == "azure")
        return "Azure AI Speech";
    if (id == "polly")
        return "Amazon Polly";
    // An unknown id is shown unchanged, so the caller still has something to display.
    return std::string(id);
}

// Each copy of the credentials wipes its own key and secret when it goes away. The region is not
// treated as secret.
Credentials::~Credentials() {
    http::wipe(key);
    http::wipe(secret);
}

// Accepts ASCII letters, digits and hyphens only. A dot or a slash would change which host the URL
// names once service_host has joined the parts.
bool is_region_text(std::string_view region) {
    if (region.empty())
        return false;
    for (const char c : region)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-'))
            return false;
    return true;
}

// What is required depends on the provider: a key for each of them, a secret for Polly alone, and
// a region for Azure and Polly. White space alone counts as a missing key or secret, but the
// region is checked untrimmed, so " eastus" is refused here unless the caller trims it first, as
// open_provider does.
Result<void> check_voice_credentials(Provider provider, const Credentials& credentials) {
    if (text::trim_white_space(credentials.key).empty())
        return fail(std::string(enter_credentials));
    if (provider == Provider::polly && text::trim_white_space(credentials.secret).empty())
        return fail(std::string(enter_credentials));
    if (provider != Provider::elevenlabs && !is_region_text(credentials.region))
        return fail(std::string(enter_credentials));
    return {};
}

std::string speech_failure(Provider provider, std::string_view failure_class,
                           std::string_view detail, std::uint16_t status) {
    // The writer puts members in name order, which is the travelling order.
    return json::write_compact(json::Object{{"detail", detail},
                                            {"provider", provider_id(provider)},
                                            {"speech", failure_class},
                                            {"status", json::Value::integer(status)}});
}

Error speech_error(Provider provider, std::string_view failure_class, std::string_view detail,
                   std::uint16_t status) {
    return Error(speech_failure(provider, failure_class, detail, status));
}

// Tells a provider failure from an ordinary error message. Only a JSON object with a string member
// "speech" counts; the other members are optional, and one of the wrong type is passed over
// without rejecting the whole failure.
std::optional<SpeechFailure> read_speech_failure(std::string_view text) {
    const auto value = json::parse(text);
    if (!value || !value->is_object())
        return std::nullopt;
    const json::Value* speech = value->find("speech");
    if (!speech || !speech->is_string())
        return std::nullopt;
    SpeechFailure failure;
    failure.speech = speech->as_string();
    if (const json::Value* provider = value->find("provider"); provider && provider->is_string())
        failure.provider = provider->as_string();
    if (const json::Value* detail = value->find("detail"); detail && detail->is_string())
        failure.detail = detail->as_string();
    if (const json::Value* status = value->find("status"); status && status->is_number())
        if (const auto number = status->as_integer(); number && *number >= 0 && *number <= 65535)
            failure.status = static_cast<std::uint16_t>(*number);
    return failure;
}

// sample_client_config starts from this result and replaces only the redirect rules, so a change
// to the user agent or the two time limits reaches both clients.
http::ClientConfig api_client_config() {
    http::ClientConfig config;
    config.user_agent = std::string(user_agent);
    config.redirects.most_urls = 1;
    config.first_byte_limit = 120s;
    config.idle_limit = 120s;
    return config;
}

http::ClientConfig sample_client_config() {
    http::ClientConfig config = api_client_config();
    config.redirects.most_urls = 10;
    config.redirects.https_only = true;
    return config;
}

Result<ProviderClient> open_provider(Provider provider, const Credentials& credentials,
                                     const ProviderSettings& settings) {
    ProviderClient client;
    client.provider = provider;
    client.credentials = credentials;
    // Normalized before the check and before the host is built, so " EastUS " becomes "eastus" and
    // passes. The same lowercase form later enters the AWS signature's scope.
    client.credentials.region = text::ascii_lowercase(text::trim_white_space(credentials.region));
    KESMO_TRY(check_voice_credentials(provider, client.credentials));
    // The region is a region text by now, so it names a host of the service.
    const std::string host = service_host(provider, client.credentials.region);
    client.api_client = std::make_shared<const http::Client>(
        KESMO_TRY(http::Client::create(api_client_config(), settings.clock)));
    client.sample_client = std::make_shared<const http::Client>(
        KESMO_TRY(http::Client::create(sample_client_config(), settings.clock)));
    const auto base = http::parse_url("https://" + host + "/");
    if (!base)
        return fail(std::string(enter_credentials));
    client.base_url = base->text;
    client.settings = settings;
    return client;
}

Result<http::Request> authorized_request(const ProviderClient& client, std::string_view method,
                                         std::string_view path, std::optional<RequestBody> body) {
    // The request and the signature both take their parts from this one resolved URL, so what is
    // signed matches what is sent.
    const auto url = http::resolve_url(client.base_url, path);
    if (!url)
        return fail(speech_error(client.provider, "other"));
    http::Request request;
    request.method = std::string(method);
    request.url = url->text;
    switch (client.provider) {
    case Provider::elevenlabs:
        request.headers.push_back({"xi-api-key", client.credentials.key});
        break;
    case Provider::azure:
        request.headers.push_back({"Ocp-Apim-Subscription-Key", client.credentials.key});
        break;
    case Provider::polly: {
        // Settings may supply their own clock; without one the system clock is used.
        const auto now =
            client.settings.utc_now ? client.settings.utc_now() : std::chrono::system_clock::now();
        // Formatted once and used for both the signature and the X-Amz-Date header. Reading the
        // clock twice could give two different seconds, and the signature would not match.
        const std::string time = aws_request_time(now);
        // A port in the URL belongs to the signed host, as in "localhost:8080"; without one the
        // bare host is signed.
        const std::string host = url->port ? url->host + ":" + *url->port : url->host;
        const Signature signature =
            aws_signature({.method = method,
                           .host = host,
                           .path = url->path,
                           .query = url->query,
                           .body = body ? std::string_view(body->bytes) : std::string_view(),
                           .request_time = time,
                           .region = client.credentials.region,
                           .service = "polly",
                           .access_key = client.credentials.key,
                           .secret_key = client.credentials.secret});
        request.headers.push_back({"Authorization", signature.authorization});
        request.headers.push_back({"X-Amz-Date", time});
        break;
    }
    }
    if (body) {
        request.headers.push_back({"Content-Type", body->content_type});
        // Moved out only after the switch, because the Polly signature hashes these bytes through
        // a view.
        request.body = std::move(body->bytes);
        http::wipe(body->bytes);
    }
    return request;
}

} // namespace kesmo::app::speech

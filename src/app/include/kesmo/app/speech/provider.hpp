#pragma once

// The three text-to-speech services, the account data a user enters for
// each, the one failure record of every provider operation, and the opened
// provider: its service host and its two HTTP clients, made for one
// operation and dropped after it.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/http/client.hpp>

namespace kesmo::app::speech {

// In the provider order: wherever voices of several providers meet, they
// come in this order.
enum class Provider { elevenlabs, azure, polly };

inline constexpr std::array<Provider, 3> providers{Provider::elevenlabs, Provider::azure,
                                                   Provider::polly};

// "elevenlabs", "azure", "polly".
[[nodiscard]] std::string_view provider_id(Provider provider);
[[nodiscard]] std::optional<Provider> provider_from_id(std::string_view id);
// "ElevenLabs", "Azure AI Speech", "Amazon Polly"; any other id is itself.
[[nodiscard]] std::string provider_display_name(std::string_view id);

// One provider's account data. Key and secret are wiped when a value goes.
struct Credentials {
    std::string key;    // API key, subscription key or access key id
    std::string secret; // the Polly secret access key
    std::string region; // Azure or AWS region; empty for ElevenLabs

    Credentials() = default;
    Credentials(std::string key_text, std::string secret_text, std::string region_text)
        : key(std::move(key_text)), secret(std::move(secret_text)), region(std::move(region_text)) {
    }
    Credentials(const Credentials&) = default;
    Credentials& operator=(const Credentials&) = default;
    ~Credentials();
};

// Whether a region text holds only ASCII letters, digits and "-" (and
// something).
[[nodiscard]] bool is_region_text(std::string_view region);

// "Enter the credentials first." unless the trimmed key is there, Polly's
// trimmed secret too, and Azure's and Polly's region is a region text (not
// trimmed here: callers trim it first).
[[nodiscard]] Result<void> check_voice_credentials(Provider provider,
                                                   const Credentials& credentials);

// A failed provider operation as it travels: the compact JSON object
// {"detail","provider","speech","status"} (members in that order).
struct SpeechFailure {
    std::string speech; // the failure class
    std::string provider;
    std::string detail;
    std::uint16_t status = 0;
};

[[nodiscard]] std::string speech_failure(Provider provider, std::string_view failure_class,
                                         std::string_view detail, std::uint16_t status);
// The same text as the error of an operation.
[[nodiscard]] Error speech_error(Provider provider, std::string_view failure_class,
                                 std::string_view detail = {}, std::uint16_t status = 0);
// The failure a text holds: an object with a text member "speech"; the
// other members as far as they have the expected form.
[[nodiscard]] std::optional<SpeechFailure> read_speech_failure(std::string_view text);

// How much of an answer is read before it counts as too large.
struct AnswerLimits {
    std::uint64_t audio = 64ull << 20;  // an accepted audio answer
    std::uint64_t other = 32ull << 20;  // an accepted answer of another kind
    std::uint64_t refused = 1ull << 20; // an answer that is not accepted
};

// What an opened provider measures its limits and signatures on. Defaults
// are the product's; tests move the clocks and shrink the body limits.
struct ProviderSettings {
    http::Clock clock; // monotonic, for the time limits (steady clock when empty)
    std::function<std::chrono::system_clock::time_point()> utc_now; // for signing
    AnswerLimits limits;
};

struct ProviderClient {
    Provider provider = Provider::elevenlabs;
    // The region normalised; key and secret exactly as stored.
    Credentials credentials;
    std::string base_url; // the service host over HTTPS, path "/"
    std::shared_ptr<const http::Client> api_client;
    std::shared_ptr<const http::Client> sample_client;
    ProviderSettings settings;
};

inline constexpr std::string_view user_agent = "KesmoStudio/4.1.0";

// The API client follows no redirect; the sample client follows HTTPS
// redirects until ten URLs were visited. Both give up when an answer has
// not begun 120 s after the start, or 120 s pass without data.
[[nodiscard]] http::ClientConfig api_client_config();
[[nodiscard]] http::ClientConfig sample_client_config();

// Fails with "Enter the credentials first." or the HTTP client's own text.
[[nodiscard]] Result<ProviderClient> open_provider(Provider provider,
                                                   const Credentials& credentials,
                                                   const ProviderSettings& settings = {});

struct RequestBody {
    std::string content_type;
    std::string bytes;
};

// The request for a path (with its query) of the service, authenticated as
// the service asks: the key header, or Signature Version 4 for Polly. A
// path that cannot be resolved is the failure "other".
[[nodiscard]] Result<http::Request> authorized_request(const ProviderClient& client,
                                                       std::string_view method,
                                                       std::string_view path,
                                                       std::optional<RequestBody> body = {});

} // namespace kesmo::app::speech

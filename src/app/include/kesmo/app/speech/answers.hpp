#pragma once

// Sending a provider request and reading its answer under a size limit;
// every failed exchange becomes one classified failure, read from each
// service's own error shapes: Polly's error type header or JSON "__type",
// ElevenLabs' JSON "detail", Azure's plain text and status.

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/app/speech/provider.hpp>
#include <kesmo/error.hpp>
#include <kesmo/http/client.hpp>

namespace kesmo::app::speech {

enum class Expect { audio, other };

// An answer that passed the checks: a status from 200 to 299 and, for
// audio, an audio content type.
struct ProviderAnswer {
    std::string bytes;
    std::uint16_t status = 0;
};

// The failure text, or "Canceled" (plain) when `cancel` stopped it.
[[nodiscard]] Result<ProviderAnswer> receive_answer(const ProviderClient& client,
                                                    const http::Request& request, Expect expect,
                                                    const http::Cancel& cancel = {});

// The text of the innermost cause of a transfer error.
[[nodiscard]] std::string describe_request_error(const http::TransferError& error);
// "timeout" or "network", with the innermost cause as the detail.
[[nodiscard]] Error transport_failure(Provider provider, const http::TransferError& error,
                                      std::uint16_t status);
[[nodiscard]] std::string_view status_failure_class(long status);

// The failure of an answer that was not accepted, by the provider's rules.
[[nodiscard]] Error classify_refusal(Provider provider, std::uint16_t status,
                                     std::string_view error_type, std::string_view body);

} // namespace kesmo::app::speech

#include <optional>

#include <kesmo/app/speech/answers.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/unicode.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app::speech {

namespace {

bool is_visible_text(std::string_view value) {
    for (const char c : value)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E)))
            return false;
    return true;
}

std::string_view trim(std::string_view text) {
    return text::trim_white_space(text);
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

const json::Value* text_member(const json::Value* object, std::string_view name) {
    if (object == nullptr)
        return nullptr;
    const json::Value* member = object->find(name);
    return member && member->is_string() ? member : nullptr;
}

std::string_view polly_class(std::string_view type) {
    struct Row {
        std::string_view type;
        std::string_view failure_class;
    };
    static constexpr Row rows[] = {
        {"RequestExpired", "clock"},
        {"IncompleteSignature", "credentials"},
        {"InvalidClientTokenId", "credentials"},
        {"SignatureDoesNotMatch", "credentials"},
        {"InvalidSignatureException", "credentials"},
        {"UnrecognizedClientException", "credentials"},
        {"MissingAuthenticationTokenException", "credentials"},
        {"ThrottlingException", "quota"},
        {"LimitExceededException", "quota"},
        {"ServiceQuotaExceededException", "quota"},
        {"AccessDeniedException", "permission"},
        {"ServiceFailureException", "service_unavailable"},
        {"ServiceUnavailableException", "service_unavailable"},
        {"TextLengthExceededException", "too_long"},
        {"EngineNotSupportedException", "engine_unsupported"},
        {"LanguageNotSupportedException", "voice_unavailable"},
    };
    for (const Row& row : rows)
        if (row.type == type)
            return row.failure_class;
    return {};
}

std::string_view elevenlabs_class(std::string_view code) {
    struct Row {
        std::string_view code;
        std::string_view failure_class;
    };
    static constexpr Row rows[] = {
        {"invalid_api_key", "credentials"},
        {"missing_api_key", "credentials"},
        {"forbidden", "permission"},
        {"missing_permissions", "permission"},
        {"insufficient_permissions", "permission"},
        {"quota_exceeded", "quota"},
        {"insufficient_credits", "quota"},
        {"rate_limit_exceeded", "quota"},
        {"concurrent_limit_exceeded", "quota"},
        {"too_many_concurrent_requests", "quota"},
        {"system_busy", "service_unavailable"},
        {"maintenance", "service_unavailable"},
        {"service_unavailable", "service_unavailable"},
        {"text_too_long", "too_long"},
        {"max_character_limit_exceeded", "too_long"},
        {"voice_not_found", "voice_unavailable"},
        {"voice_access_denied", "voice_unavailable"},
        {"invalid_voice_id", "voice_unavailable"},
        {"model_not_found", "voice_unavailable"},
        {"model_access_denied", "voice_unavailable"},
        {"unsupported_model", "voice_unavailable"},
    };
    for (const Row& row : rows)
        if (row.code == code)
            return row.failure_class;
    return {};
}

Error polly_refusal(std::uint16_t status, std::string_view error_type, std::string_view body) {
    const auto json = json::parse(body);
    const json::Value* object = json && json->is_object() ? &*json : nullptr;
    std::string type(trim(error_type.substr(0, error_type.find(':'))));
    if (type.empty())
        if (const json::Value* named = text_member(object, "__type")) {
            std::string_view name = named->as_string();
            if (const std::size_t hash = name.rfind('#'); hash != std::string_view::npos)
                name.remove_prefix(hash + 1);
            type = std::string(name.substr(0, name.find(':')));
        }
    std::string detail;
    if (const json::Value* message = text_member(object, "message");
        message && !message->as_string().empty())
        detail = message->as_string();
    else if (const json::Value* other = text_member(object, "Message"))
        detail = other->as_string();
    if (detail.empty())
        detail = type;
    const std::string lower = text::ascii_lowercase(detail);
    std::string_view failure_class;
    if (contains(lower, "signature expired") || contains(lower, "signature not yet current"))
        failure_class = "clock";
    else
        failure_class = polly_class(type);
    if (failure_class.empty())
        failure_class = status_failure_class(status);
    return speech_error(Provider::polly, failure_class, detail, status);
}

Error azure_refusal(std::uint16_t status, std::string_view body) {
    std::string text;
    text::append_lossy_utf8(text, body);
    std::string detail(trim(text));
    if (detail.starts_with('<') || text::utf16_length(detail) > 500)
        detail.clear();
    std::string_view failure_class = status_failure_class(status);
    if (status == 400 && contains(text::ascii_lowercase(detail), "too long"))
        failure_class = "too_long";
    else if (status == 429)
        failure_class = "voice_busy";
    return speech_error(Provider::azure, failure_class, detail, status);
}

Error elevenlabs_refusal(std::uint16_t status, std::string_view body) {
    const auto json = json::parse(body);
    const json::Value* detail = json ? json->find("detail") : nullptr;
    std::string code;
    if (const json::Value* named = text_member(detail, "code");
        named && !named->as_string().empty())
        code = named->as_string();
    else if (const json::Value* state = text_member(detail, "status"))
        code = state->as_string();
    std::string text;
    if (detail && detail->is_array()) {
        for (const json::Value& entry : detail->as_array())
            if (const json::Value* message = text_member(&entry, "msg");
                message && !message->as_string().empty()) {
                if (!text.empty())
                    text += ' ';
                text += message->as_string();
            }
    } else if (detail && detail->is_string()) {
        text = detail->as_string();
    } else if (const json::Value* message = text_member(detail, "message")) {
        text = message->as_string();
    }
    std::string_view failure_class = elevenlabs_class(code);
    if (failure_class.empty())
        failure_class = status_failure_class(status);
    return speech_error(Provider::elevenlabs, failure_class, text, status);
}

// Reads one answer: decides at its head whether it is accepted, then keeps
// its body up to the limit that decision sets.
class AnswerReader final : public http::Receiver {
public:
    AnswerReader(const ProviderClient& client, Expect expect)
        : m_client(client), m_expect(expect) {}

    Next head(const http::Head& head) override {
        m_got_head = true;
        m_status = static_cast<std::uint16_t>(head.status);
        m_accepted = head.status >= 200 && head.status <= 299;
        if (m_accepted && m_expect == Expect::audio) {
            const auto type = head.header("content-type");
            const std::string lower =
                type && is_visible_text(*type) ? text::ascii_lowercase(*type) : std::string();
            m_accepted = lower.size() >= 6 && lower.starts_with("audio/");
        }
        if (const auto type = head.header("x-amzn-ErrorType"); type && is_visible_text(*type))
            m_error_type = std::string(*type);
        const AnswerLimits& limits = m_client.settings.limits;
        m_limit = !m_accepted                 ? limits.refused
                  : m_expect == Expect::audio ? limits.audio
                                              : limits.other;
        if (m_accepted && head.content_length && *head.content_length > m_limit)
            return too_large();
        return Next::more;
    }

    Next body(std::string_view piece) override {
        if (m_body.size() + piece.size() > m_limit) {
            if (m_accepted)
                return too_large();
            m_body.append(piece.substr(0, m_limit - m_body.size()));
            return Next::stop;
        }
        m_body.append(piece);
        return Next::more;
    }

    Result<ProviderAnswer> finish(const http::Transfer<void>& sent) {
        const Provider provider = m_client.provider;
        if (m_failure)
            return fail(*m_failure);
        if (!sent) {
            const http::TransferError& error = sent.error();
            if (error.kind == http::TransferError::Kind::cancelled)
                return fail("Canceled");
            if (!m_got_head)
                return fail(transport_failure(provider, error, 0));
            if (error.timed_out() || m_accepted)
                return fail(transport_failure(provider, error, m_status));
            // A refusal that broke off is classified by what arrived.
        } else if (m_accepted) {
            return ProviderAnswer{std::move(m_body), m_status};
        }
        return fail(classify_refusal(provider, m_status, m_error_type, m_body));
    }

private:
    Next too_large() {
        m_failure = speech_error(m_client.provider, "other",
                                 m_expect == Expect::audio ? "The answer is too large."
                                                           : "The answer is not a voice list.",
                                 m_status);
        return Next::stop;
    }

    const ProviderClient& m_client;
    Expect m_expect;
    bool m_got_head = false;
    bool m_accepted = false;
    std::uint16_t m_status = 0;
    std::uint64_t m_limit = 0;
    std::string m_error_type;
    std::string m_body;
    std::optional<Error> m_failure;
};

} // namespace

std::string describe_request_error(const http::TransferError& error) {
    return error.causes.empty() ? std::string("The request failed") : error.innermost();
}

Error transport_failure(Provider provider, const http::TransferError& error, std::uint16_t status) {
    return speech_error(provider, error.timed_out() ? "timeout" : "network",
                        describe_request_error(error), status);
}

std::string_view status_failure_class(long status) {
    switch (status) {
    case 401:
        return "credentials";
    case 402:
    case 429:
        return "quota";
    case 403:
        return "permission";
    case 404:
        return "voice_unavailable";
    case 413:
        return "too_long";
    case 500:
    case 502:
    case 503:
    case 504:
        return "service_unavailable";
    default:
        return status >= 200 && status <= 299 ? "not_audio" : "other";
    }
}

Error classify_refusal(Provider provider, std::uint16_t status, std::string_view error_type,
                       std::string_view body) {
    switch (provider) {
    case Provider::polly:
        return polly_refusal(status, error_type, body);
    case Provider::azure:
        return azure_refusal(status, body);
    case Provider::elevenlabs:
        return elevenlabs_refusal(status, body);
    }
    return speech_error(provider, "other", {}, status);
}

Result<ProviderAnswer> receive_answer(const ProviderClient& client, const http::Request& request,
                                      Expect expect, const http::Cancel& cancel) {
    AnswerReader reader(client, expect);
    const auto sent = client.api_client->send(request, reader, cancel);
    return reader.finish(sent);
}

} // namespace kesmo::app::speech

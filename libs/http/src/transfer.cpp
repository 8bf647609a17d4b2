/*
 * Sends a request with libcurl and streams the answer to a Receiver, following redirects itself.
 * Each URL gets a new easy handle and a new Hop, whose callbacks collect the head, pass on the
 * body and check cancellation and limits. A callback that wants to end the transfer records the
 * reason in the Hop, and send() looks at that reason before libcurl's own result. A redirect that
 * may be followed is held in the Hop until the transfer ends; send() then either adjusts the
 * request and goes round again or releases the held answer to the receiver.
 */
#include <cerrno>
#include <cstring>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <kesmo/http/client.hpp>
#include <kesmo/http/url.hpp>

#include "client_shared.hpp"

namespace kesmo::http {

namespace {

using std::chrono::nanoseconds;
using Kind = TransferError::Kind;

// A redirect answer that may be followed is held back until that is
// decided; past this much it is handed on as the answer.
constexpr std::size_t redirect_hold_limit = 1 << 20;

// Other 3xx statuses, such as 304, go to the receiver as ordinary answers.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// A line break in a value would start a new header on the wire, and a NUL would cut the line short
// when it is passed to libcurl as a C string. An empty value is valid.
bool valid_header(const Header& header) {
    if (header.name.empty())
        return false;
    for (const char c : header.name)
        if (!is_token_char(c))
            return false;
    for (const char c : header.value)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// This is the GNU strerror_r, which may return a fixed string and leave the buffer untouched, so
// the returned pointer is what counts.
std::string system_text(int code) {
    char buffer[256];
    return ::strerror_r(code, buffer, sizeof buffer);
}

// Whole seconds read as "1 second" or "30 seconds"; anything else stays exact, so 1500 ms gives
// "1500 ms" and not "1 second".
std::string seconds_text(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    if (seconds * 1000 == limit.count())
        return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    return std::to_string(limit.count()) + " ms";
}

TransferError error_of(Kind kind, std::vector<std::string> causes) {
    return TransferError{kind, std::move(causes)};
}

// A connection attempt that runs out of time comes back as CURLE_OPERATION_TIMEDOUT and so counts
// as timeout, not connect. Codes not listed, such as a connection lost halfway, become broken.
Kind kind_of(CURLcode code) {
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return Kind::invalid_request;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return Kind::connect;
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Kind::tls;
    default:
        return Kind::broken;
    }
}

// The test authorities, added to the store libcurl filled with the system's.
CURLcode add_test_authorities(CURL*, void* context, void* user) {
    const auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    if (X509_STORE_load_file(store, file->c_str()) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// One request to one URL: the callbacks' state.
class Hop {
public:
    // Why a callback ended the transfer. While it is none, libcurl's result code alone decides the
    // outcome.
    enum class Abort { none, cancelled, no_answer, idle, too_large, receiver_stopped };

    // The arguments are kept as references and must outlive the hop. m_last_data is set from
    // m_start, so m_start has to stay declared before it.
    Hop(const ClientConfig& config, const Clock& clock, const Cancel& cancel, Receiver& receiver,
        bool may_follow)
        : m_config(config), m_clock(clock), m_cancel(cancel), m_receiver(receiver),
          m_may_follow(may_follow), m_start(clock()), m_last_data(m_start) {}

    // libcurl takes a return value other than the number of bytes it offered as an order to abort,
    // so 0 ends the transfer here and in on_body.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* hop = static_cast<Hop*>(user);
        return hop->header_line(std::string_view(data, size * count)) ? size * count : 0;
    }
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto* hop = static_cast<Hop*>(user);
        return hop->body_piece(std::string_view(data, size * count)) ? size * count : 0;
    }
    static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Hop*>(user)->keep_going() ? 0 : 1;
    }

    // Must be called before the transfer starts, because end_of_head() asks this handle for the
    // status, URL and length.
    void attach(CURL* easy) { m_easy = easy; }
    [[nodiscard]] Abort aborted() const { return m_abort; }
    [[nodiscard]] bool holding() const { return m_holding; }
    [[nodiscard]] const Head& head() const { return m_head; }

    // Hands a held redirect answer on as the answer.
    Receiver::Next release() {
        // Cleared first, so that later body pieces go straight to the receiver, and holding()
        // tells send() that this redirect is no longer to be followed.
        m_holding = false;
        if (m_receiver.head(m_head) == Receiver::Next::stop)
            return Receiver::Next::stop;
        if (m_held.empty())
            return Receiver::Next::more;
        const std::string held = std::exchange(m_held, {});
        return m_receiver.body(held);
    }

private:
    // libcurl passes one header line per call, with its line ending. Any line counts as a sign of
    // life for the idle limit.
    bool header_line(std::string_view line) {
        m_answer_started = true;
        m_last_data = m_clock();
        // A status line starts a new head. One transfer can bring several, for instance an interim
        // answer before the real one, and their headers must not mix.
        if (line.starts_with("HTTP/")) {
            m_head = Head{};
            return true;
        }
        std::string_view text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        if (text.empty())
            return end_of_head();
        // An indented line continues the header before it: "X: a" followed by "  b" gives the
        // value "a b".
        if ((text.front() == ' ' || text.front() == '\t') && !m_head.headers.empty()) {
            m_head.headers.back().value += ' ';
            m_head.headers.back().value += trim(text);
            return true;
        }
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos)
            return true;
        m_head.headers.push_back(
            Header{std::string(text.substr(0, colon)), std::string(trim(text.substr(colon + 1)))});
        return true;
    }

    // Runs at the blank line after the headers. The order matters: the size limit comes before the
    // receiver hears of the answer, and the redirect check before the head is handed over.
    bool end_of_head() {
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200)
            return true; // an interim answer; the real one follows
        m_head.status = status;
        char* url = nullptr;
        curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url);
        m_head.url = url != nullptr ? url : "";
        curl_off_t length = -1;
        curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // libcurl reports -1 when the length is unknown; content_length then stays unset and only
        // the running count in body_piece() enforces the limit.
        if (length >= 0)
            m_head.content_length = static_cast<std::uint64_t>(length);
        if (m_config.body_limit && m_head.content_length &&
            *m_head.content_length > *m_config.body_limit)
            return stop(Abort::too_large);
        if (m_may_follow && is_redirect(status) && m_head.header("location")) {
            m_holding = true;
            return true;
        }
        if (m_receiver.head(m_head) == Receiver::Next::stop)
            return stop(Abort::receiver_stopped);
        return true;
    }

    bool body_piece(std::string_view piece) {
        m_last_data = m_clock();
        // Counts held bytes too, so the body limit also covers redirect answers.
        m_body_bytes += piece.size();
        if (m_config.body_limit && m_body_bytes > *m_config.body_limit)
            return stop(Abort::too_large);
        if (m_holding) {
            // Exactly 1,048,576 bytes can be held. The piece that would go beyond that releases
            // the head and the held bytes first and is then passed on below, which keeps the body
            // in order.
            if (m_held.size() + piece.size() <= redirect_hold_limit) {
                m_held.append(piece);
                return true;
            }
            if (release() == Receiver::Next::stop)
                return stop(Abort::receiver_stopped);
        }
        if (m_receiver.body(piece) == Receiver::Next::stop)
            return stop(Abort::receiver_stopped);
        return true;
    }

    // libcurl calls this often while data moves and about once a second when nothing does, so a
    // limit can be noticed slightly late. The first-byte limit runs from the creation of the hop
    // and so includes connecting; once a header line has arrived, only the idle limit applies.
    bool keep_going() {
        if (m_cancel && m_cancel())
            return stop(Abort::cancelled);
        const nanoseconds now = m_clock();
        if (!m_answer_started && m_config.first_byte_limit &&
            now - m_start >= *m_config.first_byte_limit)
            return stop(Abort::no_answer);
        if (m_answer_started && m_config.idle_limit && now - m_last_data >= *m_config.idle_limit)
            return stop(Abort::idle);
        return true;
    }

    // Returns false so that a caller can record the reason and refuse in one statement.
    bool stop(Abort why) {
        m_abort = why;
        return false;
    }

    static std::string_view trim(std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }

    const ClientConfig& m_config;
    const Clock& m_clock;
    const Cancel& m_cancel;
    Receiver& m_receiver;
    bool m_may_follow;
    CURL* m_easy = nullptr;
    nanoseconds m_start;
    nanoseconds m_last_data;
    bool m_answer_started = false;
    bool m_holding = false;
    std::string m_held;
    std::uint64_t m_body_bytes = 0;
    Head m_head;
    Abort m_abort = Abort::none;
};

std::string origin_of(const Url& url) {
    return url.scheme + "://" + url.host + ":" + url.port.value_or("");
}

} // namespace

Transfer<void> Client::send(const Request& original, Receiver& receiver,
                            const Cancel& cancel) const {
    for (const Header& header : original.headers)
        if (!valid_header(header))
            return std::unexpected(error_of(
                Kind::invalid_request,
                {"The request cannot be sent",
                 "The header " + header.name + " holds a line break or a control character"}));
    // A copy, because redirects change the method, body, headers and URL; its destructor wipes the
    // values.
    Request request = original;
    // Counts the current URL. With most_urls at 3 the first two answers may be followed, and a
    // redirect from the third goes to the receiver as the answer.
    unsigned visited = 1;
    for (;;) {
        const auto url = parse_url(request.url);
        if (!url)
            return std::unexpected(
                error_of(Kind::invalid_request, {"The request cannot be sent", "Invalid URL"}));
        // Plain http passes only for the first URL, and only with allow_http. A redirect to http
        // that the https_only test further down lets through ends here with an error.
        if (url->scheme != "https" && !(visited == 1 && m_config.allow_http))
            return std::unexpected(error_of(
                Kind::invalid_request,
                {"The request cannot be sent", "Only HTTPS addresses are allowed: " + url->text}));

        detail::EasyHandle easy(curl_easy_init());
        if (!easy)
            return std::unexpected(
                error_of(Kind::broken, {"The request cannot be sent", "Out of memory"}));
        CURL* handle = easy.get();
        Hop hop(m_config, m_clock, cancel, receiver, visited < m_config.redirects.most_urls);
        hop.attach(handle);
        char error_text[CURL_ERROR_SIZE] = {};

        detail::HeaderList headers;
        auto add_header = [&](const std::string& line) {
            curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
            // On failure libcurl returns null and leaves the old list intact. On success the head
            // is usually the same pointer, so the owner must let go of it before the reset, or the
            // reset would free the list just extended.
            if (grown != nullptr) {
                (void)headers.release();
                headers.reset(grown);
            }
            return grown != nullptr;
        };
        bool listed = add_header("Expect:"); // no wait for "100 Continue"
        for (const Header& header : request.headers) {
            // For libcurl "Name;" sends a header with an empty value, while "Name:" would remove
            // the header instead.
            std::string line =
                header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
            listed = listed && add_header(line);
            // The list has its own copy of the line, so this one can be wiped at once.
            wipe(line);
        }
        detail::HeaderList connect_to;
        for (const std::string& entry : m_shared->connect_to) {
            curl_slist* grown = curl_slist_append(connect_to.get(), entry.c_str());
            if (grown == nullptr) {
                listed = false;
                break;
            }
            (void)connect_to.release();
            connect_to.reset(grown);
        }
        if (!listed)
            return std::unexpected(
                error_of(Kind::broken, {"The request cannot be sent", "Out of memory"}));

        curl_easy_setopt(handle, CURLOPT_URL, url->text.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR,
                         m_config.allow_http ? "http,https" : "https");
        // libcurl must not follow redirects itself, or the checks and header removal at the end of
        // the loop would be skipped.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a
        // program with several threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_SHARE, m_shared->share.get());
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        if (!m_config.user_agent.empty())
            curl_easy_setopt(handle, CURLOPT_USERAGENT, m_config.user_agent.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        if (connect_to)
            curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connect_to.get());
        if (m_shared->ca_file) {
            curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, add_test_authorities);
            curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &*m_shared->ca_file);
        }
        // This limit and the next are set on each hop's own handle, so they start afresh for every
        // URL of a redirect chain.
        if (m_config.connect_limit)
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(m_config.connect_limit->count()));
        if (m_config.whole_limit)
            curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(m_config.whole_limit->count()));
        if (request.method == "GET") {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else if (request.method == "HEAD") {
            // Tells libcurl not to wait for a body; changing only the method's name would leave it
            // expecting one.
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else {
            // Replaces just the method's name on the wire; the request is otherwise sent like a
            // POST.
            if (request.method != "POST")
                curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            const std::string_view body = request.body ? *request.body : std::string_view();
            // libcurl does not copy this data, so request.body must stay unchanged until the
            // transfer has ended.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
        }
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, Hop::on_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Hop::on_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Hop::on_progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
        // The progress callback is off by default; without this line neither cancelling nor the
        // first-byte and idle limits would work.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

        const CURLcode code = curl_easy_perform(handle);
        // Looked at before the result code, because a refusing callback shows up there only as a
        // general write or abort error. A receiver that stops has what it wants, so that counts as
        // success.
        switch (hop.aborted()) {
        case Hop::Abort::receiver_stopped:
            return {};
        case Hop::Abort::cancelled:
            return std::unexpected(error_of(Kind::cancelled, {"The request was cancelled"}));
        case Hop::Abort::no_answer:
            return std::unexpected(error_of(
                Kind::timeout, {"The request timed out",
                                "No answer within " + seconds_text(*m_config.first_byte_limit)}));
        case Hop::Abort::idle:
            return std::unexpected(
                error_of(Kind::timeout, {"The request timed out",
                                         "No data for " + seconds_text(*m_config.idle_limit)}));
        case Hop::Abort::too_large:
            return std::unexpected(error_of(
                Kind::too_large, {"The answer is too large",
                                  "More than " + std::to_string(*m_config.body_limit) + " bytes"}));
        case Hop::Abort::none:
            break;
        }
        if (code != CURLE_OK) {
            std::vector<std::string> causes{curl_easy_strerror(code)};
            // The buffer often says more than the general text for the code; it is left out when
            // both are equal.
            if (error_text[0] != '\0' && causes.front() != error_text)
                causes.emplace_back(error_text);
            long os_error = 0;
            curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
            if (os_error != 0)
                causes.push_back(system_text(static_cast<int>(os_error)));
            return std::unexpected(error_of(kind_of(code), std::move(causes)));
        }
        // The receiver already has the whole answer.
        if (!hop.holding())
            return {};

        // A redirect that may be followed: to an allowed URL, as the
        // status says (303, and 301 or 302 after a POST, become a GET).
        char* target = nullptr;
        // libcurl gives the absolute URL it would have gone to, with a relative Location already
        // resolved. The text belongs to the handle, so it is parsed while the handle is alive.
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target);
        const auto next = target != nullptr ? parse_url(target) : std::nullopt;
        if (!next || (m_config.redirects.https_only && next->scheme != "https")) {
            (void)hop.release();
            return {};
        }
        const long status = hop.head().status;
        // A 307 or 308 repeats the method and body, and so does a 301 or 302 after, say, a PUT.
        if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body.reset();
        }
        // Headers may carry what only the first server should see.
        if (origin_of(*next) != origin_of(*url)) {
            for (Header& header : request.headers)
                wipe(header.value);
            request.headers.clear();
        }
        request.url = next->text;
        ++visited;
    }
}

} // namespace kesmo::http

/*
 * Builds the state that copies of a client share and the small helpers around requests and errors.
 * create() runs libcurl's set-up first, then reads two test variables, and last makes a share
 * object whose callbacks lock mutexes stored next to it. Copies hold that state by shared pointer,
 * so their transfers can reuse connections, TLS sessions and resolved names. Header values and
 * bodies are overwritten before their memory is given back.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include <openssl/crypto.h>

#include <kesmo/http/client.hpp>
#include <kesmo/text/ascii.hpp>

#include "client_shared.hpp"

namespace kesmo::http {

namespace detail {

// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about to be
// freed.
void HeaderListDeleter::operator()(curl_slist* list) const {
    for (curl_slist* line = list; line != nullptr; line = line->next)
        OPENSSL_cleanse(line->data, std::strlen(line->data));
    curl_slist_free_all(list);
}

void initialise_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace detail

namespace {

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Client::Shared*>(user)->locks[data].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
    static_cast<Client::Shared*>(user)->locks[data].unlock();
}

Result<std::vector<std::string>> connect_to_seam() {
    const char* value = std::getenv("KESMO_TEST_CONNECT_TO");
    std::vector<std::string> entries;
    if (value == nullptr || *value == '\0')
        return entries;
    std::string_view rest(value);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string entry = trimmed(rest.substr(0, comma));
        if (std::count(entry.begin(), entry.end(), ':') < 3)
            return fail("KESMO_TEST_CONNECT_TO holds an entry that is not "
                        "HOST:PORT:CONNECT-HOST:CONNECT-PORT: " +
                        entry);
        entries.push_back(std::move(entry));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return entries;
}

// Unset and empty both mean no extra authorities. An unreadable file is refused here, so it shows
// when the client is created and not as a failed handshake later.
Result<std::optional<std::string>> ca_file_seam() {
    const char* value = std::getenv("KESMO_TEST_CA_FILE");
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    if (!std::ifstream(value))
        return fail("Cannot read the certificate authorities of KESMO_TEST_CA_FILE: " +
                    std::string(value));
    // The authorities are added to the TLS library's own store, which only
    // the OpenSSL build of libcurl hands out.
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    if (version->ssl_version == nullptr || std::strncmp(version->ssl_version, "OpenSSL", 7) != 0)
        return fail("KESMO_TEST_CA_FILE needs libcurl built with OpenSSL");
    return std::optional<std::string>(value);
}

} // namespace

Request::~Request() {
    for (Header& header : headers)
        wipe(header.value);
    if (body)
        wipe(*body);
}

// The first of several headers with the same name wins. The view points into this Head and ends
// with it.
std::optional<std::string_view> Head::header(std::string_view name) const {
    for (const Header& header : headers)
        if (text::equals_ignoring_ascii_case(header.name, name))
            return std::string_view(header.value);
    return std::nullopt;
}

// The static empty string gives the returned reference something to refer to when there are no
// causes.
const std::string& TransferError::innermost() const {
    static const std::string none;
    return causes.empty() ? none : causes.back();
}

// Causes run from the outermost to the innermost: "The request timed out" and "No data for 5
// seconds" become "The request timed out: No data for 5 seconds".
std::string TransferError::text() const {
    std::string joined;
    for (const std::string& cause : causes) {
        if (!joined.empty())
            joined += ": ";
        joined += cause;
    }
    return joined;
}

Client::Client(ClientConfig config, Clock clock, std::shared_ptr<Shared> shared)
    : m_config(std::move(config)), m_clock(std::move(clock)), m_shared(std::move(shared)) {}

Result<Client> Client::create(ClientConfig config, Clock clock) {
    detail::initialise_curl();
    auto shared = std::make_shared<Shared>();
    shared->connect_to = KESMO_TRY(connect_to_seam());
    shared->ca_file = KESMO_TRY(ca_file_seam());
    shared->share.reset(curl_share_init());
    if (!shared->share)
        return fail("Cannot create the HTTP client");
    CURLSH* share = shared->share.get();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share);
    // The callbacks get this raw pointer back; it stays valid because the state lives on the heap
    // and does not move when the Client does.
    curl_share_setopt(share, CURLSHOPT_USERDATA, shared.get());
    for (const curl_lock_data data :
         {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS})
        if (curl_share_setopt(share, CURLSHOPT_SHARE, data) != CURLSHE_OK)
            return fail("Cannot create the HTTP client");
    if (!clock)
        clock = [] { return std::chrono::steady_clock::now().time_since_epoch(); };
    return Client(std::move(config), std::move(clock), std::move(shared));
}

void wipe(std::string& text) {
    // The spare capacity may hold an older, longer value.
    text.resize(text.capacity());
    // The resize above stays within the capacity, so it cannot reallocate and leave an unwiped
    // copy behind.
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

} // namespace kesmo::http

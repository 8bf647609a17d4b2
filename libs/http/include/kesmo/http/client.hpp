#pragma once

// The HTTP client of every feature that reaches a server: speech services,
// downloads, web fonts and the update check. A client is a configuration
// (its user agent, how it follows redirects, its time and size limits) with
// a connection cache; each request runs on the calling thread and hands its
// answer to a receiver piece by piece, so nothing is held beyond what the
// receiver keeps.
//
// TLS is always verified. Two environment variables are test seams, read
// when a client is made: KESMO_TEST_CA_FILE names PEM certificate
// authorities trusted beside the system's, and KESMO_TEST_CONNECT_TO holds
// comma-separated "HOST:PORT:CONNECT-HOST:CONNECT-PORT" entries (empty HOST
// or PORT match any) that send connections elsewhere while URLs, Host
// headers and TLS names stay the requested ones.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>

namespace kesmo::http {

// A monotonic clock: the time limits are measured on it, so tests can move it.
using Clock = std::function<std::chrono::nanoseconds()>;

// Asked while a request runs, at least once a second: true stops it.
using Cancel = std::function<bool()>;

struct Redirects {
    // The URLs one request may visit, the first included: 1 follows none.
    // A redirect answer that is not followed is the answer.
    unsigned most_urls = 1;
    // Redirects to other schemes than https are handed back as answers.
    bool https_only = true;
};

struct ClientConfig {
    std::string user_agent;
    Redirects redirects;
    // The first URL may use http too; otherwise only https is sent.
    bool allow_http = false;
    // From the start of a request to the first byte of its answer,
    // connecting included.
    std::optional<std::chrono::milliseconds> first_byte_limit;
    // Without any data once the answer has begun.
    std::optional<std::chrono::milliseconds> idle_limit;
    std::optional<std::chrono::milliseconds> connect_limit;
    std::optional<std::chrono::milliseconds> whole_limit;
    // Bodies longer than this, announced or read, fail as too large.
    std::optional<std::uint64_t> body_limit;
};

struct Header {
    std::string name;
    std::string value;
};

// One request. Header values and the body may hold keys: they are wiped
// when the request goes.
struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;

    Request() = default;
    Request(const Request&) = default;
    Request& operator=(const Request&) = default;
    ~Request();
};

// The head of an answer: the status, the headers as received and the URL
// that answered (the last of the redirects followed).
struct Head {
    long status = 0;
    std::string url;
    std::vector<Header> headers;
    std::optional<std::uint64_t> content_length;

    // The first header of that name, compared without ASCII case.
    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

// Takes one answer: its head once, then its body in pieces. Stopping ends
// the request without a failure; the receiver knows why it stopped.
class Receiver {
public:
    enum class Next { more, stop };
    virtual ~Receiver() = default;
    virtual Next head(const Head& head) = 0;
    virtual Next body(std::string_view piece) = 0;
};

struct TransferError {
    enum class Kind {
        invalid_request, // the request cannot be sent as it is
        connect,         // no connection (name, refusal, route)
        tls,             // the secure connection failed or was not trusted
        timeout,         // a time limit passed
        cancelled,       // the caller stopped it
        too_large,       // the body passed the client's limit
        broken,          // the exchange broke off
    };
    Kind kind = Kind::broken;
    // From the outermost cause to the innermost, each a readable text.
    std::vector<std::string> causes;

    [[nodiscard]] bool timed_out() const { return kind == Kind::timeout; }
    [[nodiscard]] const std::string& innermost() const;
    // The causes joined with ": ".
    [[nodiscard]] std::string text() const;
};

template <class T>
using Transfer = std::expected<T, TransferError>;

class Client {
public:
    // Fails with the reason when the client cannot be made (a test seam
    // that cannot be used, a TLS library that cannot add authorities).
    [[nodiscard]] static Result<Client> create(ClientConfig config, Clock clock = {});

    // Sends the request and hands the answer to the receiver; blocks the
    // calling thread until the answer ends, the receiver stops or a failure.
    // Several threads may send through one client at once.
    [[nodiscard]] Transfer<void> send(const Request& request, Receiver& receiver,
                                      const Cancel& cancel = {}) const;

    [[nodiscard]] const ClientConfig& config() const { return m_config; }

    struct Shared;

private:
    Client(ClientConfig config, Clock clock, std::shared_ptr<Shared> shared);
    ClientConfig m_config;
    Clock m_clock;
    std::shared_ptr<Shared> m_shared;
};

// Overwrites the bytes of a text that held a key, then empties it.
void wipe(std::string& text);

} // namespace kesmo::http

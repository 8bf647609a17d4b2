#pragma once

// quickserve: a small HTTP/1.1 server for the loopback interface.
//
// A server accepts connections on its own thread and reads requests off
// each connection on a worker pool; parsed requests wait in the server's
// queue until the user takes them with pop_request_timeout. Every request
// taken is answered exactly once with respond(); a request dropped without
// an answer is answered with an empty 500. Answers on one connection leave
// in request order, whichever thread writes them.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace quickserve {

// ---------------------------------------------------------------- errors

// A failed operation: the system's error code where there is one, and a
// message that says what went wrong.
struct Error {
    std::error_code code;
    std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

// True when a write failed because the client went away (connection
// refused, reset or aborted, or a broken pipe).
[[nodiscard]] bool is_client_closing_error(const Error& error);

// ---------------------------------------------------------------- limits

class SocketAddress;

// Every limit the server applies, in one place. The defaults lie far above
// what a loopback user (a web view, an assistant client, a renderer) sends.
struct ServerLimits {
    // A longer request line is answered 414.
    std::size_t max_request_line = 16 * 1024;
    // A header block with more bytes or more lines is answered 431.
    std::size_t max_header_bytes = 64 * 1024;
    std::size_t max_header_count = 128;
    // A body the application left unread is skipped up to this many bytes
    // before the next request is read; a longer rest closes the connection.
    std::uint64_t max_unread_body = 262'144;
    // Connections served at once by one server. At the limit, a new
    // connection takes the place of one that owes no answers: the one whose
    // request head has been due longest (from its first byte, or from the
    // opening of a connection that has sent nothing), else the longest idle
    // keep-alive one. Otherwise new connections wait in the listen backlog.
    std::size_t max_connections = 512;
    // Requests of one connection handed out but not yet answered; reading
    // the connection pauses at this count.
    std::size_t max_pipelined_requests = 64;
    // From the first byte of a request head to its empty line; a head that
    // takes longer is answered 408.
    std::chrono::milliseconds head_timeout{30'000};
    // Longest wait for the next byte from a client: an idle keep-alive
    // connection is closed after it, and a body read fails after it.
    std::chrono::milliseconds read_timeout{60'000};
    // Longest wait for a client to take the bytes of an answer.
    std::chrono::milliseconds write_timeout{60'000};
    // After closing a connection on an error, its input is read and thrown
    // away for at most this long so that the client sees the answer.
    std::chrono::milliseconds linger_timeout{2'000};
    // Worker threads kept waiting for connections; threads beyond these
    // end after idle_thread_timeout without work.
    std::size_t resident_threads = 4;
    std::chrono::milliseconds idle_thread_timeout{5'000};
    // A test seam, empty unless a test sets it: the time a connection's
    // request head is measured by, asked with the client's address (null
    // for a Unix-domain client). A test moves one connection's time past
    // the head timeout without waiting, while the others keep the steady
    // clock.
    std::function<std::chrono::steady_clock::time_point(const SocketAddress* peer)> head_clock;
    // Threads that write answers for the threads that give them, started
    // as answers come and kept until the server is released (a writer that
    // waits for a slow client lets one more start meanwhile); 0 leaves
    // every write to the thread that gives the answer.
    std::size_t answer_threads = 3;
};

// ---------------------------------------------------------------- addresses

// An IPv4 or IPv6 socket address.
class SocketAddress {
public:
    [[nodiscard]] static SocketAddress ipv4(std::array<std::uint8_t, 4> octets, std::uint16_t port);
    [[nodiscard]] static SocketAddress ipv6(std::array<std::uint8_t, 16> octets,
                                            std::uint16_t port);
    [[nodiscard]] static SocketAddress ipv4_loopback(std::uint16_t port);
    // Reads "127.0.0.1:8080" or "[::1]:8080" (numeric addresses only).
    [[nodiscard]] static std::optional<SocketAddress> parse(std::string_view text);

    [[nodiscard]] bool is_ipv6() const { return m_ipv6; }
    [[nodiscard]] std::uint16_t port() const { return m_port; }
    [[nodiscard]] std::span<const std::uint8_t> octets() const;
    [[nodiscard]] bool is_loopback() const;
    // "127.0.0.1:8080" or "[::1]:8080".
    [[nodiscard]] std::string to_string() const;

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;

private:
    std::array<std::uint8_t, 16> m_octets{};
    std::uint16_t m_port = 0;
    bool m_ipv6 = false;
};

// Where a server listens: IP socket addresses (the first that binds wins)
// or the path of a Unix-domain socket.
using ListenConfig = std::variant<std::vector<SocketAddress>, std::filesystem::path>;
// Where a started server is bound: the address read back from the socket
// (so port 0 shows the port the system chose), or the Unix-domain path.
using ListeningAddress = std::variant<SocketAddress, std::filesystem::path>;

// ---------------------------------------------------------------- messages

// One header field. Names compare without regard to ASCII case.
class HttpHeader {
public:
    [[nodiscard]] std::string_view name() const { return m_name; }
    [[nodiscard]] std::string_view value() const { return m_value; }
    // True when the header's name is `name`, ignoring ASCII case.
    [[nodiscard]] bool is(std::string_view name) const;

    // A header from texts known when the program is written; an invalid
    // name or value is a programming error.
    [[nodiscard]] static HttpHeader literal(std::string_view name, std::string_view value);

private:
    friend Result<HttpHeader> header_from_bytes(std::string_view, std::string_view);
    friend struct HeaderAccess;
    HttpHeader(std::string name, std::string value)
        : m_name(std::move(name)), m_value(std::move(value)) {}
    std::string m_name;
    std::string m_value;
};

// A header from outside text. Fails when the name is empty or not a token,
// or when the value is not ASCII or holds a control character other than
// tab (a line break, a NUL byte).
[[nodiscard]] Result<HttpHeader> header_from_bytes(std::string_view name, std::string_view value);

// True when two header names are the same, ignoring ASCII case.
[[nodiscard]] bool header_names_equal(std::string_view a, std::string_view b);

enum class HttpMethod : std::uint8_t {
    get,
    head,
    post,
    put,
    delete_,
    connect,
    options,
    trace,
    patch,
    other, // any other token; the request's method_text() holds it
};

struct HttpVersion {
    std::uint8_t major = 1;
    std::uint8_t minor = 1;
    friend auto operator<=>(const HttpVersion&, const HttpVersion&) = default;
};

// ---------------------------------------------------------------- responses

// An open file to be sent as an answer's body.
class OpenFile {
public:
    // Opens a file for reading.
    [[nodiscard]] static Result<OpenFile> open(const std::filesystem::path& path);
    // Takes over an open descriptor; it is closed with the OpenFile.
    [[nodiscard]] static OpenFile from_descriptor(int descriptor);

    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    [[nodiscard]] Result<std::uint64_t> size() const;
    // Moves the read position; the body starts there.
    [[nodiscard]] Result<void> seek(std::uint64_t offset);
    [[nodiscard]] int descriptor() const { return m_descriptor; }

private:
    explicit OpenFile(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor = -1;
};

// An answer: status, headers, and a body that is empty, bytes in memory or
// an open file, with its length when it is known.
class HttpResponse {
public:
    [[nodiscard]] std::uint16_t status() const { return m_status; }
    [[nodiscard]] std::span<const HttpHeader> headers() const { return m_headers; }
    [[nodiscard]] std::optional<std::uint64_t> data_length() const { return m_data_length; }

    // Replaces the status code, keeps the rest.
    HttpResponse& with_status(std::uint16_t status);
    // Bodies of at least this many bytes (or of unknown length) go chunked
    // to HTTP/1.1 clients; 32,768 unless set.
    HttpResponse& with_chunked_threshold(std::uint64_t bytes);

private:
    friend struct ResponseAccess;
    HttpResponse() = default;
    std::uint16_t m_status = 200;
    std::vector<HttpHeader> m_headers;
    std::variant<std::monostate, std::string, OpenFile> m_body;
    std::optional<std::uint64_t> m_data_length;
    std::optional<std::uint64_t> m_chunked_threshold;
};

// No body (data length 0); the headers are added by the header rules.
[[nodiscard]] HttpResponse response_with_empty_body(std::uint16_t status,
                                                    std::vector<HttpHeader> headers);
[[nodiscard]] HttpResponse empty_response(std::uint16_t status);
// Status 200, "Content-Type: text/plain; charset=UTF-8", the text as body.
[[nodiscard]] HttpResponse response_from_string(std::string text);
// Status 200, no headers, the bytes as body.
[[nodiscard]] HttpResponse response_from_bytes(std::string bytes);
// The next `length` bytes of the file (from its read position) as body; no
// more than `length` bytes are ever sent. Without a length the file is sent
// to its end.
[[nodiscard]] HttpResponse response_with_file_body(std::uint16_t status,
                                                   std::vector<HttpHeader> headers, OpenFile file,
                                                   std::optional<std::uint64_t> length);

// Adds a header by the header rules: "Connection", "Trailer",
// "Transfer-Encoding" and "Upgrade" are dropped (the server decides them);
// a valid "Content-Length" sets the data length and is not stored (an
// invalid one is ignored); "Content-Type" replaces an earlier one in its
// place; any other header is appended.
void add_response_header(HttpResponse& response, HttpHeader header);

// ---------------------------------------------------------------- requests

struct RequestState;

// The body of a request. Read it only through request_body().
class RequestBody {
public:
    // Reads up to buffer.size() bytes; 0 at the end of the body. Fails with
    // "Error while decoding chunks" on a broken chunked body, and when the
    // client closes or stalls before the body is complete.
    [[nodiscard]] Result<std::size_t> read(std::span<char> buffer);
    // Reads to the end of the body, but no more than `limit` bytes.
    [[nodiscard]] Result<std::string> read_to_end(std::size_t limit);

private:
    friend struct RequestState;
    explicit RequestBody(RequestState& state) : m_state(&state) {}
    RequestState* m_state;
};

// One parsed request, owned by one thread at a time.
class HttpRequest {
public:
    HttpRequest(HttpRequest&&) noexcept;
    HttpRequest& operator=(HttpRequest&&) noexcept;
    // A request still unanswered is answered with an empty 500.
    ~HttpRequest();

    [[nodiscard]] HttpMethod method() const;
    [[nodiscard]] std::string_view method_text() const;
    // The request target exactly as sent (not decoded; may be empty).
    [[nodiscard]] std::string_view url() const;
    // Headers in the order received, duplicates included.
    [[nodiscard]] std::span<const HttpHeader> headers() const;
    // The value of the first header named `name` (ASCII case ignored).
    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
    [[nodiscard]] HttpVersion version() const;
    // From a valid "Content-Length"; none for a chunked body.
    [[nodiscard]] std::optional<std::uint64_t> body_length() const;
    // None for a Unix-domain connection.
    [[nodiscard]] const std::optional<SocketAddress>& peer_address() const;

private:
    friend struct RequestState;
    friend RequestBody& request_body(HttpRequest&);
    friend void respond(HttpRequest&&, HttpResponse);
    explicit HttpRequest(std::unique_ptr<RequestState> state);
    std::unique_ptr<RequestState> m_state;
};

// The request's body reader. The first call sends the interim
// "100 Continue" answer when the client asked for it.
[[nodiscard]] RequestBody& request_body(HttpRequest& request);

// Answers the request: status line, "Server" and "Date" unless the answer
// has them, "Content-Length" or chunked coding, then the body (none for
// HEAD, 1xx, 204 and 304). Answers on one connection leave in request
// order; respond does not wait for the earlier ones: an answer given early
// is written after them by the thread that ends the turn before it. When
// its turn has come, the answer is handed to one of the server's answer
// writers (or to the connection's own thread if that is waiting for it),
// whatever its body, so that a client that does not read holds up no
// caller; only without answer threads, or once the server is released, is
// it written here. An answer that cannot be written completely (the client
// went away, or a file ended early) closes the connection.
void respond(HttpRequest&& request, HttpResponse response);

// ---------------------------------------------------------------- servers

struct ServerState;
class HttpServer;

// A TCP socket bound to a loopback address and listening, with no server
// on it yet: connections wait in its backlog until one starts. Releasing
// it unused closes the socket.
class TcpListener {
public:
    TcpListener(TcpListener&& other) noexcept;
    TcpListener& operator=(TcpListener&& other) noexcept;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    // The address read back from the socket (port 0 shows the chosen port).
    [[nodiscard]] const SocketAddress& address() const { return m_address; }

private:
    friend Result<TcpListener> bind_tcp_listener(const std::vector<SocketAddress>&);
    friend Result<HttpServer> start_http_server(TcpListener, const ServerLimits&);
    TcpListener(int socket, SocketAddress address);
    int m_socket = -1;
    SocketAddress m_address;
};

// Binds and listens on the first address that binds (loopback addresses
// only). Fails with the last bind error, or "could not resolve to any
// addresses" for an empty list.
[[nodiscard]] Result<TcpListener> bind_tcp_listener(const std::vector<SocketAddress>& addresses);

// A running server. Releasing it stops accepting, closes idle connections
// and ends every thread of the server; requests already taken stay valid
// and can still be answered.
class HttpServer {
public:
    HttpServer(HttpServer&&) noexcept;
    HttpServer& operator=(HttpServer&&) noexcept;
    ~HttpServer();

    [[nodiscard]] const ListeningAddress& listening_address() const;

private:
    friend Result<HttpServer> start_http_server(const ListenConfig&, const ServerLimits&);
    friend Result<HttpServer> start_http_server(TcpListener, const ServerLimits&);
    friend Result<std::optional<HttpRequest>> pop_request_timeout(HttpServer&,
                                                                  std::chrono::nanoseconds);
    explicit HttpServer(std::unique_ptr<ServerState> state);
    std::unique_ptr<ServerState> m_state;
};

// Binds the first address that binds (loopback addresses only) or the
// Unix-domain path, and starts accepting. Fails with the last bind error,
// or "could not resolve to any addresses" for an empty list.
[[nodiscard]] Result<HttpServer> start_http_server(const ListenConfig& config,
                                                   const ServerLimits& limits = {});

// Starts accepting on a listener bound before, so that a caller can hold
// its address before it serves there.
[[nodiscard]] Result<HttpServer> start_http_server(TcpListener listener,
                                                   const ServerLimits& limits = {});

// The next queued request; nothing when the time-out passes first (it
// gives up once less than 1 ms would remain). An error means the server
// stopped accepting connections for good; requests already queued are
// still returned by later calls.
[[nodiscard]] Result<std::optional<HttpRequest>>
pop_request_timeout(HttpServer& server, std::chrono::nanoseconds timeout);

} // namespace quickserve

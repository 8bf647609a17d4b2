/*
 * Plays the application's side of the bridge: a small HTTP server on the loopback address that
 * answers JSON-RPC and records what it was asked. One thread accepts connections and gives each
 * its own thread, which runs serve() to read one request, answer() to check, record and perhaps
 * hold it, and dispatch() to build the standard reply unless a hook supplies another. m_mutex
 * guards the state shared by the test and these threads, and m_changed wakes those waiting for a
 * request, a release or the shutdown.
 */
#include "fake_endpoint.hpp"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bridge_process.hpp"

namespace kesmo::bridge::testing {

namespace {

// The limit itself is accepted; a declared length of 16,777,217 is the first to get status 413.
constexpr std::size_t max_body = 16'777'216;

// Writes a value as compact JSON. A string keeps its quotes, so the ids 4 and "4" remain different
// texts in the records and the replies.
std::string to_text(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string lower(std::string text) {
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; the default SIGPIPE would end the
        // whole test program.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The id is inserted as ready JSON text ("null", a number or a quoted string), while the message
// is plain text and is escaped by the writer. This matters for messages that quote a tool name
// from the request.
std::string error_object(const std::string& id_text, int code, std::string_view message) {
    rapidjson::Document text;
    text.SetString(message.data(), static_cast<rapidjson::SizeType>(message.size()),
                   text.GetAllocator());
    return R"({"error":{"code":)" + std::to_string(code) + R"(,"message":)" + to_text(text) +
           R"(},"id":)" + id_text + R"(,"jsonrpc":"2.0"})";
}

// Both arguments are JSON text and are joined without checks. The fixed member order lets a test
// compare whole replies as strings.
std::string result_object(const std::string& id_text, const std::string& result) {
    return R"({"id":)" + id_text + R"(,"jsonrpc":"2.0","result":)" + result + "}";
}

// An id of null, a boolean, an array or an object is refused.
bool valid_id(const rapidjson::Value& id) {
    return id.IsString() || id.IsNumber();
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    default:
        return "Status";
    }
}

// The length counts the bytes of the body, and "Connection: close" matches serve(), which answers
// one request per connection. An empty session id leaves its header out.
std::string http_response(const FakeReply& reply, const std::string& session_id) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                       "\r\nContent-Type: " + reply.content_type +
                       "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                       "\r\nConnection: close\r\n";
    if (!session_id.empty())
        text += "Mcp-Session-Id: " + session_id + "\r\n";
    return text + "\r\n" + reply.body;
}

} // namespace

FakeEndpoint::FakeEndpoint(std::string token)
    : m_token(std::move(token)), m_tools(snapshot_tools), m_initialize(snapshot_initialize) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so several endpoints can run side by side;
    // getsockname then tells which it was.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listener, 128) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("fake endpoint cannot listen");
    m_port = ntohs(address.sin_port);
    // Started last, when the listener and the port are ready for the other threads.
    m_acceptor = std::thread([this] { accept_loop(); });
}

FakeEndpoint::~FakeEndpoint() {
    {
        // Shutting the sockets down wakes threads blocked in recv, and the flag with the
        // notification below wakes requests that are held. Without both, the joins could wait
        // forever.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (int fd : m_open_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_changed.notify_all();
    ::shutdown(m_listener, SHUT_RDWR);
    // The acceptor is joined before m_connections is walked, since it is the thread that adds to
    // it. The mutex is free by now because each connection needs it to finish.
    m_acceptor.join();
    ::close(m_listener);
    for (std::thread& connection : m_connections)
        connection.join();
}

std::string FakeEndpoint::record(std::int64_t pid) const {
    return R"({"authToken":")" + m_token + R"(","pid":)" + std::to_string(pid) +
           R"(,"protocolVersion":"2025-03-26","url":"http://127.0.0.1:)" + std::to_string(m_port) +
           R"(/mcp","version":"1.0.0"})";
}

void FakeEndpoint::write_record(const std::filesystem::path& path, std::int64_t pid) const {
    // Written beside and renamed, as the application does, so that the
    // bridge never reads half a record.
    std::filesystem::path temporary = path;
    // The suffix is added to the file name, which keeps both files in one folder, and so the
    // rename within one file system.
    temporary += ".tmp";
    write_file(temporary, record(pid));
    std::filesystem::rename(temporary, path);
}

void FakeEndpoint::set_hook(Hook hook) {
    std::lock_guard lock(m_mutex);
    // A request reads the hook after its hold ends, so a hook set while a request is held applies
    // to that request too.
    m_hook = std::move(hook);
}

void FakeEndpoint::set_tools(std::string tools_json) {
    std::lock_guard lock(m_mutex);
    // Kept as text and pasted into replies, so it must be valid JSON. dispatch() finds a tool by
    // searching for "name":"..." in it, which needs that member written without a space after the
    // colon.
    m_tools = std::move(tools_json);
}

void FakeEndpoint::set_initialize(std::string initialize_json) {
    std::lock_guard lock(m_mutex);
    m_initialize = std::move(initialize_json);
}

void FakeEndpoint::set_session_id(std::string session_id) {
    std::lock_guard lock(m_mutex);
    // An empty id stops the header from being sent. A request takes the id before it is answered,
    // so a change made while it is held shows from later requests on.
    m_session_id = std::move(session_id);
}

void FakeEndpoint::hold(std::string rpc_method) {
    std::lock_guard lock(m_mutex);
    // The empty name holds requests without a method of their own, such as a DELETE without a body
    // or a batch.
    m_held.insert(std::move(rpc_method));
}

void FakeEndpoint::release() {
    {
        std::lock_guard lock(m_mutex);
        // Lifts every hold at once, whatever method it was set for.
        m_held.clear();
    }
    m_changed.notify_all();
}

std::vector<FakeRequest> FakeEndpoint::requests() {
    std::lock_guard lock(m_mutex);
    // A copy in order of arrival, which includes requests still held but not those refused for
    // their path or token.
    return m_requests;
}

std::vector<std::string> FakeEndpoint::log() {
    std::lock_guard lock(m_mutex);
    // "> ping 1" marks an arrival and "< ping 1" the moment just before its answer leaves, so the
    // order of entries shows which requests overlapped.
    return m_log;
}

int FakeEndpoint::unauthorized() {
    std::lock_guard lock(m_mutex);
    return m_unauthorized;
}

int FakeEndpoint::in_flight() {
    std::lock_guard lock(m_mutex);
    return m_in_flight;
}

int FakeEndpoint::max_in_flight() {
    std::lock_guard lock(m_mutex);
    return m_max_in_flight;
}

bool FakeEndpoint::wait_for(const std::function<bool(const std::vector<FakeRequest>&)>& condition,
                            std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The condition is tested at once and after each notification, with m_mutex held. It should
    // therefore work from the list it is given and not call requests() or count(), which lock the
    // same mutex.
    return m_changed.wait_for(lock, timeout, [&] { return condition(m_requests); });
}

bool FakeEndpoint::wait_for_in_flight(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // More than `count` also satisfies the wait. To show that a limit holds, a test waits for one
    // more than the limit and expects a timeout.
    return m_changed.wait_for(lock, timeout, [&] { return m_in_flight >= count; });
}

std::size_t FakeEndpoint::count(std::string_view rpc_method) {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_requests.begin(), m_requests.end(), [&](const FakeRequest& request) {
            return request.rpc_method == rpc_method;
        }));
}

void FakeEndpoint::accept_loop() {
    for (;;) {
        // Accepting blocks outside the lock; the destructor's shutdown of the listener ends it.
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(m_mutex);
        // Checked under the lock the destructor takes to set the flag: a connection is either
        // listed in time to be shut down there or closed here.
        if (fd < 0 || m_stopping) {
            if (fd >= 0)
                ::close(fd);
            if (m_stopping)
                return;
            continue;
        }
        m_open_fds.push_back(fd);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeEndpoint::serve(int fd) {
    // The number leaves the list and is closed under one lock, so the destructor cannot shut down
    // a descriptor that was closed and reused meanwhile.
    auto finish = [&] {
        std::lock_guard lock(m_mutex);
        std::erase(m_open_fds, fd);
        ::close(fd);
    };
    std::string data;
    std::size_t header_end = std::string::npos;
    char chunk[65536];
    // The search covers the whole text each time because the blank line may be split between two
    // reads. Bytes of the body that came along are kept in `data` for later.
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // A peer that leaves early, or a header that outgrows the buffer limit, ends the
        // connection without an answer or a record.
        if (n <= 0 || data.size() > 65536)
            return finish();
        data.append(chunk, static_cast<std::size_t>(n));
    }

    FakeRequest request;
    std::string head = data.substr(0, header_end);
    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    std::size_t space = request_line.find(' ');
    request.http_method = request_line.substr(0, space);
    // The text between the first two spaces: in "POST /mcp HTTP/1.1" they are at 4 and 9, so 9 - 4
    // - 1 = 4 characters are taken, "/mcp".
    request.path = request_line.substr(space + 1, request_line.find(' ', space + 1) - space - 1);
    // `pos` stands on the line break before a field, hence the steps of 2. The last field has no
    // break after it, as `head` stops before the blank line, and takes the rest.
    for (std::size_t pos = line_end; pos != std::string::npos && pos < head.size();) {
        std::size_t next = head.find("\r\n", pos + 2);
        std::string field =
            head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        if (std::size_t colon = field.find(':'); colon != std::string::npos) {
            std::string value = field.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // HTTP field names ignore case, so they are stored in lower case and looked up that
            // way.
            request.headers.emplace(lower(field.substr(0, colon)), value);
        }
        pos = next;
    }
    std::size_t length = 0;
    if (auto found = request.headers.find("content-length"); found != request.headers.end())
        length = std::stoull(found->second);
    std::string body = data.substr(header_end + 4);

    std::string session_id;
    {
        std::lock_guard lock(m_mutex);
        session_id = m_session_id;
    }
    // A request refused here does not reach answer(), so it is missing from the records, the log
    // and the counts.
    if (length > max_body) {
        // Answered at once; the rest is read and thrown away so that the
        // client can finish sending and read the answer.
        FakeReply too_large{413, "application/json",
                            error_object("null", -32600, "The request body is larger than 16 MiB")};
        send_all(fd, http_response(too_large, session_id));
        std::size_t drained = body.size();
        while (drained < length) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            drained += static_cast<std::size_t>(n);
        }
        return finish();
    }
    while (body.size() < length) {
        // Asks for no more than is still due: with 10 of 25 bytes present, at most 15 are read.
        ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, length - body.size()), 0);
        if (n <= 0)
            return finish();
        body.append(chunk, static_cast<std::size_t>(n));
    }
    request.body = std::move(body);

    rapidjson::Document parsed;
    // This parse just labels the record. A batch or broken JSON leaves the method and id empty,
    // and dispatch() parses the body again to reply to it.
    parsed.Parse(request.body.data(), request.body.size());
    if (!parsed.HasParseError() && parsed.IsObject()) {
        if (auto method = parsed.FindMember("method");
            method != parsed.MemberEnd() && method->value.IsString())
            request.rpc_method = method->value.GetString();
        if (auto id = parsed.FindMember("id"); id != parsed.MemberEnd())
            request.rpc_id = to_text(id->value);
    }

    // Each way through answer() adds one to m_in_flight, which the single decrement below takes
    // back.
    FakeReply reply = answer(request);
    // Logged and counted out before the answer leaves: once the bridge has the
    // answer it may send its next request, which must not find this one still
    // counted or logged after it.
    {
        std::lock_guard lock(m_mutex);
        if (!request.rpc_method.empty())
            m_log.push_back("< " + request.rpc_method + " " + request.rpc_id);
        --m_in_flight;
    }
    m_changed.notify_all();
    // A dropped reply sends nothing, so the client sees the connection close without an answer.
    if (!reply.drop)
        send_all(fd, http_response(reply, session_id));
    finish();
}

FakeReply FakeEndpoint::answer(const FakeRequest& request) {
    Hook hook;
    {
        std::unique_lock lock(m_mutex);
        if (request.path != "/mcp") {
            // Refused requests are counted in as well, because serve() counts each one out.
            ++m_in_flight;
            return FakeReply{404, "application/json", ""};
        }
        auto auth = request.headers.find("authorization");
        if (auth == request.headers.end() || auth->second != "Bearer " + m_token) {
            ++m_unauthorized;
            ++m_in_flight;
            return FakeReply{401, "application/json", ""};
        }
        m_requests.push_back(request);
        if (!request.rpc_method.empty())
            m_log.push_back("> " + request.rpc_method + " " + request.rpc_id);
        // Counted before the hold, so held requests show in the current and highest numbers: the
        // eighth at once raises both from 7 to 8.
        m_max_in_flight = std::max(m_max_in_flight, ++m_in_flight);
        m_changed.notify_all();
        // Waiting gives up the mutex, so other requests keep arriving and the test can look at the
        // records meanwhile.
        m_changed.wait(lock, [&] { return m_stopping || !m_held.contains(request.rpc_method); });
        if (m_stopping)
            return FakeReply::dropped();
        // Copied so that it runs without the lock: a hook may take its time or call the setters,
        // but may also run on several threads at once.
        hook = m_hook;
    }
    if (hook) {
        // The hook comes before the check of the HTTP method, so it can answer a GET or DELETE
        // that would otherwise get 405. Returning nothing leaves the standard reply in place.
        if (std::optional<FakeReply> replaced = hook(request))
            return *replaced;
    }
    if (request.http_method != "POST")
        return FakeReply{405, "application/json", ""};
    return dispatch(request);
}

FakeReply FakeEndpoint::dispatch(const FakeRequest& request) {
    std::string tools, initialize;
    {
        // Both texts are copied together, so one batch sees the same tools throughout even if the
        // test changes them.
        std::lock_guard lock(m_mutex);
        tools = m_tools;
        initialize = m_initialize;
    }
    rapidjson::Document message;
    message.Parse(request.body.data(), request.body.size());
    if (message.HasParseError())
        return FakeReply{400, "application/json",
                         error_object("null", -32700, "Parse error: the body is not JSON")};

    // Gives the reply to one message as JSON text, or nothing where JSON-RPC expects silence. The
    // order of the checks decides which error a message with several faults gets.
    auto single = [&](const rapidjson::Value& item) -> std::optional<std::string> {
        auto member = [&](const char* key) -> const rapidjson::Value* {
            if (!item.IsObject())
                return nullptr;
            auto found = item.FindMember(key);
            return found == item.MemberEnd() ? nullptr : &found->value;
        };
        const rapidjson::Value* id = member("id");
        const rapidjson::Value* version = member("jsonrpc");
        const rapidjson::Value* method = member("method");
        bool good =
            version && version->IsString() && std::string_view(version->GetString()) == "2.0";
        std::string id_text = id && valid_id(*id) ? to_text(*id) : "null";
        bool method_is_text = method && method->IsString();
        // A message with a result or an error is a response from the client. It is met with
        // silence unless its version is wrong and it has an id, or it also names a method and so
        // goes on as a request.
        if (member("result") || member("error")) {
            if (!good)
                return id ? std::optional(error_object(id_text, -32600, "Invalid JSON-RPC version"))
                          : std::nullopt;
            if (!method_is_text)
                return std::nullopt;
        } else if (!good) {
            return error_object(id_text, -32600, "Invalid JSON-RPC version");
        }
        std::string name = method_is_text ? method->GetString() : "";
        // Unknown notifications are silent too, but one with a wrong version was already answered
        // above with a null id.
        if (!id && !name.empty())
            return std::nullopt; // a notification
        // Reached without an id when the method is missing as well, and with an id of a refused
        // type such as null.
        if (!id || !valid_id(*id))
            return error_object("null", -32600, "Invalid request ID");
        if (name.empty())
            return error_object(id_text, -32600, "The request has no method");
        if (name == "ping")
            return result_object(id_text, "{}");
        if (name == "initialize")
            return result_object(id_text, initialize);
        if (name == "tools/list")
            return result_object(id_text, R"({"tools":)" + tools + "}");
        if (name == "tools/call") {
            const rapidjson::Value* params = member("params");
            const rapidjson::Value* arguments = nullptr;
            const rapidjson::Value* tool = nullptr;
            if (params && params->IsObject()) {
                if (auto found = params->FindMember("arguments"); found != params->MemberEnd())
                    arguments = &found->value;
                if (auto found = params->FindMember("name"); found != params->MemberEnd())
                    tool = &found->value;
            }
            // Arguments may be left out. They are checked before the name, so a call wrong in both
            // is told about the arguments.
            if (arguments && !arguments->IsObject())
                return error_object(id_text, -32602, "arguments must be an object");
            if (!tool || !tool->IsString() || tool->GetStringLength() == 0)
                return error_object(id_text, -32602, "Missing tool name");
            std::string tool_name = tool->GetString();
            // A search in the text, not a parsed lookup: "undo" is known if "name":"undo" occurs
            // in the list.
            if (tools.find("\"name\":\"" + tool_name + "\"") == std::string::npos)
                return error_object(id_text, -32602, "Unknown tool: " + tool_name);
            // The reply names the tool, so calling "undo" gives the text "undo done" and a test
            // can tell which call was answered.
            return result_object(id_text, R"({"content":[{"text":")" + tool_name +
                                              R"( done","type":"text"}],"isError":false})");
        }
        return error_object(id_text, -32601, "Method not found");
    };

    std::optional<std::string> reply;
    // The status depends on the message's form, not on success: an unknown method with an id gets
    // 200 around its error, while an error for a message without an id goes out with 400.
    int status = 400;
    if (message.IsArray()) {
        if (message.Empty()) {
            reply = error_object("null", -32600, "Invalid Request: the batch is empty");
        } else {
            std::string items;
            for (const rapidjson::Value& item : message.GetArray()) {
                std::optional<std::string> one =
                    item.IsObject()
                        ? single(item)
                        : error_object("null", -32600,
                                       "Invalid Request: a batch item is not an object");
                // The first reply opens the array and later ones add a comma. Silent items add
                // nothing, so a batch of notifications leaves the text empty and ends as 202.
                if (one)
                    items += (items.empty() ? "[" : ",") + *one;
                // One item with an id and a method makes the whole batch 200; [5] stays at 400.
                // The tests for the members come first because rapidjson's operator[] requires the
                // member to exist.
                if (item.IsObject() && item.HasMember("id") && item.HasMember("method") &&
                    item["method"].IsString() && item["method"].GetStringLength() > 0)
                    status = 200;
            }
            if (!items.empty())
                reply = items + "]";
        }
    } else {
        reply = single(message);
        if (message.IsObject() && message.HasMember("id"))
            status = 200;
    }
    if (!reply)
        return FakeReply{202, "application/json", ""};
    auto accept = request.headers.find("accept");
    // Successful replies become one server-sent event if the client accepts that. The JSON goes
    // into a single data line, so the texts given to set_tools() and set_initialize() must hold no
    // line breaks.
    if (status == 200 && accept != request.headers.end() &&
        accept->second.find("text/event-stream") != std::string::npos)
        return FakeReply{200, "text/event-stream", "event: message\ndata: " + *reply + "\n\n"};
    return FakeReply{status, "application/json", *reply};
}

} // namespace kesmo::bridge::testing

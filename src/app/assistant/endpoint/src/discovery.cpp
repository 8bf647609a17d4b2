/*
 * Runs the life of an MCP endpoint and the JSON discovery records that tell clients its URL and
 * token. start_endpoint takes the folder's owner lock, binds a loopback port, writes the runtime
 * record, starts the request loop and then claims the shared record if one is asked for;
 * move_endpoint builds a second registration on another port under the same lock and token. The
 * claim, with its mutex, path and active flag, is shared by a registration and its loop thread. A
 * record left by another process is replaced or removed only after its address refuses a
 * connection.
 */
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/mcp/endpoint/discovery.hpp>
#include <kesmo/project/storage/settings_json.hpp>
#include <kesmo/userdirs/private_files.hpp>

namespace kesmo::mcp {

namespace {

namespace fs = std::filesystem;

using userdirs::system_error;

// The file's bytes; nothing when it does not exist, an error when it cannot
// be read.
Result<std::optional<std::string>> read_bytes(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT)
            return std::optional<std::string>();
        return fail(system_error("Cannot read " + path.string(), code));
    }
    std::string bytes;
    char piece[4096];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return fail(system_error("Cannot read " + path.string(), code));
        }
        if (n == 0)
            break;
        bytes.append(piece, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::optional(std::move(bytes));
}

// Not JSON counts as an object without members.
json::Value parsed_record(const std::string& bytes) {
    // An unreadable record thus has no url, so probe_discovery_url answers false and the file is
    // left alone.
    auto value = json::parse(bytes);
    return value ? std::move(*value) : json::Value(json::Object{});
}

// The pid, URL and token must all match. After move_endpoint the old and new registrations share
// pid and token, and the URL alone keeps the old one from deleting its successor's record.
bool names_us(const json::Value& record, const std::string& url, const std::string& token) {
    const json::Value* pid = record.find("pid");
    const json::Value* record_url = record.find("url");
    const json::Value* record_token = record.find("authToken");
    return pid != nullptr && pid->as_integer() == static_cast<std::int64_t>(::getpid()) &&
           record_url != nullptr && record_url->is_string() && record_url->as_string() == url &&
           record_token != nullptr && record_token->is_string() &&
           record_token->as_string() == token;
}

json::Value record_for(const std::string& url, const std::string& token) {
    json::Object record;
    record.set("authToken", token);
    record.set("pid", json::Value::integer(::getpid()));
    record.set("protocolVersion", "2025-03-26");
    record.set("url", url);
    record.set("version", "1.0.0");
    return record;
}

std::vector<quickserve::SocketAddress> loopback(std::uint16_t port) {
    return {quickserve::SocketAddress::ipv4_loopback(port)};
}

Error server_error(const quickserve::Error& error) {
    return Error(error.message, ErrorKind::io);
}

Result<quickserve::SocketAddress> ip_address(const quickserve::HttpServer& server) {
    const auto* address = std::get_if<quickserve::SocketAddress>(&server.listening_address());
    if (address == nullptr)
        return fail("No MCP address");
    return *address;
}

} // namespace

OwnerLock::~OwnerLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The flock belongs to the open descriptor, so it lasts as long as the returned object and the
// system drops it if the process dies. The file itself stays behind and its existence means
// nothing.
Result<std::shared_ptr<OwnerLock>> take_owner_lock(const fs::path& folder) {
    KESMO_TRY(userdirs::create_private_folders(folder));
    const fs::path path = folder / owner_lock_name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(std::string(another_owner_message));
    // Does not wait: a second owner of the same folder fails at once. Another open of the file
    // within this same process conflicts as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return fail(std::string(another_owner_message));
    }
    return std::make_shared<OwnerLock>(fd);
}

// Succeeds both when it writes the record and when something is already there; the caller cannot
// tell which.
Result<void> write_discovery_if_missing(const fs::path& path, const json::Value& value) {
    struct stat info {};
    // lstat does not follow links, so even a dangling symbolic link counts as present.
    if (::lstat(path.c_str(), &info) == 0)
        return {};
    if (const int code = errno; code != ENOENT)
        return fail(system_error("Cannot check " + path.string(), code));
    if (path.empty() || !path.has_relative_path() || !path.has_parent_path())
        return fail("Missing discovery directory", ErrorKind::not_found);
    // A private temporary file in the same folder, linked into place: the
    // link never replaces a file that appeared meanwhile.
    const fs::path temporary = userdirs::temporary_path_in(path.parent_path());
    KESMO_TRY(project::write_settings_json(temporary, value));
    const int linked = ::link(temporary.c_str(), path.c_str());
    // Kept before unlink can change errno.
    const int code = errno;
    ::unlink(temporary.c_str());
    // EEXIST means that another writer came first, which is the outcome this function allows for.
    if (linked != 0 && code != EEXIST)
        return fail(system_error("Cannot write " + path.string(), code));
    return {};
}

// True means that the recorded server is gone: its loopback address refused the connection. Every
// doubtful case, such as a malformed URL, another host, a timeout or a different error, gives
// false, so callers keep the record.
bool probe_discovery_url(const json::Value& record) {
    const json::Value* url = record.find("url");
    if (url == nullptr || !url->is_string())
        return false;
    const std::string_view text = url->as_string();
    if (text.size() < 11 || !text.starts_with("http://") || !text.ends_with("/mcp"))
        return false;
    auto address = quickserve::SocketAddress::parse(text.substr(7, text.size() - 11));
    if (!address)
        return false;
    const auto octets = address->octets();
    if (address->is_ipv6()) {
        for (std::size_t i = 0; i < 15; ++i)
            if (octets[i] != 0)
                return false;
        if (octets[15] != 1)
            return false;
    } else if (octets[0] != 127) {
        return false;
    }

    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address->is_ipv6()) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address->port());
        std::memcpy(&in6->sin6_addr, octets.data(), 16);
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(address->port());
        std::memcpy(&in4->sin_addr, octets.data(), 4);
        length = sizeof *in4;
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool refused = false;
    // The socket is non-blocking, so connect may fail at once or still be in progress; in the
    // second case the outcome is read from SO_ERROR once poll reports the socket ready.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        if (errno == ECONNREFUSED) {
            refused = true;
        } else if (errno == EINPROGRESS) {
            pollfd watch{fd, POLLOUT, 0};
            // No answer within three seconds is not a refusal: a busy server may still own the
            // record.
            if (::poll(&watch, 1, 3000) == 1) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                refused = error == ECONNREFUSED;
            }
        }
    }
    ::close(fd);
    return refused;
}

void clean_discovery_files(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        auto first = read_bytes(path);
        if (!first || !*first)
            continue;
        if (!probe_discovery_url(parsed_record(**first)))
            continue;
        // The probe takes time, during which a new server may have written its own record. Only
        // the bytes that were probed may be deleted.
        auto again = read_bytes(path);
        if (again && *again && **again == **first)
            ::unlink(path.c_str());
    }
}

json::Value EndpointRegistration::discovery_record() const {
    return record_for(m_url, m_token);
}

// Writes our record if the path is free, already ours or left by a dead server. A record of a live
// server stays, and that is still success, so success does not mean that the file names us.
Result<void> register_discovery_file(EndpointRegistration& registration, const fs::path& path) {
    auto first = KESMO_TRY(read_bytes(path));
    const json::Value ours = registration.discovery_record();
    if (!first)
        return write_discovery_if_missing(path, ours);
    const json::Value record = parsed_record(*first);
    const json::Value* pid = record.find("pid");
    const json::Value* token = record.find("authToken");
    // The URL is not compared, so after a move to another port the record with our pid and token
    // is simply rewritten, without a probe.
    if (pid != nullptr && pid->as_integer() == static_cast<std::int64_t>(::getpid()) &&
        token != nullptr && token->is_string() && token->as_string() == registration.m_token)
        return project::write_settings_json(path, ours);
    if (probe_discovery_url(record)) {
        auto again = read_bytes(path);
        if (again && *again && **again == *first)
            return project::write_settings_json(path, ours);
    }
    return {};
}

// The path is remembered even if a live server's record was left in place. The loop then writes
// ours once that file disappears.
Result<void> claim_discovery_file(EndpointRegistration& registration, const fs::path& path) {
    std::lock_guard lock(registration.m_claim->mutex);
    KESMO_TRY(register_discovery_file(registration, path));
    registration.m_claim->path = path;
    registration.m_claim->active = true;
    return {};
}

// Rewrites the runtime record without a check, which the owner lock permits, and reactivates the
// claim if it has a path. It takes the claim mutex, so a caller must not hold it.
Result<void> refresh_discovery_files(EndpointRegistration& registration) {
    std::lock_guard lock(registration.m_claim->mutex);
    registration.m_claim->active = registration.m_claim->path.has_value();
    KESMO_TRY(project::write_settings_json(registration.m_runtime_record,
                                           registration.discovery_record()));
    if (registration.m_claim->path)
        KESMO_TRY(register_discovery_file(registration, *registration.m_claim->path));
    return {};
}

EndpointRegistration::~EndpointRegistration() {
    // Set before the join, since the loop ends only when it sees this flag.
    m_stop->store(true);
    if (m_loop.joinable()) {
        // A thread cannot join itself, so if the last reference is dropped on the loop thread,
        // that thread is detached and ends by the flag.
        if (m_loop.get_id() == std::this_thread::get_id())
            m_loop.detach();
        else
            m_loop.join();
    }
    // Taken after the join, because the loop locks the same mutex to restore the shared record and
    // could otherwise never finish.
    std::lock_guard lock(m_claim->mutex);
    std::vector<fs::path> records{m_runtime_record};
    if (m_claim->path)
        records.push_back(*m_claim->path);
    for (const fs::path& path : records) {
        auto bytes = read_bytes(path);
        if (!bytes || !*bytes)
            continue;
        auto record = json::parse(**bytes);
        if (record && names_us(*record, m_url, m_token))
            ::unlink(path.c_str());
    }
}

Result<std::unique_ptr<EndpointRegistration>> start_endpoint(EndpointStart start) {
    auto lock = KESMO_TRY(take_owner_lock(start.data_folder));
    auto server = quickserve::start_http_server(loopback(start.port));
    // If the wanted port cannot be had, port 0 lets the system pick a free one. The URL is
    // therefore built from the address really bound, not from start.port.
    if (!server)
        server = quickserve::start_http_server(loopback(0));
    if (!server)
        return fail(server_error(server.error()));
    const auto address = KESMO_TRY(ip_address(*server));

    std::unique_ptr<EndpointRegistration> registration(new EndpointRegistration());
    registration->m_url = "http://" + address.to_string() + "/mcp";
    registration->m_port = address.port();
    registration->m_runtime_record = start.data_folder / discovery_file_name;
    registration->m_token = start.token;
    registration->m_lock = std::move(lock);
    // From here a failed step destroys the registration, whose destructor stops the loop if it
    // runs and removes the records that name it.
    KESMO_TRY(refresh_discovery_files(*registration));

    auto context = std::make_unique<EndpointContext>(
        EndpointContext{std::move(*server), address, start.token, std::move(start.target),
                        registration->discovery_record(), registration->m_claim,
                        registration->m_stop, std::move(start.body_wait)});
    registration->m_loop = std::thread(mcp_endpoint_loop, std::move(context));

    if (start.shared_record)
        KESMO_TRY(claim_discovery_file(*registration, *start.shared_record));
    return registration;
}

// The new endpoint is listening before the current one is touched, so a port in use leaves the
// current one as it was. Unlike start_endpoint there is no fallback to another port. The current
// registration keeps serving until its owner destroys it.
Result<std::unique_ptr<EndpointRegistration>>
move_endpoint(EndpointRegistration& current, std::uint16_t port, DispatchTarget target) {
    auto listener = quickserve::bind_tcp_listener(loopback(port));
    if (!listener)
        return fail(server_error(listener.error()));
    auto server = quickserve::start_http_server(std::move(*listener));
    if (!server)
        return fail(server_error(server.error()));
    const auto address = KESMO_TRY(ip_address(*server));

    std::unique_ptr<EndpointRegistration> next(new EndpointRegistration());
    next->m_url = "http://" + address.to_string() + "/mcp";
    next->m_port = address.port();
    next->m_runtime_record = current.m_runtime_record;
    next->m_token = current.m_token;
    // Shared, not taken again: a second flock on the folder would conflict with the one still
    // held. It is released with the last registration that holds it.
    next->m_lock = current.m_lock;
    KESMO_TRY(refresh_discovery_files(*next));

    auto context = std::make_unique<EndpointContext>(EndpointContext{
        std::move(*server), address, next->m_token, std::move(target), next->discovery_record(),
        next->m_claim, next->m_stop, timed_body_wait(default_body_wait)});
    next->m_loop = std::thread(mcp_endpoint_loop, std::move(context));

    // Held across the hand-over so that the old loop cannot write its record back while the shared
    // file passes to the new endpoint. The new registration has its own claim and mutex.
    std::unique_lock claim(current.m_claim->mutex);
    if (current.m_claim->path) {
        if (auto claimed = claim_discovery_file(*next, *current.m_claim->path); !claimed) {
            // The order matters: refresh_discovery_files locks this mutex again, and the
            // destructor of `next` must remove the runtime record it wrote before the current
            // endpoint writes its own back.
            claim.unlock();
            next.reset();
            (void)refresh_discovery_files(current);
            return fail(claimed.error());
        }
        // The old loop may run on for a while, but no longer restores the shared record with the
        // old URL.
        current.m_claim->active = false;
    }
    return next;
}

} // namespace kesmo::mcp

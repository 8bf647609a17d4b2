#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include <kesmo/app/output/output_server.hpp>
#include <kesmo/http/mime_type.hpp>
#include <kesmo/project/document/uuid.hpp>
#include <kesmo/text/ascii.hpp>
#include <quickserve/quickserve.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quickserve::HttpHeader;
using quickserve::HttpRequest;

namespace {

struct Endpoint {
    fs::path root;
    std::string prefix;
    std::string host; // 127.0.0.1:<port>
};

void answer(HttpRequest&& request, quickserve::HttpResponse response) {
    quickserve::add_response_header(response,
                                    HttpHeader::literal("X-Content-Type-Options", "nosniff"));
    quickserve::respond(std::move(request), std::move(response));
}

void not_found(HttpRequest&& request) {
    answer(std::move(request), quickserve::empty_response(404));
}

HttpHeader header(std::string_view name, std::string_view value) {
    auto made = quickserve::header_from_bytes(name, value);
    return made ? *made : HttpHeader::literal(name, "");
}

// The relative path with empty and later "." parts dropped; none for an
// absolute path, a leading "." part or any "..".
std::optional<fs::path> relative_path(std::string_view decoded) {
    if (decoded.starts_with('/') || decoded == "." || decoded.starts_with("./"))
        return std::nullopt;
    fs::path relative;
    while (!decoded.empty()) {
        const std::size_t slash = decoded.find('/');
        const std::string_view part = decoded.substr(0, slash);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            relative /= std::string(part);
        if (slash == std::string_view::npos)
            break;
        decoded.remove_prefix(slash + 1);
    }
    return relative;
}

bool inside(const fs::path& file, const fs::path& base) {
    auto f = file.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++f)
        if (f == file.end() || *f != *b)
            return false;
    return true;
}

// Digits only; a value past 64 bits counts as the largest.
std::uint64_t saturated(std::string_view digits) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<std::uint64_t>::max();
    return value;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

struct ByteSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// One "bytes=first-last" range of a GET; none asks for the whole file.
std::optional<ByteSpan> requested_range(const HttpRequest& request, std::uint64_t size) {
    std::optional<std::string_view> value;
    std::size_t ranges = 0;
    for (const HttpHeader& field : request.headers()) {
        if (field.is("If-Range"))
            return std::nullopt;
        if (field.is("Range")) {
            ++ranges;
            value = field.value();
        }
    }
    if (ranges != 1)
        return std::nullopt;
    const std::string_view spec = trim(*value);
    const std::size_t equals = spec.find('=');
    if (equals != 5 || text::ascii_lowercase(std::string(spec.substr(0, 5))) != "bytes")
        return std::nullopt;
    const std::string_view rest = spec.substr(6);
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view first = rest.substr(0, dash);
    const std::string_view last = rest.substr(dash + 1);
    ByteSpan span;
    if (!first.empty()) {
        if (!text::is_ascii_digits(first))
            return std::nullopt;
        span.start = saturated(first);
        span.end = size;
        if (!last.empty()) {
            if (!text::is_ascii_digits(last))
                return std::nullopt;
            const std::uint64_t end = saturated(last);
            if (end != std::numeric_limits<std::uint64_t>::max()) {
                if (end < span.start)
                    return std::nullopt;
                span.end = end + 1;
            }
        }
    } else {
        if (!text::is_ascii_digits(last))
            return std::nullopt;
        const std::uint64_t count = saturated(last);
        span.start = count > size ? 0 : size - count;
        span.end = size;
    }
    span.start = std::min(span.start, size);
    span.end = std::min(span.end, size);
    return span;
}

void serve_media_range(const Endpoint& endpoint, HttpRequest request) {
    const std::string_view target = request.url();
    const std::string_view path = target.substr(0, target.find('?'));
    bool host_matches = false;
    for (const HttpHeader& field : request.headers())
        if (field.is("Host") && field.value() == endpoint.host)
            host_matches = true;
    const bool readable = request.method() == quickserve::HttpMethod::get ||
                          request.method() == quickserve::HttpMethod::head;
    if (!host_matches || !readable || !path.starts_with(endpoint.prefix))
        return not_found(std::move(request));
    const auto decoded = text::percent_decoded_path(path.substr(endpoint.prefix.size()));
    const auto relative = decoded ? relative_path(*decoded) : std::nullopt;
    if (!relative)
        return not_found(std::move(request));
    std::error_code error;
    const fs::path canonical = fs::canonical(endpoint.root / *relative, error);
    if (error || !inside(canonical, endpoint.root))
        return not_found(std::move(request));
    auto file = quickserve::OpenFile::open(canonical);
    struct stat info {};
    if (!file || ::fstat(file->descriptor(), &info) != 0 || !S_ISREG(info.st_mode))
        return not_found(std::move(request));
    const auto size = static_cast<std::uint64_t>(info.st_size);

    std::vector<HttpHeader> headers;
    headers.push_back(header("Content-Type", http::mime_type_for_extension(canonical.string())));
    headers.push_back(HttpHeader::literal("Accept-Ranges", "bytes"));
    const auto range = request.method() == quickserve::HttpMethod::get
                           ? requested_range(request, size)
                           : std::nullopt;
    if (!range)
        return answer(std::move(request), quickserve::response_with_file_body(
                                              200, std::move(headers), std::move(*file), size));
    if (range->start >= range->end) {
        headers.push_back(header("Content-Range", "bytes */" + std::to_string(size)));
        return answer(std::move(request),
                      quickserve::response_with_empty_body(416, std::move(headers)));
    }
    if (!file->seek(range->start))
        return not_found(std::move(request));
    headers.push_back(header("Content-Range", "bytes " + std::to_string(range->start) + "-" +
                                                  std::to_string(range->end - 1) + "/" +
                                                  std::to_string(size)));
    answer(std::move(request),
           quickserve::response_with_file_body(206, std::move(headers), std::move(*file),
                                               range->end - range->start));
}

void run_output_server(quickserve::HttpServer server, std::shared_ptr<std::atomic<bool>> stop,
                       std::shared_ptr<const Endpoint> endpoint) {
    std::optional<quickserve::HttpServer> listening(std::move(server));
    while (!stop->load()) {
        auto next = quickserve::pop_request_timeout(*listening, 150ms);
        if (!next) {
            // The listener is gone for good; only the stop flag is left.
            std::this_thread::sleep_for(150ms);
            continue;
        }
        if (!*next)
            continue;
        auto request = std::make_shared<std::optional<HttpRequest>>(std::move(**next));
        try {
            std::thread([endpoint, request] {
                serve_media_range(*endpoint, std::move(**request));
            }).detach();
        } catch (const std::system_error&) {
            answer(std::move(**request), quickserve::empty_response(503));
        }
    }
}

} // namespace

OutputServer& OutputServer::operator=(OutputServer&& other) noexcept {
    if (this != &other) {
        if (m_stop)
            m_stop->store(true);
        url = std::move(other.url);
        origin = std::move(other.origin);
        token = std::move(other.token);
        m_stop = std::move(other.m_stop);
    }
    return *this;
}

OutputServer::~OutputServer() {
    if (m_stop)
        m_stop->store(true);
}

Result<OutputServer> start_output_server(const fs::path& root) {
    std::error_code error;
    const fs::path folder = fs::canonical(fs::absolute(root, error), error);
    if (error)
        return fail(root.string() + ": " + error.message(), ErrorKind::io);
    auto server = quickserve::start_http_server(
        quickserve::ListenConfig(std::vector{quickserve::SocketAddress::ipv4_loopback(0)}));
    if (!server)
        return fail(server.error().message, ErrorKind::io);
    const auto* address = std::get_if<quickserve::SocketAddress>(&server->listening_address());
    if (!address)
        return fail("Missing loopback address");
    auto endpoint = std::make_shared<Endpoint>();
    endpoint->root = folder;
    endpoint->host = address->to_string();
    OutputServer handle;
    handle.token = project::new_uuid_hex();
    endpoint->prefix = "/" + handle.token + "/";
    handle.origin = "http://" + endpoint->host;
    handle.url = handle.origin + endpoint->prefix;
    handle.m_stop = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread(run_output_server, std::move(*server), handle.m_stop,
                    std::shared_ptr<const Endpoint>(std::move(endpoint)))
            .detach();
    } catch (const std::system_error& failure) {
        handle.m_stop.reset();
        return fail(std::string("Could not start the output server: ") + failure.what());
    }
    return handle;
}

} // namespace kesmo::app

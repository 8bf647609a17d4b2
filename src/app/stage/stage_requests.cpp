#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <mutex>
#include <optional>

#include <sys/stat.h>

#include <kesmo/app/stage/stage_requests.hpp>
#include <kesmo/http/mime_type.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;
using quickserve::HttpHeader;
using quickserve::HttpRequest;
using quickserve::HttpResponse;

namespace {

constexpr std::array<std::string_view, 38> allowed_names = {"images",
                                                            "hugerte",
                                                            "resources",
                                                            "index.html",
                                                            "thumbnail.html",
                                                            "ksloadindicator.html",
                                                            "editor.js",
                                                            "editor-selection.js",
                                                            "editor-overlay.js",
                                                            "editor-view.js",
                                                            "editor-gestures.js",
                                                            "editor-drawing.js",
                                                            "editor-menus.js",
                                                            "bridge.js",
                                                            "effect-preview.js",
                                                            "combo.js",
                                                            "flags.js",
                                                            "kscommon.js",
                                                            "ksplayer.js",
                                                            "indicator.js",
                                                            "thumbnail.js",
                                                            "thumbnail-client.js",
                                                            "path-menu.js",
                                                            "paste-menu.js",
                                                            "popup-menu.js",
                                                            "local-fonts.js",
                                                            "text-toolbar.js",
                                                            "style-preview.js",
                                                            "shortcut-keys.js",
                                                            "text-clipboard.js",
                                                            "external-paste.js",
                                                            "ksloadindicator-1.js",
                                                            "ksloadindicator-2.js",
                                                            "kscanvas.css",
                                                            "ksloadindicator.css",
                                                            "text-toolbar.css",
                                                            "theme.json",
                                                            "text-toolbar-symbols.json"};

constexpr std::string_view resources_prefix = "resources/";

void not_found(HttpRequest&& request) {
    respond_stage(std::move(request), quickserve::empty_response(404));
}

HttpHeader header(std::string_view name, std::string_view value) {
    auto made = quickserve::header_from_bytes(name, value);
    // Every value here is ASCII made by this file.
    return made ? *made : HttpHeader::literal(name, "");
}

void respond_json(HttpRequest&& request, std::string body, bool no_store) {
    HttpResponse response = quickserve::response_from_string(std::move(body));
    quickserve::add_response_header(response,
                                    HttpHeader::literal("Content-Type", "application/json"));
    if (no_store)
        quickserve::add_response_header(response, HttpHeader::literal("Cache-Control", "no-store"));
    respond_stage(std::move(request), std::move(response));
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// An optional "+", then decimal digits.
std::optional<std::uint64_t> range_number(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (!text::is_ascii_digits(text))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A signed 64-bit decimal with an optional sign: the id of "scene-<id>.json".
std::optional<std::int64_t> scene_number(std::string_view text) {
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!text::is_ascii_digits(text))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > limit + (negative ? 1 : 0))
        return std::nullopt;
    if (!negative)
        return static_cast<std::int64_t>(magnitude);
    return magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
}

bool inside(const fs::path& file, const fs::path& base) {
    auto f = file.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++f)
        if (f == file.end() || *f != *b)
            return false;
    return f != file.end();
}

// The query parameter that begins with "thumbnail=", if any.
std::optional<std::string_view> thumbnail_parameter(std::string_view query) {
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        if (part.starts_with("thumbnail="))
            return part.substr(std::string_view("thumbnail=").size());
        if (amp == std::string_view::npos)
            return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

struct OpenedStageFile {
    quickserve::OpenFile file;
    fs::path path;
};

// Steps 7 to 10 of a file request: the thumbnail check, the path rules,
// the base folder and the canonical containment. Runs under the data's
// read hold; none answers 404.
std::optional<OpenedStageFile> open_stage_file(const CanvasEndpoint& endpoint,
                                               std::string_view relative, bool has_query,
                                               std::string_view query) {
    std::shared_lock hold(endpoint.data->mutex);
    const CanvasData& data = endpoint.data->data;
    if (has_query)
        if (const auto version = thumbnail_parameter(query)) {
            if (!relative.starts_with(resources_prefix))
                return std::nullopt;
            const auto name = text::percent_decoded_path(relative.substr(resources_prefix.size()));
            if (!name)
                return std::nullopt;
            const auto& versions = *data.editor_document.thumbnail_versions;
            const auto entry = versions.find(*name);
            if (entry == versions.end() || entry->second != *version)
                return std::nullopt;
        }
    const auto decoded = text::percent_decoded_path(relative);
    if (!decoded)
        return std::nullopt;
    std::vector<std::string_view> components;
    std::string_view rest = *decoded;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (component.empty() || component == "." || component == ".." ||
            component.find_first_of("\\:") != std::string_view::npos)
            return std::nullopt;
        components.push_back(component);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    if (!is_stage_file_name(components.front()))
        return std::nullopt;
    const fs::path base =
        components.front() == "resources" ? data.folder->path : endpoint.stage_folder;
    std::error_code error;
    const fs::path canonical_base = fs::canonical(base, error);
    if (error)
        return std::nullopt;
    const fs::path canonical = fs::canonical(base / fs::path(std::string(*decoded)), error);
    if (error || !inside(canonical, canonical_base))
        return std::nullopt;
    auto file = quickserve::OpenFile::open(canonical);
    if (!file)
        return std::nullopt;
    struct stat info {};
    if (::fstat(file->descriptor(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return OpenedStageFile{std::move(*file), canonical};
}

struct ByteSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The single range a Range header asks for; none means the whole file.
std::optional<ByteSpan> requested_range(const HttpRequest& request, std::uint64_t size) {
    const auto value = request.header("Range");
    if (!value)
        return std::nullopt;
    std::string_view spec = trim(*value);
    if (!spec.starts_with("bytes="))
        return std::nullopt;
    spec = trim(spec.substr(6));
    const std::size_t dash = spec.find('-');
    if (spec.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view first = trim(spec.substr(0, dash));
    const std::string_view last = trim(spec.substr(dash + 1));
    if (first.empty() && last.empty())
        return std::nullopt;
    const auto start = first.empty() ? std::optional<std::uint64_t>(0) : range_number(first);
    const auto end = last.empty() ? std::optional<std::uint64_t>(0) : range_number(last);
    if (!start || !end)
        return std::nullopt;
    if (first.empty())
        return ByteSpan{*end > size ? 0 : size - *end, size};
    if (last.empty())
        return ByteSpan{*start, size};
    if (*end < *start)
        return std::nullopt;
    const std::uint64_t inclusive_end =
        *end == std::numeric_limits<std::uint64_t>::max() ? *end : *end + 1;
    return ByteSpan{*start, std::min(size, inclusive_end)};
}

void respond_file(HttpRequest&& request, std::string_view relative, OpenedStageFile opened) {
    std::vector<HttpHeader> headers;
    headers.push_back(header("Content-Type", http::mime_type_for_extension(opened.path.string())));
    headers.push_back(HttpHeader::literal("Cache-Control", "no-cache"));
    headers.push_back(HttpHeader::literal("Accept-Ranges", "bytes"));
    const bool resource = relative.starts_with(resources_prefix);
    headers.push_back(HttpHeader::literal("Content-Security-Policy",
                                          resource ? stage_resource_policy : stage_page_policy));
    // Files of an unpacked package load one another from their own frames.
    if (resource && relative.substr(resources_prefix.size()).find('/') != std::string_view::npos)
        headers.push_back(HttpHeader::literal("Access-Control-Allow-Origin", "*"));

    const auto known_size = opened.file.size();
    const std::uint64_t size = known_size ? *known_size : 0;
    const auto range = requested_range(request, size);
    if (!range) {
        respond_stage(std::move(request),
                      quickserve::response_with_file_body(
                          200, std::move(headers), std::move(opened.file),
                          known_size ? std::optional(*known_size) : std::nullopt));
        return;
    }
    if (range->end <= range->start) {
        headers.push_back(header("Content-Range", "bytes */" + std::to_string(size)));
        respond_stage(std::move(request),
                      quickserve::response_with_empty_body(416, std::move(headers)));
        return;
    }
    if (!opened.file.seek(range->start)) {
        respond_stage(std::move(request), quickserve::empty_response(500));
        return;
    }
    headers.push_back(header("Content-Range", "bytes " + std::to_string(range->start) + "-" +
                                                  std::to_string(range->end - 1) + "/" +
                                                  std::to_string(size)));
    respond_stage(std::move(request),
                  quickserve::response_with_file_body(
                      206, std::move(headers), std::move(opened.file), range->end - range->start));
}

} // namespace

bool is_stage_file_name(std::string_view first_component) {
    return std::find(allowed_names.begin(), allowed_names.end(), first_component) !=
           allowed_names.end();
}

void respond_stage(HttpRequest&& request, HttpResponse response) {
    quickserve::add_response_header(response,
                                    HttpHeader::literal("X-Content-Type-Options", "nosniff"));
    quickserve::respond(std::move(request), std::move(response));
}

void handle_canvas_request(const CanvasEndpoint& endpoint, HttpRequest request) {
    // 1 to 3: only this server's own GET requests are for it.
    if (request.method() != quickserve::HttpMethod::get) {
        not_found(std::move(request));
        return;
    }
    bool host_matches = false;
    for (const HttpHeader& field : request.headers())
        if (field.is("Host") && field.value() == endpoint.host) {
            host_matches = true;
            break;
        }
    const std::string_view target = request.url();
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    if (!host_matches || !path.starts_with(endpoint.prefix)) {
        not_found(std::move(request));
        return;
    }
    // Copied out: the request moves into its answer.
    const std::string relative(path.substr(endpoint.prefix.size()));
    const bool has_query = question != std::string_view::npos;
    const std::string query_text(has_query ? target.substr(question + 1) : std::string_view());

    if (relative == "system-fonts.json") {
        json::Array families;
        for (std::string& family : endpoint.font_families())
            families.emplace_back(std::move(family));
        respond_json(std::move(request), json::write_compact(json::Value(std::move(families))),
                     false);
        return;
    }
    if (relative.starts_with("scene-") && relative.ends_with(".json") && relative.size() > 11)
        if (const auto id =
                scene_number(std::string_view(relative).substr(6, relative.size() - 11))) {
            std::string body;
            {
                std::shared_lock hold(endpoint.data->mutex);
                const CanvasSceneIndex& scenes = endpoint.data->data.scenes;
                if (*id >= 0)
                    if (auto found = scenes.ranges.find(static_cast<std::uint64_t>(*id));
                        found != scenes.ranges.end())
                        body = std::string(scenes.entry(found->second));
            }
            if (body.empty())
                not_found(std::move(request));
            else
                respond_json(std::move(request), std::move(body), true);
            return;
        }
    if (relative == "scenes.json") {
        std::string body;
        {
            std::shared_lock hold(endpoint.data->mutex);
            body = endpoint.data->data.scenes.text;
        }
        respond_json(std::move(request), std::move(body), true);
        return;
    }
    auto opened = open_stage_file(endpoint, relative, has_query, query_text);
    if (!opened) {
        not_found(std::move(request));
        return;
    }
    respond_file(std::move(request), relative, std::move(*opened));
}

} // namespace kesmo::app

/*
 * Derives facts from resource files, such as image sizes and symbol contents, and remembers them
 * for the whole process. A lookup takes a stamp of the file on disk and returns the stored fact if
 * path, size and time still match; otherwise the fact is computed and stored under that stamp.
 * Files with unsaved changes bypass the cache. The cache's mutex guards only its map and counter,
 * so slow reading and parsing run outside it. The rest are the parsers behind the facts, mainly
 * for the size of an SVG.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/html/html_fragment.hpp>
#include <kesmo/project/model/resources/file_facts.hpp>
#include <kesmo/project/model/resources/image_header.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::project {

namespace {

// For such names the project state may differ from what lies on disk, so a disk stamp would say
// nothing about the bytes that are read.
bool is_unsaved(const ProjectState& project, const std::string& file_name) {
    return project.file_set.contains(file_name) || project.renamed_files.contains(file_name);
}

// A whole text read as a finite number (no locale), "+" allowed in front.
std::optional<double> finite_number(std::string_view text) {
    // The parser below does not take a leading plus sign itself.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses leftovers such as the "%" in "50%", and the finite test refuses "inf"
    // and "nan", which from_chars accepts as numbers.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Zero is refused too, which lets later code divide by a width or height without a check.
std::optional<double> positive_number(std::string_view text) {
    const std::optional<double> value = finite_number(text);
    return value && *value > 0 ? value : std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() &&
           std::string_view(" \t\n\f\r").find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    while (!text.empty() &&
           std::string_view(" \t\n\f\r").find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return text;
}

// A length attribute: a positive finite number, "px" allowed after it.
std::optional<double> length_attribute(std::string_view value) {
    value = trimmed(value);
    if (value.ends_with("px"))
        value.remove_suffix(2);
    // White space left at this point was inside the value, as in "100 px", and makes it invalid.
    // Other units such as "10em" fail in the number parser.
    if (value.find_first_of(" \t\n\f\r") != std::string_view::npos)
        return std::nullopt;
    return positive_number(value);
}

struct ViewBox {
    double width = 0;
    double height = 0;
};

// Splits on runs of white space and commas, so "0,0 24 24" and "0, 0, 24, 24" both give four parts
// and a size of 24 by 24.
std::optional<ViewBox> view_box(std::string_view value) {
    std::vector<std::string_view> parts;
    std::size_t start = std::string_view::npos;
    // The loop runs one step past the text so that the end closes the last part; the size test
    // comes first and keeps value[at] from being read there.
    for (std::size_t at = 0; at <= value.size(); ++at) {
        const bool separator =
            at == value.size() ||
            std::string_view(" \t\n\f\r,").find(value[at]) != std::string_view::npos;
        if (!separator && start == std::string_view::npos)
            start = at;
        if (separator && start != std::string_view::npos) {
            parts.push_back(value.substr(start, at - start));
            start = std::string_view::npos;
        }
    }
    if (parts.size() != 4)
        return std::nullopt;
    // The offsets do not affect the size, but a view box with broken offsets is refused as a
    // whole.
    if (!finite_number(parts[0]) || !finite_number(parts[1]))
        return std::nullopt;
    const std::optional<double> width = positive_number(parts[2]);
    const std::optional<double> height = positive_number(parts[3]);
    if (!width || !height)
        return std::nullopt;
    return ViewBox{*width, *height};
}

json::Value size_value(double width, double height) {
    return json::Object{{"height", json::Value::from_double(height)},
                        {"width", json::Value::from_double(width)}};
}

// Text that does not parse is an error, while a missing width or height is copied as null.
Result<json::Value> symbol_facts_of(std::string_view text) {
    const json::Value document = KESMO_TRY(json::parse(text));
    // The set drops repeated ids and yields them in ascending order, so equal documents give equal
    // facts.
    std::set<std::int64_t> refs;
    collect_referenced_resource_ids(document, refs);
    json::Array ids;
    for (std::int64_t id : refs)
        ids.push_back(json::Value::integer(id));
    auto copied = [&](std::string_view key) {
        const json::Value* member = document.find(key);
        return member != nullptr ? *member : json::Value();
    };
    return json::Value(json::Object{
        {"height", copied("height")},
        {"refs", std::move(ids)},
        {"scene_count", json::Value::integer(static_cast<std::int64_t>(
                            json::array_at_key(&document, "scenes").size()))},
        {"width", copied("width")},
    });
}

} // namespace

// One instance for all callers; its initialization is thread-safe because it is a local static.
FileFactsCache& FileFactsCache::shared() {
    static FileFactsCache cache;
    return cache;
}

// A stamp that differs in size or time counts as a miss. The stale entry stays in the map until a
// new value replaces it.
std::optional<json::Value> FileFactsCache::find(const FileStamp& stamp, std::string_view fact) {
    const std::lock_guard lock(m_mutex);
    auto found = m_facts.find(std::make_pair(stamp.path, std::string(fact)));
    if (found == m_facts.end() || found->second.size != stamp.size ||
        found->second.seconds != stamp.seconds || found->second.nanoseconds != stamp.nanoseconds)
        return std::nullopt;
    return found->second.value;
}

// The key holds the path and the fact name but not the stamp, so a changed file overwrites its old
// entry and the map does not grow with each edit.
void FileFactsCache::store(const FileStamp& stamp, std::string_view fact, json::Value value) {
    const std::lock_guard lock(m_mutex);
    m_facts.insert_or_assign(
        std::make_pair(stamp.path, std::string(fact)),
        Stored{stamp.size, stamp.seconds, stamp.nanoseconds, std::move(value)});
}

std::uint64_t FileFactsCache::computed() const {
    const std::lock_guard lock(m_mutex);
    return m_computed;
}

// Called before a computation starts, so failed ones count as well. Lookups answered from the
// cache do not.
void FileFactsCache::count_computation() {
    const std::lock_guard lock(m_mutex);
    ++m_computed;
}

// An empty result means the file has no stamp or the computation gave nothing. The fact name must
// identify the computation, since a stored value is returned without looking at the function
// passed in.
std::optional<json::Value> resource_file_fact(const ProjectState& project,
                                              const std::filesystem::path& project_path,
                                              ResourceSource& source, const std::string& file_name,
                                              std::string_view fact,
                                              const FactComputation& compute) {
    FileFactsCache& cache = FileFactsCache::shared();
    // 1. Unsaved bytes are read each time and never cached.
    if (is_unsaved(project, file_name)) {
        cache.count_computation();
        return compute(project, source, file_name);
    }
    // 2-3. A stamp, and the fact stored under it.
    Result<FileStamp> stamp = resource_file_stamp(project_path, file_name);
    if (!stamp)
        return std::nullopt;
    if (std::optional<json::Value> stored = cache.find(*stamp, fact))
        return stored;
    // 4. Computed without the lock, then stored.
    cache.count_computation();
    // The stamp was taken before this read. If the file changes in between, the value is stored
    // under the old stamp and the next lookup misses, so it is computed again. Two threads may
    // compute the same fact at once; the later store wins.
    std::optional<json::Value> value = compute(project, source, file_name);
    // An empty result is not remembered and is tried again next time, whereas a null JSON value is
    // an answer and is stored.
    if (value)
        cache.store(*stamp, fact, *value);
    return value;
}

namespace {

// The text up to the end of its first `<svg` start tag (quoted attribute
// values may hold a '>'), or nothing without one. The size needs only that
// tag, and a large drawing is not parsed whole for it.
std::optional<std::string_view> through_first_svg_tag(std::string_view text) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        // The character after the name must end it, so "<svgx" is passed over. The length test
        // makes sure that this character exists.
        if (at + 4 >= text.size() ||
            !text::equals_ignoring_ascii_case(text.substr(at + 1, 3), "svg") ||
            std::string_view(" \t\n\f\r/>").find(text[at + 4]) == std::string_view::npos)
            continue;
        char quote = 0;
        for (std::size_t end = at + 4; end < text.size(); ++end) {
            const char c = text[end];
            if (quote != 0) {
                // Only the same kind of quote closes a value, so an apostrophe inside double
                // quotes changes nothing.
                if (c == quote)
                    quote = 0;
            } else if ((c == '"' || c == '\'') && text[end - 1] == '=') {
                quote = c;
            } else if (c == '>') {
                return text.substr(0, end + 1);
            }
        }
        // A start tag without an end: the caller then parses the whole text.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<HtmlFragment::Attributes> first_svg_attributes(std::string_view text) {
    if (std::optional<std::string_view> start = through_first_svg_tag(text))
        if (auto attributes = HtmlFragment::parse(*start).first_element_attributes("svg"))
            return attributes;
    // A tag inside a comment or a script looks like one: the whole text decides.
    return HtmlFragment::parse(text).first_element_attributes("svg");
}

} // namespace

// Explicit width and height win over the view box, and a single one of them is completed with the
// view box's proportions. Without a usable view box a single dimension is not enough and gives
// nothing.
std::optional<std::pair<double, double>> svg_image_size(std::string_view text) {
    if (!text::is_valid_utf8(text))
        return std::nullopt;
    const std::optional<HtmlFragment::Attributes> attributes = first_svg_attributes(text);
    if (!attributes)
        return std::nullopt;
    auto attribute = [&](std::string_view name) -> std::optional<std::string_view> {
        for (const auto& [key, value] : *attributes)
            if (key == name)
                return value;
        return std::nullopt;
    };
    // The spelling viewBox is looked for first. If it is present but malformed, the lowercase one
    // is not tried.
    std::optional<ViewBox> box;
    if (std::optional<std::string_view> value = attribute("viewBox"))
        box = view_box(*value);
    else if (std::optional<std::string_view> lower = attribute("viewbox"))
        box = view_box(*lower);
    const std::optional<std::string_view> width_text = attribute("width");
    const std::optional<std::string_view> height_text = attribute("height");
    const std::optional<double> width = width_text ? length_attribute(*width_text) : std::nullopt;
    const std::optional<double> height =
        height_text ? length_attribute(*height_text) : std::nullopt;
    if (width && height)
        return std::make_pair(*width, *height);
    if (!box)
        return std::nullopt;
    // For a view box of 200 by 100, width 50 gives 50 * 100 / 200 = 25 as height, and height 50
    // alone gives a width of 100.
    if (width)
        return std::make_pair(*width, *width * box->height / box->width);
    if (height)
        return std::make_pair(*height * box->width / box->height, *height);
    return std::make_pair(box->width, box->height);
}

// The file name, not the content, decides between SVG text and an image header. An unreadable size
// becomes a null value, which the cache keeps, so the same bytes are not examined again.
json::Value image_size_fact(std::string_view file_name, std::string_view bytes) {
    if (is_svg_file_name(file_name)) {
        const std::optional<std::pair<double, double>> size = svg_image_size(bytes);
        return size ? size_value(size->first, size->second) : json::Value();
    }
    Result<ImageHeader> header = read_image_header(bytes);
    if (!header)
        return json::Value();
    return json::Object{{"height", json::Value::integer(header->height)},
                        {"width", json::Value::integer(header->width)}};
}

// Reads and parses on each call without touching the cache, and opens its own source. An empty
// project path means there is no container to open, and a default folder source is used.
Result<json::Value> symbol_facts(const ProjectState& project,
                                 const std::filesystem::path& project_path,
                                 std::string_view file_name) {
    ResourceSource source = project_path.empty() ? ResourceSource(FolderSource{})
                                                 : KESMO_TRY(open_resource_source(project_path));
    return symbol_facts_of(KESMO_TRY(read_symbol_file(project, source, file_name)));
}

// Unlike the general lookup, a failed stamp does not end this one: the file is still read, so the
// caller gets the facts or the read error itself.
Result<json::Value> cached_symbol_facts(const ProjectState& project,
                                        const std::filesystem::path& project_path,
                                        ResourceSource& source, const std::string& file_name) {
    FileFactsCache& cache = FileFactsCache::shared();
    // An unsaved file gets a failed stamp on purpose, so one test of the stamp below skips both
    // the lookup and the store.
    Result<FileStamp> stamp = is_unsaved(project, file_name)
                                  ? Result<FileStamp>(fail("unsaved"))
                                  : resource_file_stamp(project_path, file_name);
    if (stamp)
        if (std::optional<json::Value> stored = cache.find(*stamp, "symbol"))
            return std::move(*stored);
    cache.count_computation();
    // A read or parse error returns from here, so only complete facts reach the store.
    json::Value facts =
        KESMO_TRY(symbol_facts_of(KESMO_TRY(read_symbol_file(project, source, file_name))));
    if (stamp)
        cache.store(*stamp, "symbol", facts);
    return facts;
}

// Bytes that are passed in win, and the project is then not opened at all; an empty string counts
// as given.
Result<std::string> read_resource_file(std::string_view file_name,
                                       const std::filesystem::path& project_path,
                                       std::optional<std::string> bytes) {
    if (bytes)
        return std::move(*bytes);
    ResourceSource source = KESMO_TRY(open_resource_source(project_path));
    return read_project_entry(source, file_name);
}

} // namespace kesmo::project

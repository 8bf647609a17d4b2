#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include <kesmo/app/downloads/media_download.hpp>
#include <kesmo/app/web_fonts/font_service.hpp>
#include <kesmo/app/web_fonts/font_styles.hpp>
#include <kesmo/http/web_url.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::app {

namespace {

json::Value member_or_null(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value ? *value : json::Value();
}

std::string_view without_quotes(std::string_view text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

// application/x-www-form-urlencoded.
std::string form_encoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

Result<MediaDownload> download_checked(const http::Client& client, std::string_view address,
                                       std::uint64_t limit, const http::Cancel& cancel) {
    KESMO_TRY(require_web_url(address, true));
    return download_media_file(client, address, limit, cancel);
}

} // namespace

WebFontServices web_font_services() {
    const char* base = std::getenv("KESMO_TEST_WEB_FONTS");
    if (base == nullptr || *base == '\0')
        return {"https://fonts.google.com/metadata/fonts", "https://fonts.googleapis.com/css2",
                "fonts.gstatic.com"};
    std::string root(base);
    while (root.ends_with('/'))
        root.pop_back();
    const auto url = http::parse_web_url(root);
    return {root + "/metadata/fonts", root + "/css2", url ? url->host : std::string()};
}

std::optional<json::Value> font_catalogue_row(const json::Value& entry) {
    const json::Value* family = entry.is_object() ? entry.find("family") : nullptr;
    const json::Value* fonts = entry.is_object() ? entry.find("fonts") : nullptr;
    if (!family || !family->is_string() || family->as_string().empty() || !fonts ||
        !fonts->is_object())
        return std::nullopt;
    if (const json::Value* open = entry.find("isOpenSource");
        open && open->is_bool() && !open->as_bool())
        return std::nullopt;
    std::vector<std::string_view> keys;
    for (const auto& [key, value] : fonts->as_object())
        keys.push_back(key);
    json::Array variants;
    std::size_t position = 0;
    while (const auto name = next_variant_name(keys, position))
        variants.push_back(*name);
    if (variants.empty())
        return std::nullopt;
    std::string category;
    if (const json::Value* given = entry.find("category"); given && given->is_string()) {
        category = text::ascii_lowercase(given->as_string());
        std::replace(category.begin(), category.end(), ' ', '-');
    }
    return json::Value(json::Object{{"category", category},
                                    {"dateAdded", member_or_null(entry, "dateAdded")},
                                    {"family", *family},
                                    {"popularity", member_or_null(entry, "popularity")},
                                    {"subsets", member_or_null(entry, "subsets")},
                                    {"trending", member_or_null(entry, "trending")},
                                    {"variants", std::move(variants)}});
}

Result<json::Array> read_font_catalogue(std::string_view body) {
    const auto parsed = json::parse(body);
    const json::Value* list =
        parsed && parsed->is_object() ? parsed->find("familyMetadataList") : nullptr;
    if (!list || !list->is_array())
        return fail("Invalid Google Fonts catalog");
    json::Array rows;
    for (const json::Value& entry : list->as_array())
        if (auto row = font_catalogue_row(entry))
            rows.push_back(std::move(*row));
    if (rows.empty())
        return fail("Could not get fonts from Google.");
    return rows;
}

Result<json::Array> FontCatalogue::rows(const http::Cancel& cancel) {
    {
        std::lock_guard lock(m_mutex);
        if (m_rows)
            return *m_rows;
    }
    // No lock across the download: a racing first request keeps what came first.
    const http::Client client = KESMO_TRY(build_download_client());
    const MediaDownload body = KESMO_TRY(
        download_checked(client, web_font_services().catalogue, font_catalogue_limit, cancel));
    json::Array rows = KESMO_TRY(read_font_catalogue(body.bytes));
    std::lock_guard lock(m_mutex);
    if (!m_rows)
        m_rows = std::move(rows);
    return *m_rows;
}

FontCatalogue& shared_font_catalogue() {
    static FontCatalogue catalogue;
    return catalogue;
}

Result<std::string> stylesheet_family_value(const json::Value& row) {
    const json::Value* family = row.find("family");
    if (!family || !family->is_string())
        return fail("Missing font family");
    const json::Value* variants = row.find("variants");
    if (!variants || !variants->is_array())
        return fail("Missing font styles");
    std::set<FontStyle> styles;
    std::size_t position = 0;
    while (const auto style = next_font_style(variants->as_array(), position))
        styles.insert(*style);
    std::string pairs;
    for (const FontStyle& style : styles) {
        if (!pairs.empty())
            pairs += ';';
        pairs += (style.italic ? "1," : "0,") + std::to_string(style.weight);
    }
    return family->as_string() + ":ital,wght@" + pairs;
}

Result<std::map<std::string, std::string>> font_files_of_stylesheet(std::string_view css,
                                                                    std::string_view family,
                                                                    std::string_view font_host) {
    std::map<std::string, std::string> files;
    std::vector<std::string_view> faces;
    for (std::size_t at = css.find("@font-face"); at != std::string_view::npos;) {
        const std::size_t start = at + std::string_view("@font-face").size();
        at = css.find("@font-face", start);
        faces.push_back(css.substr(start, at == std::string_view::npos ? at : at - start));
    }
    for (const std::string_view face : faces) {
        const auto open = face.find('{');
        if (open == std::string_view::npos)
            continue;
        const auto close = face.find('}', open + 1);
        const std::string_view block =
            face.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
        std::optional<std::string> face_family, weight, style, source;
        const auto pieces = split_text(block, ';');
        std::size_t position = 0;
        while (auto declaration = next_css_declaration(pieces, position)) {
            auto& [name, value] = *declaration;
            if (name == "font-family")
                face_family = std::string(without_quotes(value));
            else if (name == "font-weight")
                weight = value;
            else if (name == "font-style")
                style = value;
            else if (name == "src")
                source = value;
        }
        if (!face_family || !text::equals_ignoring_ascii_case(*face_family, family))
            continue;
        const std::string variant = variant_name_of(weight.value_or("400"), style == "italic");
        if (!source)
            continue;
        const auto url = source->find("url(");
        if (url == std::string::npos)
            continue;
        const auto end = source->find(')', url + 4);
        const std::string address(without_quotes(std::string_view(*source).substr(
            url + 4, end == std::string::npos ? std::string::npos : end - url - 4)));
        KESMO_TRY(require_web_url(address, true));
        const auto parsed = http::parse_web_url(address);
        if (!parsed || parsed->host != font_host)
            continue;
        files[variant] = address;
    }
    return files;
}

Result<std::string> font_file_extension(std::string_view bytes) {
    const std::string_view start = bytes.substr(0, 4);
    if (start == std::string_view("\x00\x01\x00\x00", 4))
        return std::string("ttf");
    if (start == "OTTO")
        return std::string("otf");
    if (start == "wOF2")
        return std::string("woff2");
    if (start == "wOFF")
        return std::string("woff");
    return fail("Invalid Google font data");
}

Result<FamilyDownload> download_font_family(const json::Value& row,
                                            const std::optional<std::string>& variant,
                                            const http::Cancel& cancel) {
    const std::string value = KESMO_TRY(stylesheet_family_value(row));
    const std::string family = row.find("family")->as_string();
    const WebFontServices services = web_font_services();
    const http::Client client = KESMO_TRY(build_download_client());
    const MediaDownload stylesheet =
        KESMO_TRY(download_checked(client, services.stylesheet + "?family=" + form_encoded(value),
                                   font_stylesheet_limit, cancel));
    if (!text::is_valid_utf8(stylesheet.bytes))
        return fail("Invalid font stylesheet");
    const auto files =
        KESMO_TRY(font_files_of_stylesheet(stylesheet.bytes, family, services.font_host));
    if (files.empty())
        return fail("Google Fonts did not return the requested font family");
    const std::string wanted = variant ? *variant : KESMO_TRY(default_font_variant(row));
    const auto file = files.find(wanted);
    if (file == files.end())
        return fail("Missing font style");
    MediaDownload font = KESMO_TRY(download_checked(client, file->second, font_file_limit, cancel));
    const std::string extension = KESMO_TRY(font_file_extension(font.bytes));
    json::Object addresses;
    for (const auto& [name, address] : files)
        addresses.set(name, address);
    json::Value described = row;
    described.as_object().set("files", std::move(addresses));
    return FamilyDownload{std::move(described), family + "." + extension, std::move(font.bytes)};
}

Result<FamilyDownload> download_google_font_family(FontCatalogue& catalogue,
                                                   std::string_view name) {
    std::optional<json::Value> row;
    if (const auto rows = catalogue.rows())
        for (const json::Value& candidate : *rows)
            if (const json::Value* family = candidate.find("family");
                !row && family && family->is_string() &&
                text::equals_ignoring_ascii_case(family->as_string(), name))
                row = candidate;
    if (!row)
        row = json::Object{{"family", std::string(name)}, {"variants", json::Array{"regular"}}};
    return download_font_family(*row, std::nullopt);
}

} // namespace kesmo::app

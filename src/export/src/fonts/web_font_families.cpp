#include <kesmo/export/fonts/web_font_families.hpp>
#include <kesmo/export/resources/resource_kinds.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/text/normalization.hpp>

namespace kesmo::html_export {

namespace {

std::string italic_as_i(std::string_view variant) {
    std::string token;
    for (std::size_t at = 0; at < variant.size();) {
        if (variant.substr(at).starts_with("italic")) {
            token += 'i';
            at += 6;
        } else {
            token += variant[at++];
        }
    }
    return token;
}

// An unsigned decimal weight of at most 32 bits, with an optional "+".
std::optional<std::uint32_t> weight_of(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t weight = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        weight = weight * 10 + static_cast<std::uint64_t>(c - '0');
        if (weight > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(weight);
}

void append_families(const json::Value& document, std::vector<std::string>& families) {
    for (const json::Value& entry : json::array_at_key(&document, "resources")) {
        const json::Value* family = entry.at_pointer("/googlefont/family");
        if (json::integer_at(entry, "type") == resource_kind::font &&
            !project::is_deleted_resource(entry) && family != nullptr && family->is_string())
            families.push_back(text::unicode_lowercase(family->as_string()));
    }
}

} // namespace

std::vector<std::string> used_web_font_families(const json::Value& document,
                                                const json::Value* second) {
    std::vector<std::string> families;
    append_families(document, families);
    if (second != nullptr)
        append_families(*second, families);
    return families;
}

std::optional<std::string> page_font_variant(bool bold_used, bool italic_used,
                                             const json::Value& variant) {
    if (!variant.is_string())
        return std::nullopt;
    const std::string_view text = variant.as_string();
    if (text == "regular")
        return "400";
    const bool italic = text.ends_with("italic");
    const std::optional<std::uint32_t> weight =
        weight_of(italic ? text.substr(0, text.size() - 6) : text);
    const bool given =
        weight && *weight > 400 ? bold_used && (!italic || italic_used) : italic && italic_used;
    if (!given)
        return std::nullopt;
    return italic_as_i(text);
}

std::optional<std::string> preview_font_variant(const json::Value& variant) {
    if (!variant.is_string())
        return std::nullopt;
    if (variant.as_string() == "regular")
        return "400";
    return italic_as_i(variant.as_string());
}

} // namespace kesmo::html_export

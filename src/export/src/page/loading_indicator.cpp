#include <array>
#include <cstdio>

#include <kesmo/export/page/export_page.hpp>
#include <kesmo/json/json_members.hpp>

namespace kesmo::html_export {

json::Value loading_indicator_options(const json::Value* props) {
    static constexpr std::array<const char*, 5> shapes{"oval", "spiral", "square", "rect",
                                                       "roundRect"};
    const auto integer_or = [&](std::string_view key, std::int64_t fallback) {
        return json::integer_at(props, key).value_or(fallback);
    };
    const std::int64_t shape = integer_or("shape", 0);
    const auto colour = static_cast<std::uint64_t>(integer_or("color", 0x2090E6)) & 0xFFFFFF;
    char colour_text[8];
    std::snprintf(colour_text, sizeof colour_text, "#%06llx",
                  static_cast<unsigned long long>(colour));
    const json::Value* range = json::member_at(props, "range");
    const double range_value =
        range != nullptr && range->is_number() ? range->as_double().value_or(1.0) : 1.0;

    json::Object options;
    options.set("color", std::string(colour_text));
    options.set("density", json::Value::integer(integer_or("density", 9)));
    options.set("diameter", json::Value::integer(integer_or("diameter", 60)));
    options.set("range", json::Value::from_double(range_value));
    options.set("shape", shapes[shape >= 0 && shape < 5 ? shape : 0]);
    options.set("speed", json::Value::integer(integer_or("speed", 1)));
    return options;
}

} // namespace kesmo::html_export

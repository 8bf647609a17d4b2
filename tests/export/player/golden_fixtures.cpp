#include "golden_fixtures.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kesmo::html_export::testing {

namespace {

json::Value read_json(const std::filesystem::path& path) {
    auto value = json::parse(read_text(path));
    EXPECT_TRUE(value) << path << ": " << (value ? "" : value.error().message);
    return value ? std::move(*value) : json::Value();
}

} // namespace

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

json::Value GoldenCase::document() const {
    return read_json(folder / "document.json");
}

ImageSizeTable GoldenCase::image_sizes() const {
    ImageSizeTable sizes;
    const std::filesystem::path path = folder / "image_sizes.json";
    if (!std::filesystem::exists(path))
        return sizes;
    const json::Value table = read_json(path);
    if (!table.is_object())
        return sizes;
    for (const auto& [id, size] : table.as_object()) {
        const json::Array& pair = size.as_array();
        sizes[std::stoll(id)] = ImageSize{static_cast<std::uint32_t>(*pair[0].as_integer()),
                                          static_cast<std::uint32_t>(*pair[1].as_integer())};
    }
    return sizes;
}

std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> cases;
    const std::filesystem::path root = std::filesystem::path(KESMO_FIXTURES) / "export" / "player";
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.is_directory())
            cases.push_back({entry.path().filename().string(), entry.path()});
    std::sort(cases.begin(), cases.end(),
              [](const GoldenCase& a, const GoldenCase& b) { return a.name < b.name; });
    return cases;
}

} // namespace kesmo::html_export::testing

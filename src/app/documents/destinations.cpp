#include <algorithm>
#include <array>
#include <cctype>

#include <kesmo/app/documents/destinations.hpp>
#include <kesmo/app/documents/new_project.hpp>
#include <kesmo/json/describe.hpp>
#include <kesmo/text/ascii.hpp>

namespace kesmo::app {

namespace fs = std::filesystem;

namespace {

// U+0000 to U+001F, U+007F and, in UTF-8, U+0080 to U+009F (C2 80..C2 9F).
bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return true;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return true;
    }
    return false;
}

Result<std::string> text_field(const json::Value* value, std::string_view name) {
    if (!value)
        return fail("missing field `" + std::string(name) + "`");
    if (!value->is_string())
        return fail("invalid type: " + json::describe(*value) + ", expected a string");
    return value->as_string();
}

} // namespace

Result<ProjectDestination> read_destination(const json::Value& value) {
    const json::Value* fields[3] = {nullptr, nullptr, nullptr};
    if (value.is_object()) {
        fields[0] = value.find("name");
        fields[1] = value.find("location");
        fields[2] = value.find("defaultLocation");
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < 3 && i < value.as_array().size(); ++i)
            fields[i] = &value.as_array()[i];
    }
    ProjectDestination place;
    place.name = KESMO_TRY(text_field(fields[0], "name"));
    place.location = KESMO_TRY(text_field(fields[1], "location"));
    if (!fields[2])
        return fail("missing field `defaultLocation`");
    if (!fields[2]->is_bool())
        return fail("invalid type: " + json::describe(*fields[2]) + ", expected a boolean");
    place.default_location = fields[2]->as_bool();
    return place;
}

Result<std::string> check_project_name(std::string_view name) {
    std::string_view cleaned = text::trim_ascii_white_space(name);
    if (cleaned.ends_with(".kesmo"))
        cleaned = text::trim_ascii_white_space(cleaned.substr(0, cleaned.size() - 6));
    const auto invalid = [] { return fail("Invalid project name"); };
    if (cleaned.empty() || cleaned.back() == '.' || cleaned.back() == ' ' || has_control(cleaned) ||
        cleaned.find_first_of("<>:\"/\\|?*") != std::string_view::npos)
        return invalid();
    const std::string stem = text::ascii_lowercase(cleaned.substr(0, cleaned.find('.')));
    for (const char* reserved : {"con", "prn", "aux", "nul"})
        if (stem == reserved)
            return invalid();
    if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
        std::isdigit(static_cast<unsigned char>(stem.back())))
        return invalid();
    return std::string(cleaned);
}

Result<fs::path> check_project_path(const ProjectDestination& place) {
    std::error_code error;
    if (place.location.empty() || place.location.front() != '/' ||
        !fs::is_directory(place.location, error))
        return fail("The selected folder does not exist.");
    const std::string name = KESMO_TRY(check_project_name(place.name));
    const fs::path folder = fs::path(place.location) / name;
    KESMO_TRY(check_project_folder(place.location, folder));
    return folder / (name + ".kesmo");
}

Result<std::optional<fs::path>> loose_project_path(const fs::path& path) {
    if (!text::equals_ignoring_ascii_case(path.extension().string(), ".kesmo"))
        return std::optional<fs::path>();
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error)
        return fail(error.message());
    return std::optional<fs::path>(std::move(canonical));
}

} // namespace kesmo::app

#pragma once

// What the resource tests share: a loose project in a fresh folder, image
// files made by ImageMagick, and shell tools run on what the model wrote.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <kesmo/project/document/manifest.hpp>

#include "../../support/command_output.hpp"

namespace kesmo::project::testing {

// A folder removed with all it holds; `Show.kesmo` names the project, whose
// files live in `Show_res`.
class ProjectFolder {
public:
    ProjectFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kesmo-res-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_root = pattern;
        EXPECT_FALSE(m_root.empty());
        std::filesystem::create_directories(resources());
    }
    ~ProjectFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    [[nodiscard]] std::filesystem::path manifest() const { return m_root / "Show.kesmo"; }
    [[nodiscard]] std::filesystem::path resources() const { return m_root / "Show_res"; }
    [[nodiscard]] std::filesystem::path resource(std::string_view name) const {
        return resources() / std::string(name);
    }

private:
    std::filesystem::path m_root;
};

inline std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// Standard output of a shell command; the test fails when it exits non-zero.
inline std::string command_output(const std::string& command) {
    const auto result = kesmo::testing::command_result(command);
    EXPECT_EQ(result.status, 0) << command;
    return result.output;
}

// An image of the size in the format its extension names, by ImageMagick.
inline void make_image(const std::filesystem::path& path, int width, int height) {
    command_output("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                   " gradient:red-blue " + quoted(path));
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A project parsed from a manifest text that names the folder's manifest
// as its file, so that its files are read from the folder.
inline Project open_in(const ProjectFolder& folder, std::string_view text) {
    auto project = parse_manifest(std::string(text));
    EXPECT_TRUE(project) << project.error().message;
    if (!project)
        return Project();
    project->file_path = folder.manifest();
    return std::move(*project);
}

} // namespace kesmo::project::testing

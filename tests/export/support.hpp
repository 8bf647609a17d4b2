#pragma once

// Shared by the export tests: a temporary folder per test, whole-file reads
// and writes, and running the independent checkers (ots-sanitize, pngcheck,
// webpinfo, Debian's Python with PIL and fontTools).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/command_output.hpp"

namespace kesmo::html_export::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

[[nodiscard]] Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

// Standard output and standard error together.
using kesmo::testing::CommandResult;
using kesmo::testing::run_command;

// A path quoted for the shell.
[[nodiscard]] std::string quoted(const std::filesystem::path& path);

// Debian's interpreter, which has PIL and fontTools.
inline constexpr const char* debian_python = "/usr/bin/python3";

// A script of tests/export.
[[nodiscard]] std::filesystem::path test_script(const std::string& name);

} // namespace kesmo::html_export::testing

#pragma once

// Shared by the file tests: a temporary folder per test, files written into
// it, the names in a folder and a snapshot of a tree's bytes and times.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kesmo::project::testing {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "kesmo-files-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return m_path; }
    [[nodiscard]] fs::path operator/(const fs::path& relative) const { return m_path / relative; }

private:
    fs::path m_path;
};

inline void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every name directly in a folder, sorted.
inline std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every entry below a folder (symbolic links not followed): its kind, bytes
// (files), link target (links) and modification and status-change times.
inline std::map<std::string, std::string> tree_snapshot(const fs::path& root) {
    std::map<std::string, std::string> snapshot;
    auto describe = [](const fs::path& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        std::ostringstream text;
        text << info.st_mode << ' ' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << ' '
             << info.st_ctim.tv_sec << '.' << info.st_ctim.tv_nsec << ' ';
        if (S_ISREG(info.st_mode))
            text << read_file(path);
        else if (S_ISLNK(info.st_mode))
            text << fs::read_symlink(path).string();
        return text.str();
    };
    snapshot["."] = describe(root);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        snapshot[fs::relative(entry.path(), root).string()] = describe(entry.path());
    return snapshot;
}

} // namespace kesmo::project::testing

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/project/storage/local_file.hpp>

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "kesmo-local-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    ~Folder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }
    fs::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_path / name, std::ios::binary) << bytes;
        return m_path / name;
    }

private:
    fs::path m_path;
};

// Counts opens and steps, and can change the file between steps.
class WatchedAccess final : public LocalFileAccess {
public:
    Result<int> open(const fs::path& path) override {
        ++opens;
        return LocalFileAccess::open(path);
    }
    Result<std::size_t> step(int file, std::span<char> buffer) override {
        ++steps;
        return LocalFileAccess::step(file, buffer);
    }
    int opens = 0;
    int steps = 0;
};

TEST(LocalFile, OnlyRegularFilesOpen) {
    Folder folder;
    const fs::path fifo = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, folder.path(), fs::path("/dev/zero")}) {
        auto file = LocalFile::open(path);
        ASSERT_FALSE(file) << path;
        EXPECT_EQ(file.error().message, "Not a regular file");
    }
    auto missing = LocalFile::open(folder.path() / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::not_found);
}

TEST(LocalFile, ReadsToTheFirstSizeInSteps) {
    Folder folder;
    const fs::path path = folder.write("a.bin", std::string(2 * local_file_step + 5, 'a'));
    WatchedAccess access;
    auto file = LocalFile::open(path, access);
    ASSERT_TRUE(file);
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(local_file_step, 'b');
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    auto bytes = read_local_file(*file, "a.bin", [&](std::uint64_t done, std::uint64_t total) {
        seen.emplace_back(done, total);
        return true;
    });
    ASSERT_TRUE(bytes && *bytes) << (bytes ? "stopped" : bytes.error().message);
    EXPECT_TRUE(**bytes == std::string(2 * local_file_step + 5, 'a'))
        << "the appended step is not read";
    EXPECT_EQ(access.opens, 1);
    EXPECT_EQ(access.steps, 3);
    const std::uint64_t total = 2 * local_file_step + 5;
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                        {local_file_step, total}, {2 * local_file_step, total}, {total, total}}));

    // A file cut while it is read fails instead of giving a short copy.
    auto cut = LocalFile::open(path);
    ASSERT_TRUE(cut);
    fs::resize_file(path, 10);
    auto short_read = read_local_file(*cut, "a.bin", {});
    ASSERT_FALSE(short_read);
    EXPECT_EQ(short_read.error().message, "The file changed while it was read");

    auto capped = read_local_file(path, 9);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().message, "Resource file is too large");
    EXPECT_EQ(*read_local_file(path, 10), std::string(10, 'a'));
}

TEST(LocalFile, LargeFilesGoToAPrivateFile) {
    Folder folder;
    const fs::path path = folder.write("big.mp4", std::string(memory_file_cap + 3, 'x'));
    auto bytes = read_local_file(path);
    ASSERT_TRUE(bytes) << bytes.error().message;
    ASSERT_NE(bytes->file(), nullptr);
    EXPECT_EQ(bytes->file()->extension(), ".mp4");
    EXPECT_EQ(bytes->size(), memory_file_cap + 3);
}

} // namespace
} // namespace kesmo::project

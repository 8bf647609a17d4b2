/*
 * Checks how resource bytes are held: in memory up to a size cap, and above it in a temporary file
 * that copies share and the last holder removes. The writer that produces such a file piece by
 * piece is tested at the end.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <kesmo/project/document/file_bytes.hpp>

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;

// The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode also
// carries.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(FileBytes, SmallFilesStayInMemory) {
    const FileBytes bytes = *keep_file_bytes(std::string(1024, 'a'), "a.png");
    ASSERT_NE(bytes.memory(), nullptr);
    EXPECT_EQ(bytes.file(), nullptr);
    EXPECT_EQ(bytes.size(), 1024u);
    const FileBytes copy = bytes;
    // A copy shares its storage with the original, while separately built equal bytes do not.
    // Sharing is therefore about identity, not content.
    EXPECT_TRUE(copy.shares_with(bytes));
    EXPECT_FALSE(FileBytes(std::string(1024, 'a')).shares_with(bytes));
    EXPECT_TRUE(FileBytes(std::string(1024, 'a')) == std::string(1024, 'a'));
    EXPECT_EQ(FileBytes().size(), 0u);
    EXPECT_EQ(*FileBytes().read(), "");
}

TEST(FileBytes, LargeFilesLiveInAPrivateFileUntilTheLastCopyGoes) {
    // One byte above the cap is enough to move the bytes to disk. The single odd byte makes the
    // content uneven, so a repeated piece would show in the comparisons.
    std::string large(memory_file_cap + 1, 'v');
    large[12345] = 'w';
    fs::path path;
    {
        FileBytes bytes = *keep_file_bytes(large, "clip.MP4");
        ASSERT_EQ(bytes.memory(), nullptr);
        ASSERT_NE(bytes.file(), nullptr);
        path = *bytes.file();
        EXPECT_EQ(path.extension(), ".MP4") << "probers that go by names see the format";
        EXPECT_EQ(mode_of(path), 0600u);
        EXPECT_EQ(mode_of(path.parent_path()), 0700u);
        EXPECT_EQ(bytes.size(), large.size());
        EXPECT_FALSE(bytes == large) << "held on disk, not compared in memory";
        EXPECT_EQ(*bytes.read(), large);
        // The limit is one byte less than the file's size, so this read is refused, while the read
        // without a limit returned everything.
        auto refused = bytes.read(memory_file_cap);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "Resource file is too large");

        std::string streamed;
        std::size_t pieces = 0;
        // Pieces come in order and hold at most 64 KiB, so a large file can be processed without
        // being loaded whole.
        ASSERT_TRUE(bytes.stream([&](std::string_view piece) -> Result<void> {
            EXPECT_LE(piece.size(), 64u * 1024);
            streamed.append(piece);
            ++pieces;
            return {};
        }));
        EXPECT_EQ(streamed, large);
        EXPECT_GT(pieces, 1u);

        const FileBytes copy = bytes;
        // Assigning empty bytes gives up one holder. The file has to stay until the copy leaves
        // the block, and the checks after it expect both the file and its folder to be gone.
        bytes = FileBytes();
        EXPECT_TRUE(fs::exists(path)) << "a copy still holds it";
        EXPECT_EQ(*copy.file(), path);
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path.parent_path()));
}

TEST(FileBytes, AnUnfinishedWriterLeavesNothing) {
    // Declared outside the block so that the folder can be looked for after the writer and the
    // finished bytes are destroyed.
    fs::path folder;
    {
        auto writer = FileBytesWriter::create("../../etc/passwd");
        ASSERT_TRUE(writer) << writer.error().message;
        ASSERT_TRUE(writer->write("part"));
        EXPECT_EQ(writer->size(), 4u);
        // The open file moves along with the writer, and finish, called on an rvalue, passes it on
        // to the bytes it returns.
        FileBytesWriter moved = std::move(*writer);
        auto finished = std::move(moved).finish();
        ASSERT_TRUE(finished);
        folder = finished->file()->parent_path();
        EXPECT_EQ(finished->file()->filename(), "bytes") << "no extension taken from a path";
    }
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
} // namespace kesmo::project

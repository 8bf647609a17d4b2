#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/userdirs/private_files.hpp>

namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kesmo-private-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(PrivateFiles, FoldersAreMadeOwnerOnlyAndExistingOnesAreLeftAlone) {
    fs::permissions(root, fs::perms(0755), fs::perm_options::replace);
    const fs::path deep = root / "a" / "b" / "c";
    ASSERT_TRUE(kesmo::userdirs::create_private_folders(deep));
    for (const fs::path& folder : {root / "a", root / "a" / "b", deep})
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
    EXPECT_EQ(mode_of(root), 0755u);

    std::ofstream(root / "file") << "x";
    const auto blocked = kesmo::userdirs::create_private_folders(root / "file" / "below");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().message.find("Cannot create folder"), std::string::npos);
}

} // namespace

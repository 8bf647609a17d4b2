// The durable write behind the script function export.

#include <gtest/gtest.h>

#include <kesmo/app/pages/export_functions.hpp>

#include "../support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

TEST(FunctionExportTest, DurableWriteReplacesInOneStep) {
    TempHome home;
    const fs::path target = home.root / "a.js";
    write_file(target, "old");
    ASSERT_TRUE(write_file_durably(target, "new"));
    EXPECT_EQ(read_file(target), "new");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(testing::mode_of(target), 0644u & ~static_cast<unsigned>(mask));
    const auto missing = write_file_durably("a.js", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing output directory");
}

} // namespace
} // namespace kesmo::app

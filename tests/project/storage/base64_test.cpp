// Base64 against the RFC 4648 vectors and coreutils, and the texts a strict
// reader must refuse.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/storage/base64.hpp>

#include "files_test_support.hpp"
#include "save_test_support.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

TEST(Base64, RfcVectorsBothWays) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : vectors) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(base64_encode(bytes), text);
        auto decoded = base64_decode(text);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, bytes);
    }
}

TEST(Base64, EveryByteAgreesWithCoreutils) {
    std::string bytes;
    for (int i = 0; i < 256 * 3 + 1; ++i)
        bytes.push_back(static_cast<char>(i * 7 % 256));
    TempFolder folder;
    write_file(folder / "bytes", bytes);
    CommandResult coreutils = run_command("base64 -w0 " + shell_quoted(folder / "bytes"));
    ASSERT_EQ(coreutils.status, 0) << coreutils.output;
    EXPECT_EQ(base64_encode(bytes), coreutils.output);
    auto decoded = base64_decode(coreutils.output);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, bytes);
}

TEST(Base64, RefusesTextsItDoesNotWrite) {
    const std::string refused[] = {
        "Zg",        // not a multiple of 4
        "Zg=",       // the same
        "Zh==",      // padding bits set
        "Zm9=",      // the same, one byte of padding
        "Z===",      // too much padding
        "Zg==Zm8=",  // padding inside
        "Zm9v\nYmE", // a line break
        "Zm9vYmF-",  // outside the alphabet
        "Zm9 YmFy",  // white space
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        auto decoded = base64_decode(text);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message, "Invalid Base64 text");
    }
}

} // namespace
} // namespace kesmo::project

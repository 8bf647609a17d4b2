/*
 * Checks the texts that new_uuid_text and uuid_text write, in plain and in braced form. Random
 * texts are matched against a lower-case version-4 pattern and collected in a set that shows
 * repeats, and one of each form is read back by Python, so the tests need python3 on the path.
 */
#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/document/uuid.hpp>

namespace kesmo::project {
namespace {

// Python's uuid module reads the text back as the same version-4 UUID.
bool python_reads_version_4(const std::string& text) {
    // str(u) has no braces, so they are stripped from the argument before the two are compared.
    std::string command = "python3 -c \"import uuid,sys; u=uuid.UUID(sys.argv[1]); "
                          "sys.exit(0 if u.version == 4 and u.variant == uuid.RFC_4122 and "
                          "str(u) == sys.argv[1].strip('{}') else 1)\" '" +
                          text + "'";
    return std::system(command.c_str()) == 0;
}

TEST(Uuid, PlainAndBracedTextsOfRandomVersion4Uuids) {
    const std::regex plain("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string text = new_uuid_text();
        EXPECT_TRUE(std::regex_match(text, plain)) << text;
        EXPECT_TRUE(seen.insert(text).second) << text;
    }
    std::string braced = new_uuid_text(UuidForm::Braced);
    ASSERT_EQ(braced.size(), 38u);
    EXPECT_EQ(braced.front(), '{');
    EXPECT_EQ(braced.back(), '}');
    EXPECT_TRUE(std::regex_match(braced.substr(1, 36), plain)) << braced;
    EXPECT_TRUE(python_reads_version_4(*seen.begin()));
    EXPECT_TRUE(python_reads_version_4(braced));
}

TEST(Uuid, TextOfGivenBytes) {
    Uuid bytes{};
    // The bytes run from 0xA0 to 0xAF. The third group comes out as a6a7, so uuid_text sets no
    // version digit itself.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    EXPECT_EQ(uuid_text(bytes), "a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf");
    EXPECT_EQ(uuid_text(bytes, UuidForm::Braced), "{a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf}");
}

} // namespace
} // namespace kesmo::project

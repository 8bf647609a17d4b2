// Digests against the standard test vectors, whole and fed in pieces.

#include <string>

#include <gtest/gtest.h>

#include <kesmo/project/storage/digest.hpp>

namespace kesmo::project {
namespace {

TEST(Digests, MatchTheStandardVectorsWholeAndInPieces) {
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    Sha256 pieces;
    for (std::size_t at = 0; at < text.size(); at += 5)
        pieces.update(std::string_view(text).substr(at, 5));
    EXPECT_EQ(pieces.hex_digest(),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Digests, RawSha256BytesAreTheHexDigits) {
    const Sha256Digest abc = sha256_digest("abc");
    std::string hex;
    for (std::uint8_t byte : abc) {
        hex.push_back("0123456789abcdef"[byte >> 4]);
        hex.push_back("0123456789abcdef"[byte & 0xf]);
    }
    EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace kesmo::project

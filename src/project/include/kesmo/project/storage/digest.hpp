#pragma once

// Digests over libcrypto: MD5 for the stored names of resource files in old
// containers and the content digests of original SVG files, SHA-256 for the
// signatures of sprite sheets, symbol identities and state tokens, SHA-1 for
// the names of the welcome thumbnails.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kesmo::project {

// An MD5 digest fed piece by piece.
class Md5 {
public:
    Md5();
    Md5(Md5&&) noexcept;
    Md5& operator=(Md5&&) noexcept;
    ~Md5();

    void update(std::string_view bytes);
    // The digest of everything fed so far, as 32 lower-case hex digits.
    [[nodiscard]] std::string hex_digest();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

using Sha256Digest = std::array<std::uint8_t, 32>;

// A SHA-256 digest fed piece by piece.
class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    void update(std::string_view bytes);
    // The digest of everything fed so far, as 64 lower-case hex digits.
    [[nodiscard]] std::string hex_digest();
    // The same digest as its 32 bytes. Either ends the digest.
    [[nodiscard]] Sha256Digest digest();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// MD5 of `bytes` as 32 lower-case hex digits.
[[nodiscard]] std::string md5_hex(std::string_view bytes);

// SHA-1 of `bytes` as 40 lower-case hex digits: names of cache files only,
// never for anything that must resist collisions.
[[nodiscard]] std::string sha1_hex(std::string_view bytes);

// SHA-256 of `bytes` as 64 lower-case hex digits.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// SHA-256 of `bytes` as its 32 bytes.
[[nodiscard]] Sha256Digest sha256_digest(std::string_view bytes);

} // namespace kesmo::project

#pragma once

// MD5 digests: stored names of resource files in old containers and content
// digests of original SVG files.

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
    // The 32 lower-case hexadecimal digits of the digest of all bytes fed.
    [[nodiscard]] std::string hex_digest();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The 32 lower-case hexadecimal digits of the MD5 digest of the bytes.
[[nodiscard]] std::string md5_hex(std::string_view bytes);

} // namespace kesmo::project

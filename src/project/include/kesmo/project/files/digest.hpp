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
    // The digest of everything fed so far, as 32 lower-case hex digits.
    [[nodiscard]] std::string hex_digest();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// MD5 of `bytes` as 32 lower-case hex digits.
[[nodiscard]] std::string md5_hex(std::string_view bytes);

} // namespace kesmo::project

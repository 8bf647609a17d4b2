#pragma once

// Container ids: the id of the HTML element that hosts an exported player,
// made of random letters.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kesmo::project {

// One letter per byte of [start, end) (end at most 16): the letter at index
// byte mod 52 of "a" to "z" followed by "A" to "Z", except position 0, which
// takes byte mod 42 (a to z and A to P), so the id never starts with a late
// capital.
[[nodiscard]] std::string random_container_id(std::span<const std::uint8_t, 16> bytes,
                                              std::size_t start, std::size_t end);

// Eight letters from the first eight bytes of a random version-4 UUID.
[[nodiscard]] std::string new_container_id();

} // namespace kesmo::project

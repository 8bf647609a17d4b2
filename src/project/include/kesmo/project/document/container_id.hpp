#pragma once

// The id of the element that holds an exported animation in its page.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kesmo::project {

// One letter per byte of bytes[start, end), from the alphabet "a".."z"
// then "A".."Z": letter (byte mod 52), except that the first letter uses
// byte mod 42 ("a".."P"). Positions stay below 16.
[[nodiscard]] std::string random_container_id(std::span<const std::uint8_t, 16> bytes,
                                              std::size_t start, std::size_t end);

// A new container id: 8 letters from the first 8 bytes of a random
// version-4 UUID.
[[nodiscard]] std::string new_container_id();

} // namespace kesmo::project

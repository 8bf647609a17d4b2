/*
 * Makes eight-letter container ids from the first eight bytes of a random UUID, each byte picking
 * its letter by remainder.
 */
#include <algorithm>
#include <array>
#include <cassert>
#include <iterator>
#include <string_view>

#include <uuid/uuid.h>

#include <kesmo/project/organisation/container_id.hpp>

namespace kesmo::project {

std::string random_container_id(std::span<const std::uint8_t, 16> bytes, std::size_t start,
                                std::size_t end) {
    assert(start <= end && end <= bytes.size());
    constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string id;
    id.reserve(end - start);
    for (std::size_t position = start; position < end; ++position) {
        // Position 0 draws from the first 42 letters, a to P, and later ones from all 52: byte 45
        // gives d at the start but T further on.
        std::size_t letters = position == 0 ? 42 : alphabet.size();
        id.push_back(alphabet[bytes[position] % letters]);
    }
    return id;
}

std::string new_container_id() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    std::array<std::uint8_t, 16> bytes{};
    std::copy(std::begin(uuid), std::end(uuid), bytes.begin());
    return random_container_id(bytes, 0, 8);
}

} // namespace kesmo::project

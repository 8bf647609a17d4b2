/*
 * Makes container ids out of letters alone, one letter per random byte.
 */
#include <cassert>
#include <string_view>

#include <kesmo/project/document/container_id.hpp>
#include <kesmo/project/document/uuid.hpp>

namespace kesmo::project {

std::string random_container_id(std::span<const std::uint8_t, 16> bytes, std::size_t start,
                                std::size_t end) {
    static constexpr std::string_view alphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    assert(start <= end && end <= bytes.size());
    std::string id;
    // The test is on the byte's index, not the id's length: byte 0 picks from a-z and A-P, so 51
    // gives 'j' there and 'Z' elsewhere.
    for (std::size_t j = start; j < end; ++j)
        id.push_back(alphabet[bytes[j] % (j == 0 ? 42 : 52)]);
    return id;
}

std::string new_container_id() {
    const Uuid uuid = random_uuid();
    return random_container_id(std::span<const std::uint8_t, 16>(uuid), 0, 8);
}

} // namespace kesmo::project

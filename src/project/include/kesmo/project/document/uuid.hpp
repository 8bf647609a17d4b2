#pragma once

// Random version-4 UUIDs (libuuid): container ids, resource and script
// function `uuid` values and whatever else needs one.

#include <array>
#include <cstdint>
#include <string>

namespace kesmo::project {

using Uuid = std::array<std::uint8_t, 16>;

// A new random version-4 UUID.
[[nodiscard]] Uuid random_uuid();

enum class UuidForm : bool { Plain, Braced };

// The UUID in lower-case hexadecimal with hyphens (36 characters), inside
// "{" and "}" for UuidForm::Braced (38).
[[nodiscard]] std::string uuid_text(const Uuid& uuid, UuidForm form = UuidForm::Plain);

// uuid_text of a new random UUID.
[[nodiscard]] std::string new_uuid_text(UuidForm form = UuidForm::Plain);

// A new random UUID as 32 lower-case hexadecimal digits, without hyphens:
// the secret path prefix of a loopback server.
[[nodiscard]] std::string new_uuid_hex();

} // namespace kesmo::project

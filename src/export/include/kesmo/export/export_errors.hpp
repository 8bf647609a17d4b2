#pragma once

// The one failure shape of the export's readers of a document: a fixed
// message of the invalid-data kind, which the export shows as it stands.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::html_export {

// An invalid-data error carrying exactly the message.
[[nodiscard]] inline Error export_error(std::string message) {
    return Error(std::move(message), ErrorKind::invalid_data);
}

// The member's value when it is an integer (a number of decimal digits with
// an optional sign, within 64 bits); else "Missing integer <key>". A value
// that is no object has no members.
[[nodiscard]] Result<std::int64_t> require_integer(const json::Value& object, std::string_view key);

// As require_integer, but a member that is not there reads as
// `when_missing`: for the members the editor itself reads with a default.
[[nodiscard]] Result<std::int64_t> integer_or(const json::Value& object, std::string_view key,
                                              std::int64_t when_missing);

} // namespace kesmo::html_export

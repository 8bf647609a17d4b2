#pragma once

// Reading and writing members of document records.
//
// Reads are lenient: a lookup in nothing or in something that is not an
// object, a missing member and a member of another form all read as absent,
// so that readers of stored documents never fail on a malformed member.
// An integer is a number written as digits with an optional sign that fits
// in 64 bits; "1.0", "1e3" and the string "7" are not integers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::json {

// The member, or nullptr.
[[nodiscard]] inline const json::Value* member_at(const json::Value* object, std::string_view key) {
    return object != nullptr ? object->find(key) : nullptr;
}
[[nodiscard]] inline json::Value* member_at(json::Value* object, std::string_view key) {
    return object != nullptr ? object->find(key) : nullptr;
}

// The member unless it is missing or null.
[[nodiscard]] inline const json::Value* present_at(const json::Value* object,
                                                   std::string_view key) {
    const json::Value* member = member_at(object, key);
    return member != nullptr && !member->is_null() ? member : nullptr;
}

// The member's integer, or nothing.
[[nodiscard]] inline std::optional<std::int64_t> integer_at(const json::Value* object,
                                                            std::string_view key) {
    const json::Value* member = member_at(object, key);
    return member != nullptr ? member->as_integer() : std::nullopt;
}
[[nodiscard]] inline std::optional<std::int64_t> integer_at(const json::Value& object,
                                                            std::string_view key) {
    return integer_at(&object, key);
}

// The member's number as a double (any JSON number), or nothing.
[[nodiscard]] inline std::optional<double> number_at(const json::Value* object,
                                                     std::string_view key) {
    const json::Value* member = member_at(object, key);
    return member != nullptr ? member->as_double() : std::nullopt;
}

// The member's array, or nullptr when it is not one.
[[nodiscard]] inline const json::Array* array_at(const json::Value* object, std::string_view key) {
    const json::Value* member = member_at(object, key);
    return member != nullptr && member->is_array() ? &member->as_array() : nullptr;
}
[[nodiscard]] inline json::Array* array_at(json::Value* object, std::string_view key) {
    json::Value* member = member_at(object, key);
    return member != nullptr && member->is_array() ? &member->as_array() : nullptr;
}

// The member's items, or an empty list if it is not an array.
[[nodiscard]] inline const json::Array& array_at_key(const json::Value* object,
                                                     std::string_view key) {
    static const json::Array none;
    const json::Array* items = array_at(object, key);
    return items != nullptr ? *items : none;
}

// The member of an object for writing into it: made an empty object first
// when it is missing or something else. `object` must be an object.
inline json::Object& object_member(json::Value& object, std::string_view key) {
    json::Value& member = object.as_object()[key];
    if (!member.is_object())
        member = json::Object{};
    return member.as_object();
}

// Takes a member out of an object; nothing when it is not there.
[[nodiscard]] inline std::optional<json::Value> take_member(json::Value& object,
                                                            std::string_view key) {
    json::Value* member = object.find(key);
    if (member == nullptr)
        return std::nullopt;
    json::Value taken = std::move(*member);
    object.as_object().erase(key);
    return taken;
}

// ---------------------------------------------------------------------------
// Failing readers, for the arguments of an operation: a missing member or one
// of another form is the caller's mistake and ends the operation.

// The member as an integer; fails with "Expected integer <key>".
[[nodiscard]] inline Result<std::int64_t> integer_at_key(const json::Value& object,
                                                         std::string_view key) {
    if (std::optional<std::int64_t> value = integer_at(&object, key))
        return *value;
    return fail("Expected integer " + std::string(key));
}

// The latest time a key, label or action may take, in milliseconds.
inline constexpr std::int64_t latest_time_ms = 999999999;

// integer_at_key, then "Time outside the timeline range" unless the value
// lies in 0 to latest_time_ms.
[[nodiscard]] inline Result<std::int64_t> time_ms_at_key(const json::Value& object,
                                                         std::string_view key) {
    std::int64_t time = KESMO_TRY(integer_at_key(object, key));
    if (time < 0 || time > latest_time_ms)
        return fail("Time outside the timeline range");
    return time;
}

// The member as a text; fails with "Expected string <key>".
[[nodiscard]] inline Result<std::string> string_at_key(const json::Value& object,
                                                       std::string_view key) {
    const json::Value* member = member_at(&object, key);
    if (member == nullptr || !member->is_string())
        return fail("Expected string " + std::string(key));
    return member->as_string();
}

// The member for writing, inserted as null when missing. `object` must be an
// object.
inline json::Value& entry_at_key(json::Value& object, std::string_view key) {
    return object.as_object()[key];
}

} // namespace kesmo::json

#pragma once

// Writing the numbers an arrangement computes. A value equal to the stored
// one is never rewritten, so a stored 300 stays "300" when the element
// already sits there, and nothing non-finite ever reaches the document.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/layouts/arrange_positions.hpp>

namespace kesmo::project::arranged {

// The object member of a values record to write into, made when missing or
// null; another kind is refused rather than overwritten.
[[nodiscard]] inline Result<json::Value*> writable_member(json::Value& values,
                                                          std::string_view key) {
    if (!values.is_object())
        return fail("Malformed element geometry");
    json::Value* member = values.find(key);
    if (member == nullptr || member->is_null())
        member = &values.as_object().set(key, json::Object{});
    if (!member->is_object())
        return fail("Malformed element geometry");
    return member;
}

// Writes a number unless the member already holds that value (a missing
// member holding `missing`, when given); gives whether it wrote.
[[nodiscard]] inline Result<bool> write_number(json::Value& object, std::string_view key,
                                               double value,
                                               std::optional<double> missing = std::nullopt) {
    if (!std::isfinite(value))
        return fail(std::string(non_finite_arrangement_message));
    const json::Value* stored = object.find(key);
    const std::optional<double> old = stored == nullptr ? missing : stored->as_double();
    if (old && *old == value)
        return false;
    object.as_object().set(key, json::Value::from_double(value + 0.0)); // + 0.0: no "-0.0"
    return true;
}

} // namespace kesmo::project::arranged

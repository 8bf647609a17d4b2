#pragma once

// The bridge's one way of reading and writing JSON text with RapidJSON.

#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace kesmo::bridge::json {

// Deepest nesting of arrays and objects the bridge reads. Deeper text would
// let RapidJSON's recursive reader, writer and comparison overrun the stack.
inline constexpr int max_depth = 256;

// True when the text opens more than max_depth levels of arrays or objects,
// counted on the raw bytes; brackets inside strings do not count. Broken JSON
// is not judged here.
[[nodiscard]] bool nests_too_deep(std::string_view text);

// Parses text into the document; false when it is not one JSON value or it
// nests too deeply.
[[nodiscard]] bool parse(std::string_view text, rapidjson::Document& document);

// The value as compact JSON (no spaces, no line breaks).
[[nodiscard]] std::string to_text(const rapidjson::Value& value);

// The text as a JSON string literal, quotes included.
[[nodiscard]] std::string quoted(std::string_view text);

// The member `key` of an object value, or nullptr (also for non-objects).
[[nodiscard]] const rapidjson::Value* member(const rapidjson::Value& object, std::string_view key);
[[nodiscard]] rapidjson::Value* member(rapidjson::Value& object, std::string_view key);

// The "method" member when the value is an object and it is a string, else "".
[[nodiscard]] std::string_view method_of(const rapidjson::Value& value);

} // namespace kesmo::bridge::json

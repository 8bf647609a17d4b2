/*
 * Wraps RapidJSON for the bridge: strict parsing, compact writing and lookups that tolerate
 * missing or mistyped values. parse runs the depth scan first, because RapidJSON's default parser
 * recurses and deep input could exhaust the stack.
 */
#include "json_text.hpp"

#include <utility>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace kesmo::bridge::json {

bool nests_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // Skips the escaped character, so in "\"[" the inner quote does not end the string and
            // the bracket is not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Exactly max_depth open levels pass; one more is refused.
            if (depth >= max_depth)
                return true;
            ++depth;
        } else if (c == ']' || c == '}') {
            // A stray closer can take depth below zero, but the parser then rejects the text at
            // that same closer.
            --depth;
        }
    }
    return false;
}

bool parse(std::string_view text, rapidjson::Document& document) {
    // RapidJSON skips a leading byte-order mark and stops at a NUL byte;
    // neither belongs in a JSON text.
    if (nests_too_deep(text) || text.starts_with("\xEF\xBB\xBF") ||
        text.find('\0') != std::string_view::npos)
        return false;
    document.Parse(text.data(), text.size());
    return !document.HasParseError();
}

std::string to_text(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string quoted(std::string_view text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

const rapidjson::Value* member(const rapidjson::Value& object, std::string_view key) {
    if (!object.IsObject())
        return nullptr;
    // StringRef borrows the key without copying. With duplicate keys the first one is found.
    auto found = object.FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), key.size())));
    return found == object.MemberEnd() ? nullptr : &found->value;
}

rapidjson::Value* member(rapidjson::Value& object, std::string_view key) {
    // as_const selects the overload above; without it this function would call itself forever.
    return const_cast<rapidjson::Value*>(member(std::as_const(object), key));
}

std::string_view method_of(const rapidjson::Value& value) {
    const rapidjson::Value* method = member(value, "method");
    if (method == nullptr || !method->IsString())
        return {};
    // The view points into value and must not outlive it.
    return std::string_view(method->GetString(), method->GetStringLength());
}

} // namespace kesmo::bridge::json

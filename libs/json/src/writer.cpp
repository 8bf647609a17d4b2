/*
 * Turns a JSON value into compact text without spaces or line breaks, and builds the short phrases
 * that name values and expected names in messages. Writing recurses through arrays and objects and
 * appends to one caller-owned string, so nested values need no temporaries. Strings and member
 * names share a single quoting routine, driven by a lookup table with one entry per byte value.
 */
#include <string>
#include <string_view>

#include <kesmo/json/describe.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::json {

namespace {

// The escape of a byte that needs one; 0 for bytes written as they are, 'u'
// for the \u00XX form.
constexpr char escape_of(unsigned char byte) {
    switch (byte) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '\b':
        return 'b';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\f':
        return 'f';
    case '\r':
        return 'r';
    default:
        return byte < 0x20 ? 'u' : 0;
    }
}

struct EscapeTable {
    char escape[256]{};
    constexpr EscapeTable() {
        // The counter is an int because an unsigned char would wrap from 255 to 0 and never end
        // the loop.
        for (int i = 0; i < 256; ++i)
            escape[i] = escape_of(static_cast<unsigned char>(i));
    }
};

constexpr EscapeTable escapes;

void append_value(std::string& out, const Value& value) {
    switch (value.kind()) {
    case Kind::null:
        out += "null";
        return;
    case Kind::boolean:
        out += value.as_bool() ? "true" : "false";
        return;
    // The number's stored text goes out unchanged, so no digits are lost to a conversion.
    case Kind::number:
        out += value.number_text();
        return;
    case Kind::string:
        append_quoted(out, value.as_string());
        return;
    case Kind::array: {
        out.push_back('[');
        bool first = true;
        for (const Value& element : value.as_array()) {
            // The comma goes before each element except the first, so an empty array gives [] and
            // no comma trails.
            if (!first)
                out.push_back(',');
            first = false;
            append_value(out, element);
        }
        out.push_back(']');
        return;
    }
    case Kind::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [name, member] : value.as_object()) {
            if (!first)
                out.push_back(',');
            first = false;
            append_quoted(out, name);
            out.push_back(':');
            append_value(out, member);
        }
        out.push_back('}');
        return;
    }
    }
}

} // namespace

// Copies unescaped stretches in one go: `run` marks the first byte not yet written. For a, line
// feed, b, the loop stops at i = 1, appends "a", sets run to 2 and writes \n; the append after the
// loop adds "b". Bytes from 0x80 up have no escape, so UTF-8 text passes through unchanged.
void append_quoted(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a byte from 0x80 up would index the table negatively without this
        // cast.
        auto byte = static_cast<unsigned char>(text[i]);
        char escape = escapes.escape[byte];
        if (escape == 0)
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        out.push_back('\\');
        out.push_back(escape);
        if (escape == 'u') {
            out += "00";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

std::string quote(std::string_view text) {
    std::string out;
    // Room for the text and its two quotes; escapes can still make the string grow.
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

std::string describe(const Value& value) {
    switch (value.kind()) {
    case Kind::null:
        return "null";
    case Kind::boolean:
        return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::number:
        if (is_integer_text(value.number_text()))
            return "integer `" + value.number_text() + "`";
        return "floating point `" + value.number_text() + "`";
    // Quoting escapes control characters too, so the description stays on one line.
    case Kind::string:
        return "string " + quote(value.as_string());
    case Kind::array:
        return "sequence";
    case Kind::object:
        return "map";
    }
    return "value";
}

// Two names read `a` or `b`; three read one of `a`, `b`, `c`.
std::string expected_names(std::span<const std::string_view> names) {
    if (names.size() == 1)
        return "`" + std::string(names[0]) + "`";
    if (names.size() == 2)
        return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    std::string text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ", `" : "`") + std::string(names[i]) + "`";
    return text;
}

void append_compact(std::string& out, const Value& value) {
    append_value(out, value);
}

std::string write_compact(const Value& value) {
    std::string out;
    append_value(out, value);
    return out;
}

} // namespace kesmo::json

/*
 * Reads a JSON text step by step, giving the caller typed values without building a tree unless
 * read_value asks for one. Each step makes a short-lived Scanner from the cursor's position, end
 * and depth, and stores the new position only once the step has succeeded, so a failed read can be
 * reported without the cursor having passed the bad text. Containers are walked by a begin call,
 * then next_member or next_element until it reports the end, with the element or value read or
 * skipped between calls. ViewFields keeps account of which known member names have turned up
 * during such a walk.
 */
#include <algorithm>
#include <cassert>
#include <limits>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>

#include "number_grammar.hpp"
#include "scanner.hpp"

namespace kesmo::json {

using detail::Scanner;

namespace {

// A scanner over the rest of a cursor's range, nested as deep as the cursor's
// open containers.
Scanner scanner_at(std::string_view text, std::size_t position, std::size_t end,
                   std::size_t open_containers) {
    // The scanner is new on each call, so the depth must be handed in. Starting from zero would
    // let a value read inside open containers nest as if it stood at the top.
    return Scanner(text, position, end, static_cast<int>(open_containers));
}

} // namespace

Error Cursor::error_at(std::string message, std::size_t position) const {
    return detail::error_at(m_text, std::move(message), position);
}

// Judges by the first byte alone: `txt` answers boolean, and only the read that follows finds the
// bad literal. Skipped whitespace stays skipped even when this fails, but no byte of the value is
// taken.
Result<Kind> Cursor::peek() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    scanner.skip_whitespace();
    m_pos = scanner.position();
    if (scanner.at_end()) {
        scanner.fail_no_value();
        return scanner.failure<Kind>();
    }
    switch (scanner.peek_byte()) {
    case '{':
        return Kind::object;
    case '[':
        return Kind::array;
    case '"':
        return Kind::string;
    case 't':
    case 'f':
        return Kind::boolean;
    case 'n':
        return Kind::null;
    default:
        if (scanner.peek_byte() == '-' || is_digit(scanner.peek_byte()))
            return Kind::number;
        scanner.fail_no_value();
        return scanner.failure<Kind>();
    }
}

// False means that something other than a null comes next and is still there to be read. A value
// starting with `n` is committed to being null, so `nope` is a failure and not false.
Result<bool> Cursor::take_null() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    scanner.skip_whitespace();
    m_pos = scanner.position();
    if (scanner.at_end() || scanner.peek_byte() != 'n')
        return false;
    if (!scanner.read_literal("null"))
        return scanner.failure<bool>();
    m_pos = scanner.position();
    return true;
}

Result<Value> Cursor::read_value() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    Value value;
    if (!scanner.parse_value(value))
        return scanner.failure<Value>();
    m_pos = scanner.position();
    return value;
}

Result<Span> Cursor::skip_value() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    Span span;
    // The skim's outcome is not looked at, so this branch relies on the text having been checked
    // already; the other branch checks as it goes and can fail.
    if (m_check == TextCheck::Done)
        scanner.skim_value(span.start);
    else if (!scanner.skip_value(span.start))
        return scanner.failure<Span>();
    span.end = scanner.position();
    m_pos = span.end;
    return span;
}

Result<bool> Cursor::read_flag() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    scanner.skip_whitespace();
    bool flag = !scanner.at_end() && scanner.peek_byte() == 't';
    // The first byte settles which literal must follow: `tru` fails as a broken literal, while `1`
    // or the end of the range gets the type error.
    bool ok = !scanner.at_end() && (scanner.peek_byte() == 't' || scanner.peek_byte() == 'f')
                  ? scanner.read_literal(flag ? "true" : "false")
                  : scanner.fail_type("a boolean");
    if (!ok)
        return scanner.failure<bool>();
    m_pos = scanner.position();
    return flag;
}

namespace {

// The integer text at the scanner, in [low, high]; `expected` names the type
// in errors.
bool read_bounded_integer(Scanner& scanner, std::int64_t low, std::int64_t high,
                          std::string_view expected, std::int64_t& out) {
    scanner.skip_whitespace();
    if (scanner.at_end() || (scanner.peek_byte() != '-' && !is_digit(scanner.peek_byte())))
        return scanner.fail_type(expected);
    // Kept because read_number moves the scanner on; both errors below point at the number's first
    // byte.
    std::size_t start = scanner.position();
    std::string_view text;
    if (!scanner.read_number(text))
        return false;
    // Comes before the range check, so that a fraction is reported as the wrong type and not as a
    // value out of range.
    if (!is_integer_text(text))
        return scanner.fail_at("invalid type: floating point `" + std::string(text) +
                                   "`, expected " + std::string(expected),
                               start);
    // Empty when the digits do not fit in 64 bits. For i32, 2147483648 does convert but exceeds
    // `high`, and both cases end in the same error.
    auto value = integer_value(text);
    if (!value || *value < low || *value > high)
        return scanner.fail_at("invalid value: integer `" + std::string(text) + "`, expected " +
                                   std::string(expected),
                               start);
    out = *value;
    return true;
}

} // namespace

Result<std::int64_t> Cursor::read_integer() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    std::int64_t value = 0;
    if (!read_bounded_integer(scanner, std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max(), "i64", value))
        return scanner.failure<std::int64_t>();
    m_pos = scanner.position();
    return value;
}

Result<std::int32_t> Cursor::read_small_integer() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    std::int64_t value = 0;
    if (!read_bounded_integer(scanner, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max(), "i32", value))
        return scanner.failure<std::int32_t>();
    m_pos = scanner.position();
    // The bounds passed above keep the value within 32 bits, so the cast loses nothing.
    return static_cast<std::int32_t>(value);
}

Result<std::string> Cursor::read_string() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    scanner.skip_whitespace();
    std::string text;
    bool ok = !scanner.at_end() && scanner.peek_byte() == '"' ? scanner.read_string(text)
                                                              : scanner.fail_type("a string");
    if (!ok)
        return scanner.failure<std::string>();
    m_pos = scanner.position();
    return text;
}

// Gives the number as it is written, so conversion, rounding and range are left to the caller.
Result<std::string_view> Cursor::read_number_text() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    scanner.skip_whitespace();
    std::string_view text;
    bool is_number =
        !scanner.at_end() && (scanner.peek_byte() == '-' || is_digit(scanner.peek_byte()));
    bool ok = is_number ? scanner.read_number(text) : scanner.fail_type("a number");
    if (!ok)
        return scanner.failure<std::string_view>();
    m_pos = scanner.position();
    return text;
}

Result<void> Cursor::begin_object() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    scanner.skip_whitespace();
    if (scanner.at_end() || scanner.peek_byte() != '{') {
        scanner.fail_type("a map");
        return scanner.failure();
    }
    // May refuse, so it comes before m_first and m_open change; a refused container leaves the
    // cursor's depth as it was.
    if (!scanner.enter())
        return scanner.failure();
    scanner.advance();
    m_pos = scanner.position();
    // One flag per open container, at the index of its depth. For `{"a":1}` at the top, m_first[0]
    // becomes true and m_open 1; reading the name clears the flag, and `}` brings m_open back to
    // 0.
    m_first[m_open++] = true;
    return {};
}

// Leaves the cursor after the name's separator, so the value must be read or skipped before the
// next call. An empty answer means the object has closed. The name may lie in m_name_buffer, which
// later calls reuse, even those for a nested object; copy it to keep it longer.
Result<std::optional<std::string_view>> Cursor::next_member() {
    assert(m_open > 0);
    using Answer = std::optional<std::string_view>;
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    auto failed = [&](std::string message) {
        scanner.fail(std::move(message));
        return scanner.failure<Answer>();
    };
    scanner.skip_whitespace();
    if (scanner.at_end())
        return failed("unexpected end of input");
    if (scanner.peek_byte() == '}') {
        scanner.advance();
        // Uncovers the enclosing container's flag. That was cleared when this object was reached
        // as its member or element, so the next step there expects a comma or the close.
        --m_open;
        m_pos = scanner.position();
        return Answer();
    }
    // The `,` before any member but the first (`}` was taken above).
    bool closed = false;
    if (!m_first[m_open - 1] && !scanner.member_end(closed))
        return scanner.failure<Answer>();
    std::string_view name;
    if (!scanner.at_member_name() || !scanner.read_string_view(name, m_name_buffer) ||
        !scanner.name_separator())
        return scanner.failure<Answer>();
    // Cleared only after the name and separator were read, so a failure above leaves the flag
    // matching the unmoved position.
    m_first[m_open - 1] = false;
    m_pos = scanner.position();
    return Answer(name);
}

Result<void> Cursor::begin_array() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    scanner.skip_whitespace();
    if (scanner.at_end() || scanner.peek_byte() != '[') {
        scanner.fail_type("a sequence");
        return scanner.failure();
    }
    if (!scanner.enter())
        return scanner.failure();
    scanner.advance();
    m_pos = scanner.position();
    m_first[m_open++] = true;
    return {};
}

// True leaves the cursor before an element without judging its text: for `[,1]` the first call
// answers true and reading the element fails. Only the flag is kept per container, not its kind,
// so the caller must pair this with begin_array.
Result<bool> Cursor::next_element() {
    assert(m_open > 0);
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    auto failed = [&](std::string message) {
        scanner.fail(std::move(message));
        return scanner.failure<bool>();
    };
    scanner.skip_whitespace();
    if (scanner.at_end())
        return failed("unexpected end of input");
    if (scanner.peek_byte() == ']') {
        scanner.advance();
        --m_open;
        m_pos = scanner.position();
        return false;
    }
    if (!m_first[m_open - 1]) {
        if (scanner.peek_byte() != ',')
            return failed("expected `,` or `]`");
        scanner.advance();
        scanner.skip_whitespace();
        // The first look for `]` came before the comma was taken. Without this second one, `[1,]`
        // would answer true with the cursor standing on the bracket.
        if (!scanner.at_end() && scanner.peek_byte() == ']')
            return failed("trailing comma");
    }
    m_first[m_open - 1] = false;
    m_pos = scanner.position();
    return true;
}

Result<void> Cursor::finish() {
    Scanner scanner = scanner_at(m_text, m_pos, m_end, m_open);
    if (!scanner.finish())
        return scanner.failure();
    m_pos = scanner.position();
    return {};
}

// ---------------------------------------------------------------------------
// ViewFields

ViewFields::ViewFields(std::initializer_list<std::string_view> names)
    : m_count(std::min(names.size(), m_names.size())) {
    // The count is also clamped to the size of m_names, so the copy stays within the array where
    // asserts are compiled out.
    assert(names.size() <= m_names.size());
    std::copy_n(names.begin(), m_count, m_names.begin());
}

// Answers the name's index in the constructor's order: with `id` and `name` declared, the key
// `name` gives 1 the first time and fails as a duplicate the second. An unknown key gives -1 and
// is no error here; its value is still unread, and the caller decides whether to skip it.
Result<int> ViewFields::see(const Cursor& cursor, std::string_view key) {
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_names[i] != key)
            continue;
        if (m_seen[i])
            return fail(cursor.error_here("duplicate field `" + std::string(key) + "`"));
        m_seen[i] = true;
        return static_cast<int>(i);
    }
    return -1;
}

// A name that was not declared to the constructor reads as not seen, so requiring one fails
// whatever the text holds.
bool ViewFields::seen(std::string_view name) const {
    for (std::size_t i = 0; i < m_count; ++i)
        if (m_names[i] == name)
            return m_seen[i];
    return false;
}

// Meant for after the object has closed, since a member not reached yet counts as missing. The
// first missing name in the order of `required` is the one reported.
Result<void> ViewFields::require(const Cursor& cursor,
                                 std::initializer_list<std::string_view> required) const {
    for (std::string_view name : required)
        if (!seen(name))
            return fail(cursor.error_here("missing field `" + std::string(name) + "`"));
    return {};
}

// Asks only for the names marked in m_required, and reports the first missing one in the order
// they were declared.
Result<void> ViewFields::require(const Cursor& cursor) const {
    for (std::size_t i = 0; i < m_count; ++i)
        if (m_required[i] && !m_seen[i])
            return fail(cursor.error_here("missing field `" + std::string(m_names[i]) + "`"));
    return {};
}

} // namespace kesmo::json

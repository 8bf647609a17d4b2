/*
 * Turns JSON text into values, decoded strings or raw spans by driving a Scanner, which does the
 * reading and keeps the error. Each entry point makes its own scanner, reads one value and then
 * calls finish(), so anything but whitespace after the value is an error. The raw readers open up
 * one level only: they return where each element or member value lies, and a caller can pass such
 * a span back in to go deeper. Object members come out sorted by name, which the lookup depends
 * on.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/json/json.hpp>

#include "scanner.hpp"

namespace kesmo::json {

using detail::Scanner;

Result<Value> parse(std::string_view text) {
    Scanner scanner(text, 0, text.size());
    Value value;
    if (!scanner.parse_value(value) || !scanner.finish())
        return scanner.failure<Value>();
    return value;
}

Result<void> validate(std::string_view text) {
    Scanner scanner(text, 0, text.size());
    // skip_value reports where the value begins; nothing here needs it.
    std::size_t start = 0;
    if (!scanner.skip_value(start) || !scanner.finish())
        return scanner.failure();
    return {};
}

Result<std::string> decode_string(std::string_view text) {
    Scanner scanner(text, 0, text.size());
    scanner.skip_whitespace();
    std::string out;
    // read_string steps over its first byte without looking at it, so the quote has to be
    // confirmed here.
    if (scanner.at_end() || scanner.peek_byte() != '"') {
        scanner.fail_type("a string");
        return scanner.failure<std::string>();
    }
    if (!scanner.read_string(out) || !scanner.finish())
        return scanner.failure<std::string>();
    return out;
}

// ---------------------------------------------------------------------------
// Raw reading

const Span* RawObject::find(std::string_view name) const {
    // A binary search, correct only while `members` is in ascending name order without repeats, as
    // order_members leaves it.
    auto it = std::lower_bound(
        members.begin(), members.end(), name,
        [](const RawMember& member, std::string_view key) { return member.name < key; });
    return it != members.end() && it->name == name ? &it->value : nullptr;
}

namespace {

// Members into name order, the last of a repeated name kept.
void order_members(RawObject& object) {
    auto& members = object.members;
    // Equal neighbours count as out of order, so passing this test proves both that the names are
    // sorted and that none repeats.
    auto not_ascending = [](const RawMember& a, const RawMember& b) { return a.name >= b.name; };
    if (std::adjacent_find(members.begin(), members.end(), not_ascending) == members.end())
        return;
    // Has to be stable: members of the same name stay in text order, so the last one in the text
    // is the last to overwrite the kept value below.
    std::stable_sort(members.begin(), members.end(),
                     [](const RawMember& a, const RawMember& b) { return a.name < b.name; });
    std::vector<RawMember> kept;
    kept.reserve(members.size());
    for (auto& member : members) {
        // For `{"a":1,"b":2,"a":3}` the sorted run is a:1, a:3, b:2; the second `a` replaces the
        // first one's span, leaving a:3, b:2 and `repeated_names` set.
        if (!kept.empty() && kept.back().name == member.name) {
            kept.back().value = member.value;
            object.repeated_names = true;
        } else {
            kept.push_back(std::move(member));
        }
    }
    members = std::move(kept);
}

// The raw readers. Over checked text the values are passed without a second
// check; any fault there means the span was not what the caller said, and
// the checked reader is asked for its answer.
template <TextCheck Check>
Result<RawObject> raw_object(std::string_view text, Span span) {
    Scanner scanner(text, span.start, span.end);
    RawObject object;
    scanner.skip_whitespace();
    if (scanner.at_end() || scanner.peek_byte() != '{') {
        scanner.fail_type("a map");
        return scanner.failure<RawObject>();
    }
    // Counts this bracket against the depth limit. No leave() pairs with it, since the scanner
    // ends with the function.
    if (!scanner.enter())
        return scanner.failure<RawObject>();
    scanner.advance();
    scanner.skip_whitespace();
    if (!scanner.at_end() && scanner.peek_byte() == '}') {
        scanner.advance();
    } else {
        for (bool closed = false; !closed;) {
            RawMember member;
            if (!scanner.at_member_name() || !scanner.read_string(member.name) ||
                !scanner.name_separator())
                return scanner.failure<RawObject>();
            // skim_value has no result to test. The names and separators around the value are
            // still checked in both modes.
            if constexpr (Check == TextCheck::Done)
                scanner.skim_value(member.value.start);
            else if (!scanner.skip_value(member.value.start))
                return scanner.failure<RawObject>();
            // Taken before any whitespace after the value is passed: in `{"a" : 12 }` the span
            // covers just `12`.
            member.value.end = scanner.position();
            object.members.push_back(std::move(member));
            if (!scanner.member_end(closed))
                return scanner.failure<RawObject>();
        }
    }
    if (!scanner.finish())
        return scanner.failure<RawObject>();
    order_members(object);
    return object;
}

template <TextCheck Check>
Result<std::vector<Span>> raw_array(std::string_view text, Span span) {
    Scanner scanner(text, span.start, span.end);
    auto failed = [&](std::string message) {
        scanner.fail(std::move(message));
        return scanner.failure<std::vector<Span>>();
    };
    std::vector<Span> elements;
    scanner.skip_whitespace();
    if (scanner.at_end() || scanner.peek_byte() != '[') {
        scanner.fail_type("a sequence");
        return scanner.failure<std::vector<Span>>();
    }
    if (!scanner.enter())
        return scanner.failure<std::vector<Span>>();
    scanner.advance();
    scanner.skip_whitespace();
    if (!scanner.at_end() && scanner.peek_byte() == ']') {
        scanner.advance();
    } else {
        for (;;) {
            Span element;
            if constexpr (Check == TextCheck::Done)
                scanner.skim_value(element.start);
            else if (!scanner.skip_value(element.start))
                return scanner.failure<std::vector<Span>>();
            element.end = scanner.position();
            elements.push_back(element);
            scanner.skip_whitespace();
            if (scanner.at_end())
                return failed("unexpected end of input");
            if (scanner.peek_byte() == ']') {
                scanner.advance();
                break;
            }
            if (scanner.peek_byte() != ',')
                return failed("expected `,` or `]`");
            scanner.advance();
            scanner.skip_whitespace();
            // Without this test `[1,]` would be reported as a missing value. Text that ends after
            // the comma goes round the loop and fails there as an unexpected end.
            if (!scanner.at_end() && scanner.peek_byte() == ']')
                return failed("trailing comma");
        }
    }
    if (!scanner.finish())
        return scanner.failure<std::vector<Span>>();
    return elements;
}

} // namespace

Result<RawObject> read_raw_object(std::string_view text, Span span) {
    return raw_object<TextCheck::Needed>(text, span);
}

Result<std::vector<Span>> read_raw_array(std::string_view text, Span span) {
    return raw_array<TextCheck::Needed>(text, span);
}

// The text must already have passed a full check: values are not looked into, so `[tru]` in the
// array twin of this function would give one element. Only a fault in the structure around the
// values leads to the second, checking pass.
Result<RawObject> read_raw_object_of_checked_text(std::string_view text, Span span) {
    auto object = raw_object<TextCheck::Done>(text, span);
    return object ? std::move(object) : read_raw_object(text, span);
}

Result<std::vector<Span>> read_raw_array_of_checked_text(std::string_view text, Span span) {
    auto elements = raw_array<TextCheck::Done>(text, span);
    return elements ? std::move(elements) : read_raw_array(text, span);
}

Result<RawObject> read_raw_object(std::string_view text) {
    return read_raw_object(text, Span{0, text.size()});
}

Result<std::vector<Span>> read_raw_array(std::string_view text) {
    return read_raw_array(text, Span{0, text.size()});
}

} // namespace kesmo::json

// The JSON readers on arbitrary bytes: they never crash, agree with each
// other, and what the writer makes of a tree reads back as the same tree.
// The readers of checked text never crash on any text and, on text that
// reads, give what the checked readers give.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>

namespace json = kesmo::json;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The whole value read through the cursor alone.
kesmo::Result<json::Value> read_with_cursor(json::Cursor& cursor) {
    switch (KESMO_TRY(cursor.peek())) {
    case json::Kind::null:
        check(KESMO_TRY(cursor.take_null()));
        return json::Value();
    case json::Kind::boolean:
        return json::Value(KESMO_TRY(cursor.read_flag()));
    case json::Kind::number: {
        json::Cursor copy = cursor;
        std::string text(KESMO_TRY(cursor.read_number_text()));
        auto integer = copy.read_integer();
        check(integer.has_value() == json::integer_value(text).has_value());
        if (integer)
            check(*integer == *json::integer_value(text));
        return json::Value::number(std::move(text));
    }
    case json::Kind::string:
        return json::Value(KESMO_TRY(cursor.read_string()));
    case json::Kind::array: {
        json::Array elements;
        KESMO_TRY(cursor.read_array([&](json::Cursor& c) -> kesmo::Result<void> {
            elements.push_back(KESMO_TRY(read_with_cursor(c)));
            return {};
        }));
        return json::Value(std::move(elements));
    }
    case json::Kind::object: {
        std::vector<json::Object::Member> members;
        KESMO_TRY(
            cursor.read_object([&](std::string_view name, json::Cursor& c) -> kesmo::Result<void> {
                std::string key(name);
                members.emplace_back(std::move(key), KESMO_TRY(read_with_cursor(c)));
                return {};
            }));
        return json::Value(json::Object::from_unsorted(std::move(members)));
    }
    }
    std::abort();
}

void check_numbers(const json::Value& value) {
    switch (value.kind()) {
    case json::Kind::number: {
        double number = json::double_value(value.number_text());
        check(std::isfinite(number));
        double again = json::double_value(json::number_text(number));
        check(std::memcmp(&number, &again, sizeof number) == 0);
        return;
    }
    case json::Kind::array:
        for (const auto& element : value.as_array())
            check_numbers(element);
        return;
    case json::Kind::object:
        for (const auto& [name, member] : value.as_object())
            check_numbers(member);
        return;
    default:
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    auto tree = json::parse(text);
    auto checked = json::validate(text);
    check(tree.has_value() == checked.has_value());
    if (!tree)
        check(tree.error() == checked.error());

    json::Cursor cursor(text);
    auto walked = read_with_cursor(cursor);
    kesmo::Result<void> finished = walked ? cursor.finish() : kesmo::Result<void>();
    check(tree.has_value() == (walked.has_value() && finished.has_value()));
    if (tree)
        check(*walked == *tree);

    auto raw_object = json::read_raw_object(text);
    auto raw_array = json::read_raw_array(text);
    check(raw_object.has_value() == (tree && tree->is_object()));
    check(raw_array.has_value() == (tree && tree->is_array()));

    json::Span whole{0, text.size()};
    auto passed_object = json::read_raw_object_of_checked_text(text, whole);
    auto passed_array = json::read_raw_array_of_checked_text(text, whole);
    json::Cursor passing(text, whole, json::TextCheck::Done);
    auto passed_span = passing.skip_value();

    if (!tree)
        return 0;

    check(passed_object.has_value() == raw_object.has_value());
    check(passed_array.has_value() == raw_array.has_value());
    if (raw_object) {
        check(passed_object->repeated_names == raw_object->repeated_names);
        check(passed_object->members.size() == raw_object->members.size());
        for (std::size_t i = 0; i < raw_object->members.size(); ++i)
            check(passed_object->members[i].name == raw_object->members[i].name &&
                  passed_object->members[i].value == raw_object->members[i].value);
    }
    if (raw_array)
        check(*passed_array == *raw_array);
    json::Cursor checking(text);
    auto checked_span = checking.skip_value();
    check(passed_span && checked_span && *passed_span == *checked_span);

    std::string compact = json::write_compact(*tree);
    auto again = json::parse(compact);
    check(again.has_value() && *again == *tree);
    check(json::write_compact(*again) == compact);
    check_numbers(*tree);

    if (raw_object) {
        const json::Object& object = tree->as_object();
        check(raw_object->members.size() == object.size());
        for (const auto& member : raw_object->members) {
            auto value = json::parse(member.value.of(text));
            const json::Value* expected = object.find(member.name);
            check(value.has_value() && expected && *value == *expected);
            auto inner = json::read_raw_object(text, member.value);
            check(inner.has_value() == expected->is_object());
        }
    }
    if (raw_array) {
        const json::Array& elements = tree->as_array();
        check(raw_array->size() == elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            auto value = json::parse((*raw_array)[i].of(text));
            check(value.has_value() && *value == elements[i]);
        }
    }
    return 0;
}

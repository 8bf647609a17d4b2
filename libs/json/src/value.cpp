#include <algorithm>
#include <cassert>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>

#include "number_grammar.hpp"

namespace kesmo::json {

namespace {

bool name_less(const Object::Member& member, std::string_view name) {
    return std::string_view(member.first) < name;
}

} // namespace

// ---------------------------------------------------------------------------
// Object

Object::Object(std::initializer_list<Member> members)
    : Object(from_unsorted(std::vector<Member>(members))) {}

bool Object::contains(std::string_view name) const {
    return find(name) != nullptr;
}

Value* Object::find(std::string_view name) {
    auto it = std::lower_bound(m_members.begin(), m_members.end(), name, name_less);
    return it != m_members.end() && it->first == name ? &it->second : nullptr;
}

const Value* Object::find(std::string_view name) const {
    auto it = std::lower_bound(m_members.begin(), m_members.end(), name, name_less);
    return it != m_members.end() && it->first == name ? &it->second : nullptr;
}

Value& Object::operator[](std::string_view name) {
    auto it = std::lower_bound(m_members.begin(), m_members.end(), name, name_less);
    if (it != m_members.end() && it->first == name)
        return it->second;
    return m_members.emplace(it, std::string(name), Value())->second;
}

Value& Object::set(std::string_view name, Value value) {
    Value& slot = (*this)[name];
    slot = std::move(value);
    return slot;
}

bool Object::erase(std::string_view name) {
    auto it = std::lower_bound(m_members.begin(), m_members.end(), name, name_less);
    if (it == m_members.end() || it->first != name)
        return false;
    m_members.erase(it);
    return true;
}

Object Object::from_unsorted(std::vector<Member> members) {
    Object object;
    auto strictly_ascending = [](const Member& a, const Member& b) { return a.first >= b.first; };
    if (std::adjacent_find(members.begin(), members.end(), strictly_ascending) != members.end()) {
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.first < b.first; });
        // Keep the last of each run of equal names: move it to the run's front
        // before unique() keeps the front.
        for (auto run = members.begin(); run != members.end();) {
            auto next = std::find_if(run, members.end(),
                                     [&](const Member& m) { return m.first != run->first; });
            if (next - run > 1)
                run->second = std::move((next - 1)->second);
            run = next;
        }
        members.erase(
            std::unique(members.begin(), members.end(),
                        [](const Member& a, const Member& b) { return a.first == b.first; }),
            members.end());
    }
    object.m_members = std::move(members);
    return object;
}

bool operator==(const Object& a, const Object& b) {
    return a.m_members == b.m_members;
}

// ---------------------------------------------------------------------------
// Value

Value Value::number(std::string text) {
    assert(is_number_text(text));
    Value value;
    value.m_data.emplace<Number>(Number{std::move(text)});
    return value;
}

Value Value::integer(std::int64_t value) {
    return number(std::to_string(value));
}

Value Value::from_double(double value) {
    std::string text = json::number_text(value);
    if (text == "null")
        return Value();
    return number(std::move(text));
}

std::optional<std::int64_t> Value::as_integer() const {
    if (!is_number())
        return std::nullopt;
    return integer_value(number_text());
}

std::optional<double> Value::as_double() const {
    if (!is_number())
        return std::nullopt;
    return double_value(number_text());
}

const Value* Value::find(std::string_view name) const {
    return is_object() ? as_object().find(name) : nullptr;
}

Value* Value::find(std::string_view name) {
    return is_object() ? as_object().find(name) : nullptr;
}

namespace {

// One reference token of a JSON pointer, with "~1" and "~0" decoded.
std::string pointer_token(std::string_view raw) {
    std::string token;
    token.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
            token.push_back(raw[i + 1] == '0' ? '~' : '/');
            ++i;
        } else {
            token.push_back(raw[i]);
        }
    }
    return token;
}

std::optional<std::size_t> array_index(std::string_view token) {
    if (token.empty() || (token.size() > 1 && token.front() == '0') || token.front() == '-')
        return std::nullopt;
    auto value = unsigned_value(token);
    if (!value)
        return std::nullopt;
    return static_cast<std::size_t>(*value);
}

} // namespace

const Value* Value::at_pointer(std::string_view pointer) const {
    const Value* current = this;
    if (pointer.empty())
        return current;
    if (pointer.front() != '/')
        return nullptr;
    while (!pointer.empty() && current) {
        pointer.remove_prefix(1);
        auto slash = pointer.find('/');
        std::string token = pointer_token(pointer.substr(0, slash));
        pointer = slash == std::string_view::npos ? std::string_view() : pointer.substr(slash);
        if (current->is_object()) {
            current = current->as_object().find(token);
        } else if (current->is_array()) {
            auto index = array_index(token);
            const Array& elements = current->as_array();
            current = index && *index < elements.size() ? &elements[*index] : nullptr;
        } else {
            current = nullptr;
        }
    }
    return current;
}

Value* Value::at_pointer(std::string_view pointer) {
    return const_cast<Value*>(std::as_const(*this).at_pointer(pointer));
}

bool operator==(const Number& a, const Number& b) {
    return a.text == b.text;
}

bool operator==(const Value& a, const Value& b) {
    return a.m_data == b.m_data;
}

} // namespace kesmo::json

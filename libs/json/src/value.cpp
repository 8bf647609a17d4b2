/*
 * Builds, searches, edits and compares JSON objects and values held in memory. Objects keep their
 * members sorted by name bytes with no name twice: lookups are binary searches that rely on it,
 * and inserts go to the position the search gives. Members in arbitrary order go through
 * from_unsorted, either straight from an initializer list or gathered in a MemberList, which puts
 * off sorting and duplicates until done(). Values keep numbers as text and convert them on
 * request. Containers can be shared between values, so pointer lookups and reach search through
 * const access first and take the mutable path only once the target is known to exist.
 */
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <kesmo/json/json.hpp>

#include "number_grammar.hpp"

namespace kesmo::json {

namespace {

// Byte order. Most names differ in their first byte, which is compared here
// rather than through a call to memcmp; a type, not a function, so that the
// searches inline it.
struct NameLess {
    // The first bytes are compared as unsigned because string_view orders bytes that way and plain
    // char may be signed: a name starting with byte 0xC3 must sort after "z" (0x7A), not before
    // it. An empty name has no front() and goes to the full comparison.
    bool operator()(const Object::Member& member, std::string_view name) const {
        const std::string& held = member.first;
        if (!held.empty() && !name.empty() && held.front() != name.front())
            return static_cast<unsigned char>(held.front()) <
                   static_cast<unsigned char>(name.front());
        return std::string_view(held) < name;
    }
};
constexpr NameLess name_less;

// Whether each name sorts after the one before it.
template <class Members>
bool in_name_order(const Members& members) {
    // Equal neighbours count as out of order, so a list with a repeated name takes the sorting
    // path, where duplicates are dropped. Lists of no or one member are in order.
    return std::adjacent_find(members.begin(), members.end(), [](const auto& a, const auto& b) {
               return a.first >= b.first;
           }) == members.end();
}

} // namespace

// ---------------------------------------------------------------------------
// Object

Object::Object(std::initializer_list<Member> members) {
    if (in_name_order(members))
        m_members = SharedVector<Member>(members.begin(), members.end());
    else
        *this = from_unsorted(std::vector<Member>(members));
}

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
    // The lower bound is the one place where the new name keeps the order. Inserting shifts the
    // members behind it, so references to other members taken earlier may no longer hold.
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

void Object::reserve(std::size_t count) {
    m_members.reserve(count);
}

Value& Object::append(std::string_view name, Value value) {
    // Names arriving in ascending order go to the end without a search. After "a" and "c", a "b"
    // is not greater than the last name and goes through set, which inserts it between them; a
    // second "c" also goes there and replaces the value.
    if (m_members.empty() || name_less(std::as_const(m_members).back(), name))
        return m_members
            .emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                          std::forward_as_tuple(std::move(value)))
            .second;
    return set(name, std::move(value));
}

MemberList::MemberList(Object first, std::size_t room) {
    m_members.reserve(first.size() + room);
    m_members.insert(m_members.end(), std::make_move_iterator(first.begin()),
                     std::make_move_iterator(first.end()));
}

void MemberList::set(std::string_view name, Value value) {
    // Nothing is looked up here: a name may be in the list several times until done(), where the
    // entry added last wins.
    m_members.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                           std::forward_as_tuple(std::move(value)));
}

void MemberList::erase(std::string_view name) {
    // Drops each entry added so far under the name, including those from the first object; a later
    // set brings the name back.
    std::erase_if(m_members, [&](const Object::Member& member) { return member.first == name; });
}

void MemberList::take(MemberList&& other) {
    // The other list's members go behind this one's, so they win where names are equal.
    m_members.insert(m_members.end(), std::make_move_iterator(other.m_members.begin()),
                     std::make_move_iterator(other.m_members.end()));
    other.m_members.clear();
}

Object MemberList::done() && {
    return Object::from_unsorted(std::move(m_members));
}

Object Object::from_unsorted(std::vector<Member> members) {
    Object object;
    if (in_name_order(members)) {
        object.m_members = std::move(members);
        return object;
    }
    // Sorted through their positions, so that each member moves once, into
    // its place; of equal names the later sorts first and is the one kept.
    // A position carries its name's first eight bytes as one big-endian
    // number: most names differ there, and two numbers compare without a call.
    struct Place {
        std::uint64_t prefix;
        std::size_t at;
    };
    std::vector<Place> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string& name = members[i].first;
        std::uint64_t prefix = 0;
        // Names shorter than eight bytes are padded with zeros: "ab" becomes 0x6162000000000000. A
        // name that really ends in zero bytes can give the same number, so equal prefixes still
        // need the full comparison below. The cast keeps bytes above 0x7F from sign-extending over
        // the bytes already shifted in.
        for (std::size_t k = 0; k < 8; ++k)
            prefix = prefix << 8 | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
        order[i] = {prefix, i};
    }
    std::sort(order.begin(), order.end(), [&](const Place& a, const Place& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int by_name = members[a.at].first.compare(members[b.at].first);
        return by_name < 0 || (by_name == 0 && a.at > b.at);
    });
    object.m_members.reserve(order.size());
    // For the names b, a, a the order is positions 2, 1, 0: the later "a" is placed, the earlier
    // one matches the last name placed and is skipped, then "b" follows. Each position comes up
    // once, so the name compared here has not been moved from yet.
    for (const Place& place : order)
        if (object.m_members.empty() ||
            std::as_const(object.m_members).back().first != members[place.at].first)
            object.m_members.emplace_back(std::move(members[place.at]));
    return object;
}

bool operator==(const Object& a, const Object& b) {
    // Sorted, unique names make a member by member comparison enough, whatever order the members
    // were added in.
    return a.m_members == b.m_members;
}

// ---------------------------------------------------------------------------
// Value

Value::Value(const Value& other) = default;
Value& Value::operator=(const Value& other) {
    // Through a copy: g++ 12 misreads the variant's own copy assignment.
    if (this != &other) {
        // The old contents live on in `copy` until the return, so `other` may be a part of this
        // value.
        Value copy(other);
        m_data.swap(copy.m_data);
    }
    return *this;
}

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
    // The text "null" becomes the null value, since a Number must hold the text of a number.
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
        // One pass from left to right, so decoded characters are not decoded again: "~01" gives
        // "~1", not "/". A "~" before anything else stays as it is.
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
    // "0" is an index, but "01", "-" and "-1" are not, so an element has one spelling only.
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
    // At the top of each round the rest of the pointer starts with "/". "/a/0" gives the token "a"
    // and leaves "/0", then gives "0" and leaves nothing. "/" alone gives one empty token, which
    // looks up the member with the empty name.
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
    // Only a pointer that leads somewhere makes the containers on its way
    // this value's own.
    if (std::as_const(*this).at_pointer(pointer) == nullptr)
        return nullptr;
    // The const walk has passed over the same tokens, so each lookup and index here is known to
    // succeed and goes unchecked.
    Value* current = this;
    while (!pointer.empty()) {
        pointer.remove_prefix(1);
        auto slash = pointer.find('/');
        std::string token = pointer_token(pointer.substr(0, slash));
        pointer = slash == std::string_view::npos ? std::string_view() : pointer.substr(slash);
        if (current->is_object())
            current = current->as_object().find(token);
        else
            current = &current->as_array()[*array_index(token)];
    }
    return current;
}

namespace {

// Absent means the whole subtree was seen without the target; Deeper means the depth limit cut off
// at least one container, so a larger limit may still find it.
enum class Search { Absent, Found, Deeper };

// Looks for `target` no deeper than `depth` levels below `value`; on
// success `path` holds the positions leading to it, innermost first.
Search path_within(const Value& value, const Value* target, int depth,
                   std::vector<std::size_t>& path) {
    // The target is matched by address, not by equal contents.
    if (&value == target)
        return Search::Found;
    if (!value.is_array() && !value.is_object())
        return Search::Absent;
    if (depth == 0)
        return Search::Deeper;
    bool deeper = false;
    auto visit = [&](const Value& item, std::size_t i) {
        Search found = path_within(item, target, depth - 1, path);
        if (found == Search::Found)
            path.push_back(i);
        deeper = deeper || found == Search::Deeper;
        return found == Search::Found;
    };
    std::size_t i = 0;
    if (value.is_array()) {
        for (const Value& item : value.as_array())
            if (visit(item, i++))
                return Search::Found;
    } else {
        for (const auto& member : value.as_object())
            if (visit(member.second, i++))
                return Search::Found;
    }
    return deeper ? Search::Deeper : Search::Absent;
}

} // namespace

Value* Value::reach(const Value* target) {
    if (target == nullptr)
        return nullptr;
    // Level by level: what callers reach lies a few levels down, so the
    // deep values beside it are not visited.
    std::vector<std::size_t> path;
    // The loop ends even for a target outside this value: once the limit exceeds the nesting, no
    // container is cut off and the answer is Absent.
    for (int depth = 0;; ++depth) {
        path.clear();
        Search found = path_within(*this, target, depth, path);
        if (found == Search::Absent)
            return nullptr;
        if (found == Search::Found)
            break;
    }
    // The path is walked again through mutable access, which may give a shared container its own
    // copy. Positions survive that while addresses may not, so the result can differ from
    // `target`.
    Value* at = this;
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        if (at->is_array())
            at = &at->as_array()[*step];
        else
            at = &(at->as_object().begin() + static_cast<std::ptrdiff_t>(*step))->second;
    }
    return at;
}

void Value::make_own() {
    // Iterating through mutable access is what makes each container this value's own; scalars need
    // nothing.
    if (Array* array = std::get_if<Array>(&m_data)) {
        for (Value& item : *array)
            item.make_own();
    } else if (Object* object = std::get_if<Object>(&m_data)) {
        for (auto& member : *object)
            member.second.make_own();
    }
}

bool operator==(const Number& a, const Number& b) {
    // Numbers are equal only when spelled alike: "1", "1.0" and "1e0" all differ.
    return a.text == b.text;
}

bool operator==(const Value& a, const Value& b) {
    return a.m_data == b.m_data;
}

bool Value::shares_items_with(const Value& other) const {
    // Two empty containers report false, as there are no items to share.
    if (is_array() && other.is_array())
        return !as_array().empty() && as_array().shares_with(other.as_array());
    if (is_object() && other.is_object())
        return !as_object().empty() &&
               as_object().m_members.shares_with(other.as_object().m_members);
    return false;
}

void Value::make_shareable() noexcept {
    // Containers still shareable hold only shareable ones: the walk stops there.
    if (Array* array = std::get_if<Array>(&m_data)) {
        std::size_t count = array->size();
        if (array->make_shareable())
            for (Value* item = array->items_in_place(); count > 0; --count, ++item)
                item->make_shareable();
    } else if (Object* object = std::get_if<Object>(&m_data)) {
        std::size_t count = object->size();
        if (object->m_members.make_shareable())
            for (Object::Member* member = object->m_members.items_in_place(); count > 0;
                 --count, ++member)
                member->second.make_shareable();
    }
}

} // namespace kesmo::json

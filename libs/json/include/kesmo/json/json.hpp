#pragma once

// The JSON of Kesmo documents.
//
// Manifests are kept as text and changed by splicing, so this module is built
// around three needs besides an ordinary tree:
//   - numbers keep the exact text they were read from (1, 1.0 and 1e0 are three
//     different values), and numbers made from doubles use one number text;
//   - any value's exact byte span can be had without building it (raw member
//     and element reading, validated skipping), so unchanged text is never
//     re-serialised;
//   - typed views read an object member by member with a Cursor, reporting
//     errors with line and column.
//
// Objects are ordered by the bytes of their member names; reading an object
// that repeats a name keeps the last value. Every reader refuses nesting deeper
// than `max_depth` arrays and objects with "recursion limit exceeded".
//
// Reader errors are one message ending in " at line L column C" (both counted
// from 1, the column in bytes). Fixed texts used by the reader:
//   "recursion limit exceeded", "trailing characters", "missing field `k`",
//   "duplicate field `k`", "invalid type: <what>, expected <what>",
//   "invalid value: <what>, expected <what>", "number out of range".

#include <algorithm>
#include <array>
#include <bitset>
#include <cassert>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/shared_vector.hpp>

namespace kesmo::json {

inline constexpr int max_depth = 127;

// A byte range [start, end) of a text.
struct Span {
    std::size_t start = 0;
    std::size_t end = 0;

    [[nodiscard]] std::size_t size() const { return end - start; }
    [[nodiscard]] std::string_view of(std::string_view text) const {
        return text.substr(start, end - start);
    }
    friend bool operator==(const Span&, const Span&) = default;
};

// ---------------------------------------------------------------------------
// Number texts

// True for an optional "-" followed by decimal digits only ("3", "-12"; not
// "3.0", "1e3" or "+3").
[[nodiscard]] bool is_integer_text(std::string_view text);

// The value of an integer text that fits a signed 64-bit integer.
[[nodiscard]] std::optional<std::int64_t> integer_value(std::string_view text);

// The value of a text of decimal digits only (no sign) that fits 64 bits.
[[nodiscard]] std::optional<std::uint64_t> unsigned_value(std::string_view text);

// The double nearest to a JSON number text.
[[nodiscard]] double double_value(std::string_view number_text);

// The double nearest to a JSON number text times 10^power, rounded once
// from the exact decimal product: "0.57" times 10^2 is 57.0, where the
// double 0.57 times 100 is 56.99999999999999.
[[nodiscard]] double scaled_double_value(std::string_view number_text, int power);

// The one number text of a double: "null" when not finite; "0.0" / "-0.0" for
// zeros; otherwise the shortest digits that read back as the same double, in
// plain notation for decimal exponents -5 to 15 ("100.0", "12.5", "0.00001")
// and exponent notation beyond ("1e+16", "1.5e-7").
[[nodiscard]] std::string number_text(double value);

// ---------------------------------------------------------------------------
// The tree

class Value;

namespace detail {
class Scanner;
} // namespace detail

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

// Arrays and objects share their items between copies until one is changed
// (shared_vector.hpp), so copying a tree is cheap and comparing two copies
// stops where they still share.
using Array = SharedVector<Value>;

// An object: members kept sorted by the bytes of their names, one per name.
class Object {
public:
    using Member = std::pair<std::string, Value>;
    using iterator = Member*;
    using const_iterator = const Member*;

    Object() = default;
    Object(std::initializer_list<Member> members);

    // Defined after Value, which must be complete first.
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const;
    [[nodiscard]] iterator begin();
    [[nodiscard]] iterator end();
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;

    [[nodiscard]] bool contains(std::string_view name) const;
    [[nodiscard]] Value* find(std::string_view name);
    [[nodiscard]] const Value* find(std::string_view name) const;

    // The member's value, inserted as null when missing.
    Value& operator[](std::string_view name);
    // Sets a member, replacing an existing value.
    Value& set(std::string_view name, Value value);
    // Removes a member; false when there was none.
    bool erase(std::string_view name);

    // For building an object in name order: room for `count` members, and a
    // member added at the end when its name sorts after the last one (else
    // set as above).
    void reserve(std::size_t count);
    Value& append(std::string_view name, Value value);

    // Builds an object from members in any order; a repeated name keeps the
    // last value.
    static Object from_unsorted(std::vector<Member> members);

    friend bool operator==(const Object& a, const Object& b);

private:
    friend class detail::Scanner; // builds objects in order without re-checking
    friend class Value;

    SharedVector<Member> m_members;
};

struct Number {
    std::string text;
};

class Value {
public:
    Value() noexcept = default;
    Value(std::nullptr_t) noexcept {}
    template <std::same_as<bool> B>
    Value(B flag) noexcept : m_data(flag) {}
    Value(std::string text) : m_data(std::move(text)) {}
    Value(std::string_view text) : m_data(std::string(text)) {}
    Value(const char* text) : m_data(std::string(text)) {}
    Value(Array elements) : m_data(std::move(elements)) {}
    Value(Object members) : m_data(std::move(members)) {}

    // Copies are out of line: a copy shares or copies containers
    // (shared_vector.hpp), too much to inline at every copy.
    Value(const Value& other);
    Value& operator=(const Value& other);
    Value(Value&&) noexcept = default;
    Value& operator=(Value&&) noexcept = default;
    ~Value() = default;

    // A number with the given text, which must be a JSON number.
    [[nodiscard]] static Value number(std::string text);
    // A number written as plain decimal digits with an optional minus sign.
    [[nodiscard]] static Value integer(std::int64_t value);
    // A number written with number_text; null when the double is not finite.
    [[nodiscard]] static Value from_double(double value);

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_data.index()); }
    [[nodiscard]] bool is_null() const { return kind() == Kind::null; }
    [[nodiscard]] bool is_bool() const { return kind() == Kind::boolean; }
    [[nodiscard]] bool is_number() const { return kind() == Kind::number; }
    [[nodiscard]] bool is_string() const { return kind() == Kind::string; }
    [[nodiscard]] bool is_array() const { return kind() == Kind::array; }
    [[nodiscard]] bool is_object() const { return kind() == Kind::object; }

    // Accessors of one kind; the value must be of that kind.
    [[nodiscard]] bool as_bool() const { return std::get<bool>(m_data); }
    [[nodiscard]] const std::string& number_text() const { return std::get<Number>(m_data).text; }
    [[nodiscard]] const std::string& as_string() const { return std::get<std::string>(m_data); }
    [[nodiscard]] std::string& as_string() { return std::get<std::string>(m_data); }
    [[nodiscard]] const Array& as_array() const { return std::get<Array>(m_data); }
    [[nodiscard]] Array& as_array() { return std::get<Array>(m_data); }
    [[nodiscard]] const Object& as_object() const { return std::get<Object>(m_data); }
    [[nodiscard]] Object& as_object() { return std::get<Object>(m_data); }

    // Lenient reads: nothing when the value is not of the asked form.
    [[nodiscard]] bool is_true() const { return is_bool() && as_bool(); }
    [[nodiscard]] std::optional<std::int64_t> as_integer() const; // integer text only
    [[nodiscard]] std::optional<double> as_double() const;        // any number

    // A member of an object; nothing when this is not an object or lacks it.
    [[nodiscard]] const Value* find(std::string_view name) const;
    [[nodiscard]] Value* find(std::string_view name);
    // The value at a JSON pointer ("/timelines/timelines", "" is this value).
    [[nodiscard]] const Value* at_pointer(std::string_view pointer) const;
    [[nodiscard]] Value* at_pointer(std::string_view pointer);

    // Structural equality: numbers by their text, objects member by member;
    // containers that are still shared are equal at once.
    friend bool operator==(const Value& a, const Value& b);

    // True when both are arrays or objects that still share their items.
    [[nodiscard]] bool shares_items_with(const Value& other) const;

    // The value `target` points at, found inside this one through the const
    // accessors, reached again through the mutable ones: a change through
    // the pointer is then this value's own, never that of a copy sharing
    // its containers. Nothing when `target` is not inside this value. The
    // place is found by address, level by level: where copies inside this
    // value share a container, the first place holding it is taken, so
    // lookups that may meet such copies record their path instead.
    [[nodiscard]] Value* reach(const Value* target);

    // Gives this value containers of its own all the way down, each marked
    // as handed out, so that pointers found through the const accessors
    // from now on may be written through. Costs what a deep copy costs.
    void make_own();

    // Declares that no reference or iterator into this value is kept any
    // more, so that its copies share the containers it changed again. The
    // owner of a tree calls it after a change, before the tree is copied.
    void make_shareable() noexcept;

private:
    friend class detail::Scanner; // builds values in place

    std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> m_data;
};

inline std::size_t Object::size() const {
    return m_members.size();
}
inline bool Object::empty() const {
    return m_members.empty();
}
inline Object::iterator Object::begin() {
    return m_members.begin();
}
inline Object::iterator Object::end() {
    return m_members.end();
}
inline Object::const_iterator Object::begin() const {
    return m_members.begin();
}
inline Object::const_iterator Object::end() const {
    return m_members.end();
}

// An object's members gathered in any order, for answers put together from
// several readers, and sorted once when done. A name set again replaces the
// value before, as Object::set does.
class MemberList {
public:
    MemberList() = default;
    explicit MemberList(Object first, std::size_t room = 0);

    void reserve(std::size_t count) { m_members.reserve(count); }
    void set(std::string_view name, Value value);
    void erase(std::string_view name);
    // Every member of `other` after ours, as if each were set in turn.
    void take(MemberList&& other);

    [[nodiscard]] Object done() &&;

private:
    std::vector<Object::Member> m_members;
};

// ---------------------------------------------------------------------------
// Writing: compact JSON (no whitespace, members in name order, strings with
// only the required escapes, "/" and non-ASCII text as they are).

[[nodiscard]] std::string write_compact(const Value& value);
void append_compact(std::string& out, const Value& value);

// A text as a JSON string, quotes included.
[[nodiscard]] std::string quote(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

// ---------------------------------------------------------------------------
// Reading whole texts

// The text as one value; whitespace around it is allowed, anything else after
// it fails with "trailing characters".
[[nodiscard]] Result<Value> parse(std::string_view text);

// A full syntax check of one value (with the trailing-characters rule)
// without building it.
[[nodiscard]] Result<void> validate(std::string_view text);

// The text of a JSON string value (quotes included, whitespace around it
// allowed), decoded.
[[nodiscard]] Result<std::string> decode_string(std::string_view text);

// ---------------------------------------------------------------------------
// Raw reading: the spans of an object's members or an array's elements, read
// from the span of that container inside a larger text. Spans are offsets into
// the larger text.

struct RawMember {
    std::string name;
    Span value;
};

struct RawObject {
    // Sorted by name; a repeated name keeps its last occurrence.
    std::vector<RawMember> members;
    // The text named a member more than once.
    bool repeated_names = false;

    [[nodiscard]] const Span* find(std::string_view name) const;
};

// Fails with the reader's error when the span is not one object (or array).
[[nodiscard]] Result<RawObject> read_raw_object(std::string_view text, Span span);
[[nodiscard]] Result<std::vector<Span>> read_raw_array(std::string_view text, Span span);

// The same for a span of text that a reader has already checked whole (the
// document of an edit, a view's raw member): the member values and elements
// are passed without a second syntax check, so only their first bytes and
// the separators are read. On checked text the result is the checked
// reader's; where the span does not open with the container, or its
// separators are out of place, the checked reader answers (with its error).
[[nodiscard]] Result<RawObject> read_raw_object_of_checked_text(std::string_view text, Span span);
[[nodiscard]] Result<std::vector<Span>> read_raw_array_of_checked_text(std::string_view text,
                                                                       Span span);
// The whole text as one object (or array); whitespace around it allowed.
[[nodiscard]] Result<RawObject> read_raw_object(std::string_view text);
[[nodiscard]] Result<std::vector<Span>> read_raw_array(std::string_view text);

// ---------------------------------------------------------------------------
// Cursor: reads a text value by value, for typed views and streaming reads.
//
// A cursor works on a range of a text; positions, spans and the line and
// column of errors are those of the whole text. Every read first skips
// whitespace. Over a range that a reader has checked already
// (TextCheck::Done), skip_value passes values without checking them again;
// the typed reads check what they read either way.

enum class TextCheck : bool {
    Needed, // text from outside: every value is checked
    Done,   // the range was checked whole by an earlier read
};

class Cursor {
public:
    explicit Cursor(std::string_view text) : Cursor(text, Span{0, text.size()}) {}
    Cursor(std::string_view text, Span range, TextCheck check = TextCheck::Needed)
        : m_text(text), m_pos(range.start), m_end(range.end), m_check(check) {}

    [[nodiscard]] std::string_view text() const { return m_text; }
    [[nodiscard]] std::size_t position() const { return m_pos; }

    // The kind of the next value, judged by its first byte, without consuming
    // it. Fails at the end of input or on a byte no value starts with.
    [[nodiscard]] Result<Kind> peek();

    // Consumes a null when one comes next.
    [[nodiscard]] Result<bool> take_null();

    [[nodiscard]] Result<Value> read_value();
    // Checks the next value fully and gives its span without building it.
    [[nodiscard]] Result<Span> skip_value();

    // Typed reads; a value of another form fails with the reader's type error.
    [[nodiscard]] Result<bool> read_flag();
    [[nodiscard]] Result<std::int64_t> read_integer();       // integer text in i64
    [[nodiscard]] Result<std::int32_t> read_small_integer(); // integer text in i32
    [[nodiscard]] Result<std::string> read_string();
    [[nodiscard]] Result<std::string_view> read_number_text();

    // Objects: begin_object, then next_member until it gives nothing (the
    // closing brace was consumed). Each member's value must be read or skipped
    // before the next call. The name view stays valid until the next call.
    [[nodiscard]] Result<void> begin_object();
    [[nodiscard]] Result<std::optional<std::string_view>> next_member();
    // Arrays: begin_array, then next_element until false, reading each element.
    [[nodiscard]] Result<void> begin_array();
    [[nodiscard]] Result<bool> next_element();

    // Reads an object, calling on_member(name, cursor) for each member in text
    // order; on_member reads or skips the value and returns Result<void>.
    template <class F>
    [[nodiscard]] Result<void> read_object(F&& on_member);
    // Reads an array, calling on_element(cursor) for each element.
    template <class F>
    [[nodiscard]] Result<void> read_array(F&& on_element);

    // Only whitespace may remain; otherwise "trailing characters".
    [[nodiscard]] Result<void> finish();

    // An error whose message gets " at line L column C" of a position.
    [[nodiscard]] Error error_at(std::string message, std::size_t position) const;
    [[nodiscard]] Error error_here(std::string message) const { return error_at(message, m_pos); }

private:
    std::string_view m_text;
    std::size_t m_pos;
    std::size_t m_end;
    TextCheck m_check;
    std::string m_name_buffer; // decoded member names that had escapes
    // One bit per open container: set until its first member or element.
    std::bitset<max_depth + 1> m_first;
    std::size_t m_open = 0; // containers open
};

template <class F>
Result<void> Cursor::read_object(F&& on_member) {
    KESMO_TRY(begin_object());
    for (;;) {
        auto name = KESMO_TRY(next_member());
        if (!name)
            return {};
        KESMO_TRY(on_member(*name, *this));
    }
}

template <class F>
Result<void> Cursor::read_array(F&& on_element) {
    KESMO_TRY(begin_array());
    for (;;) {
        if (!KESMO_TRY(next_element()))
            return {};
        KESMO_TRY(on_element(*this));
    }
}

// A typed view is a table of the members it reads: each member's name, its
// reader, and whether the member must be present. Members the table does not
// name are skipped; a named member seen twice fails with "duplicate field
// `k`", and a required member not seen with "missing field `k`" (the first in
// table order, at the end of the object).
//
//   constexpr ViewMember<Scene> scene_members[] = {
//       {"id", KESMO_VIEW_FIELD(Scene, id, c.read_integer()), Presence::Required},
//       {"events", read_scene_events},
//   };
//   KESMO_TRY(read_view<Scene>(cursor, scene_members, scene));
enum class Presence : bool { Optional, Required };

// A member reader that stores what `read` (an expression of the cursor `c`
// giving a Result) gives into `record.field`.
#define KESMO_VIEW_FIELD(Record, field, read)                                                      \
    [](::kesmo::json::Cursor& c, Record& record) -> ::kesmo::Result<void> {                        \
        record.field = KESMO_TRY(read);                                                            \
        return {};                                                                                 \
    }

template <class T>
struct ViewMember {
    std::string_view name;
    Result<void> (*read)(Cursor&, T&);
    Presence presence = Presence::Optional;
};

// The members of a view seen so far in one object, for the duplicate and
// missing checks. Kept inline, as every object a view reads makes one; no
// view names more than `capacity` members.
class ViewFields {
public:
    static constexpr std::size_t capacity = 24;

    ViewFields(std::initializer_list<std::string_view> names);
    template <class T>
    explicit ViewFields(std::span<const ViewMember<T>> members);

    // The index of a named member, or -1 for a member the view does not name;
    // a member seen twice fails with "duplicate field `k`".
    [[nodiscard]] Result<int> see(const Cursor& cursor, std::string_view key);
    [[nodiscard]] bool seen(std::string_view name) const;
    // Fails with "missing field `k`" (at the cursor) for the first required
    // member not seen: those named here, or the table's required members.
    [[nodiscard]] Result<void> require(const Cursor& cursor,
                                       std::initializer_list<std::string_view> required) const;
    [[nodiscard]] Result<void> require(const Cursor& cursor) const;

private:
    std::array<std::string_view, capacity> m_names;
    std::size_t m_count = 0;
    std::bitset<capacity> m_seen;
    std::bitset<capacity> m_required;
};

template <class T>
ViewFields::ViewFields(std::span<const ViewMember<T>> members)
    : m_count(std::min(members.size(), capacity)) {
    assert(members.size() <= capacity);
    for (std::size_t i = 0; i < m_count; ++i) {
        m_names[i] = members[i].name;
        m_required[i] = members[i].presence == Presence::Required;
    }
}

// Reads one member of an object by the view's table: the member's reader, or
// a skip for a member the table does not name.
template <class T>
[[nodiscard]] Result<void> read_view_member(ViewFields& fields,
                                            std::span<const ViewMember<T>> members,
                                            std::string_view key, Cursor& cursor, T& target) {
    int index = KESMO_TRY(fields.see(cursor, key));
    if (index < 0) {
        KESMO_TRY(cursor.skip_value());
        return {};
    }
    return members[static_cast<std::size_t>(index)].read(cursor, target);
}

// Reads an object into `target` by the view's table, then checks that every
// required member was there.
template <class T>
[[nodiscard]] Result<void> read_view(Cursor& cursor, std::span<const ViewMember<T>> members,
                                     T& target) {
    ViewFields fields(members);
    KESMO_TRY(cursor.read_object([&](std::string_view key, Cursor& c) -> Result<void> {
        return read_view_member(fields, members, key, c, target);
    }));
    return fields.require(cursor);
}

} // namespace kesmo::json

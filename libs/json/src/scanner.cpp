/*
 * Reads JSON with a cursor, `m_p`, that moves through the text up to `m_end`; a method that fails
 * records a message and position and returns false, which callers pass straight up. Three ways
 * through a value share that cursor. parse_value checks and builds, collecting unfinished children
 * on stacks shared by all nesting levels and moving them into their container when it closes.
 * skip_value checks the same grammar but builds nothing. skim_value only finds where a value ends
 * and relies on the text having been checked before. Strings are crossed in blocks of 16 or 8
 * bytes where the platform allows it.
 */
#include "scanner.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <kesmo/json/json.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

#include "number_grammar.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kesmo::json::detail {

Error error_at(std::string_view text, std::string message, std::size_t position) {
    if (position > text.size())
        position = text.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < position; ++i)
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    message +=
        " at line " + std::to_string(line) + " column " + std::to_string(position - line_start + 1);
    return Error(std::move(message), ErrorKind::invalid_data);
}

namespace {

// Bytes that end a plain run inside a string: the quote, the backslash,
// control bytes and the lead bytes of multi-byte UTF-8.
struct PlainTable {
    bool plain[256]{};
    // Entries below 0x20 and from 0x80 up stay false, so those bytes stop a run as well.
    constexpr PlainTable() {
        for (int i = 0x20; i < 0x80; ++i)
            plain[i] = i != '"' && i != '\\';
    }
};

constexpr PlainTable string_bytes;

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be a negative index.
inline bool is_plain(char c) {
    return string_bytes.plain[static_cast<unsigned char>(c)];
}

// The first byte at or after `p` that is not plain.
inline const char* plain_run_end(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // A signed compare: control bytes and those of 0x80 and above are below.
    const __m128i space = _mm_set1_epi8(0x20);
    // A block is loaded only while 16 bytes remain, so no load reads past `end`.
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmplt_epi8(bytes, space));
        // Bit n of the mask stands for byte n, so the lowest set bit is the first byte that stops
        // the run.
        if (int mask = _mm_movemask_epi8(stop))
            return p + std::countr_zero(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    // Takes the 8 to 15 bytes the loop above can leave, or the whole run without SSE2. It needs
    // little-endian order, where the first byte in memory is the lowest in the word; there a flag
    // at bit 31 means byte 3.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // The xor makes a byte equal to the quote zero, and the zero-byte test in `stop` finds
            // it; the backslash is handled the same way.
            std::uint64_t quote = word ^ (ones * '"');
            std::uint64_t backslash = word ^ (ones * '\\');
            // The lowest flagged byte of each term is exact, which is all the
            // position needs.
            std::uint64_t stop = (word & highs) | ((word - ones * 0x20) & ~word & highs) |
                                 ((quote - ones) & ~quote & highs) |
                                 ((backslash - ones) & ~backslash & highs);
            if (stop != 0)
                return p + (std::countr_zero(stop) >> 3);
            p += 8;
        }
    }
    // The last few bytes, and every byte where neither block loop is compiled in.
    while (p != end && is_plain(*p))
        ++p;
    return p;
}

// The four hexadecimal digits at `p` (which has at least four bytes), or -1.
int hex4(const char* p) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = text::hex_digit_value(p[i]);
        if (digit < 0)
            return -1;
        // `00e9` goes 0, 0, 14, 14 * 16 + 9 = 233, so four digits give at most 0xFFFF and never
        // collide with -1.
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

// Always returns false, so that a caller can record the error and leave in one return statement. A
// later failure replaces an earlier one.
bool Scanner::fail_at(std::string message, std::size_t position) {
    m_message = std::move(message);
    m_error_position = position;
    return false;
}

bool Scanner::fail_no_value() {
    if (m_p == m_end)
        return fail("unexpected end of input");
    return fail("expected value");
}

bool Scanner::enter() {
    // `m_depth` may reach max_depth but not pass it. As every nested parse or skip of a container
    // comes through here first, this also bounds the recursion. A failed call leaves the count
    // raised, because the scan ends with the error.
    if (++m_depth > max_depth)
        return fail("recursion limit exceeded");
    return true;
}

template <bool Decode>
bool Scanner::scan_string(std::string* out, bool* had_escape) {
    // `m_p` must be on the opening quote, and ends just past the closing one. Both forms check the
    // string equally; only the decoding one writes, and it needs a non-null `out`, which it
    // appends to and does not clear.
    const char* open = m_p;
    ++m_p;
    // Start of the bytes not yet copied. Plain bytes and whole UTF-8 sequences pile up behind it
    // and are appended in one piece at the next escape or at the closing quote.
    const char* run = m_p;
    for (;;) {
        m_p = plain_run_end(m_p, m_end);
        // Reported at the opening quote, since the end of the text says little about which string
        // was left open.
        if (m_p == m_end)
            return fail_at("unterminated string", static_cast<std::size_t>(open - m_base));
        char c = *m_p;
        if (c == '"') {
            if constexpr (Decode)
                out->append(run, m_p);
            ++m_p;
            return true;
        }
        if (c == '\\') {
            if constexpr (Decode)
                out->append(run, m_p);
            if (had_escape)
                *had_escape = true;
            // Kept so that a bad escape is reported at its backslash and not somewhere inside it.
            const char* escape = m_p;
            if (m_end - m_p < 2)
                return fail_at("unterminated string", static_cast<std::size_t>(open - m_base));
            char kind = m_p[1];
            m_p += 2;
            char simple = 0;
            switch (kind) {
            case '"':
            case '\\':
            case '/':
                simple = kind;
                break;
            case 'b':
                simple = '\b';
                break;
            case 'f':
                simple = '\f';
                break;
            case 'n':
                simple = '\n';
                break;
            case 'r':
                simple = '\r';
                break;
            case 't':
                simple = '\t';
                break;
            case 'u':
                break;
            default:
                m_p = escape;
                return fail("invalid escape");
            }
            if (kind != 'u') {
                if constexpr (Decode)
                    out->push_back(simple);
                run = m_p;
                continue;
            }
            // hex4 reads four bytes without a bounds check, so the length is tested first; too few
            // bytes and a bad digit then fail alike.
            int unit = m_end - m_p >= 4 ? hex4(m_p) : -1;
            if (unit < 0) {
                m_p = escape;
                return fail("invalid \\u escape");
            }
            m_p += 4;
            auto code = static_cast<std::uint32_t>(unit);
            // The second half of a surrogate pair cannot come first, so this is refused before a
            // pair is looked for.
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                m_p = escape;
                return fail("lone surrogate in \\u escape");
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                int low = m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u' ? hex4(m_p + 2) : -1;
                if (low < 0xDC00 || low > 0xDFFF) {
                    m_p = escape;
                    return fail("lone surrogate in \\u escape");
                }
                m_p += 6;
                code =
                    0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
            }
            if constexpr (Decode)
                text::append_code_point(*out, code);
            run = m_p;
            continue;
        }
        // Quote and backslash are dealt with above, so what stopped the run is either a control
        // byte or one of 0x80 and above.
        if (static_cast<unsigned char>(c) < 0x20)
            return fail("control character in string");
        int length = text::utf8_sequence_length(
            std::string_view(m_p, static_cast<std::size_t>(m_end - m_p)));
        if (length < 0)
            return fail("stream did not contain valid UTF-8");
        // `run` is left alone, so the sequence is copied along with the plain bytes around it.
        m_p += length;
    }
}

bool Scanner::read_string(std::string& out) {
    return scan_string<true>(&out, nullptr);
}

bool Scanner::read_string_view(std::string_view& out, std::string& buffer) {
    // The first pass checks the string and notes escapes without writing anything. Only a string
    // that has escapes is read again to decode it, so the usual case copies nothing. The result
    // then points either into the text or into `buffer`, and in the second case it lasts only
    // until `buffer` changes.
    const char* start = m_p;
    bool had_escape = false;
    if (!scan_string<false>(nullptr, &had_escape))
        return false;
    if (!had_escape) {
        // `"abc"` takes 5 bytes with its quotes, so 5 - 2 leaves the 3 between them.
        out = std::string_view(start + 1, static_cast<std::size_t>(m_p - start - 2));
        return true;
    }
    const char* end = m_p;
    m_p = start;
    buffer.clear();
    bool ok = scan_string<true>(&buffer, nullptr);
    (void)ok; // the text was checked above
    m_p = end;
    out = buffer;
    return true;
}

bool Scanner::read_number(std::string_view& text) {
    const char* start = m_p;
    bool maybe_huge = false;
    const char* end = scan_number_text(m_p, m_end, maybe_huge);
    if (!end)
        return fail("invalid number");
    text = std::string_view(start, static_cast<std::size_t>(end - start));
    // The grammar scan only estimates size, and the conversion runs just for large estimates.
    // `1e400` is flagged and converts to infinity, so it is refused; `1e305` is flagged too but is
    // finite and passes.
    if (maybe_huge && !std::isfinite(double_value(text)))
        return fail("number out of range");
    // The cursor moves only on success; after a failure it is still on the first byte of the
    // number.
    m_p = end;
    return true;
}

bool Scanner::read_literal(std::string_view literal) {
    // The length test comes first so that memcmp stays inside the text. The byte after the literal
    // is not examined: `truex` passes here and fails at the next separator or in finish().
    if (static_cast<std::size_t>(m_end - m_p) < literal.size() ||
        std::memcmp(m_p, literal.data(), literal.size()) != 0)
        return fail("expected value");
    m_p += literal.size();
    return true;
}

bool Scanner::finish() {
    skip_whitespace();
    if (m_p != m_end)
        return fail("trailing characters");
    return true;
}

// Describes the value at the cursor for an error message and puts the cursor back on its first
// byte. Arrays and objects are named by their bracket alone, without reading them. A scalar is
// read in full, so a malformed one returns false with its own error recorded.
bool Scanner::describe_value(std::string& what) {
    if (m_p == m_end)
        return fail_no_value();
    const char* start = m_p;
    switch (*m_p) {
    case '{':
        what = "map";
        return true;
    case '[':
        what = "sequence";
        return true;
    case '"': {
        std::string text;
        if (!read_string(text))
            return false;
        what = "string \"" + text + "\"";
        break;
    }
    case 't':
    case 'f':
        if (!read_literal(*m_p == 't' ? "true" : "false"))
            return false;
        // The cursor is past the literal by now, so the first letter is taken from `start`.
        what = std::string("boolean `") + (*start == 't' ? "true" : "false") + "`";
        break;
    case 'n':
        if (!read_literal("null"))
            return false;
        what = "null";
        break;
    default: {
        std::string_view number;
        if (*m_p != '-' && !is_digit(*m_p))
            return fail_no_value();
        if (!read_number(number))
            return false;
        what = (is_integer_text(number) ? "integer `" : "floating point `") + std::string(number) +
               "`";
        break;
    }
    }
    m_p = start;
    return true;
}

// Returns false on both paths. For `12` where a map is wanted the message is "invalid type:
// integer `12`, expected a map"; if the value itself is malformed, that error stands instead.
bool Scanner::fail_type(std::string_view expected) {
    std::string what;
    if (!describe_value(what))
        return false;
    return fail("invalid type: " + what + ", expected " + std::string(expected));
}

// ---------------------------------------------------------------------------
// Building values

bool Scanner::parse_value(Value& out) {
    skip_whitespace();
    if (m_p == m_end)
        return fail_no_value();
    // The stacks live for this one call, and `m_build` points at them only that long. place() has
    // to run before they go, because the text of `value` may be held in them.
    BuildStacks stacks;
    m_build = &stacks;
    Pending value;
    bool ok = parse_into([&value]() -> Pending& { return value; });
    if (ok)
        place(out, value);
    m_build = nullptr;
    return ok;
}

bool Scanner::read_kept_string(std::string_view& out) {
    // The decode buffer is reused by the next string with escapes, so a view into it would change
    // under its holder. Such a string is copied to `decoded`; a view into the source text can stay
    // as it is.
    if (!read_string_view(out, m_build->decode_buffer))
        return false;
    if (out.data() == m_build->decode_buffer.data())
        out = m_build->decoded.emplace_front(out);
    return true;
}

void Scanner::place(Value& out, Pending& value) {
    // Null leaves `out` untouched, so `out` must be a new value. Array and object contents are
    // moved out, so a pending value can be placed only once. Numbers keep their source text and
    // are not converted.
    switch (value.kind) {
    case Kind::null:
        return;
    case Kind::boolean:
        out.m_data.emplace<bool>(value.text.front() == 't');
        return;
    case Kind::number:
        out.m_data.emplace<Number>(Number{std::string(value.text)});
        return;
    case Kind::string:
        out.m_data.emplace<std::string>(value.text);
        return;
    case Kind::array:
    case Kind::object:
        out.m_data = std::move(value.built.m_data);
        return;
    }
}

// Needs a byte at the cursor; callers test for the end first. The kind is set before the text is
// read, which does no harm on failure because the whole parse is then given up.
bool Scanner::parse_scalar(Pending& out) {
    switch (*m_p) {
    case '"':
        out.kind = Kind::string;
        return read_kept_string(out.text);
    case 't':
        out.kind = Kind::boolean;
        out.text = "true";
        return read_literal("true");
    case 'f':
        out.kind = Kind::boolean;
        out.text = "false";
        return read_literal("false");
    case 'n':
        out.kind = Kind::null;
        return read_literal("null");
    default:
        // Bytes that cannot begin a number get the general message here, not "invalid number".
        if (*m_p != '-' && !is_digit(*m_p))
            return fail("expected value");
        out.kind = Kind::number;
        return read_number(out.text);
    }
}

// Reads the value at the current byte into a slot of one of the stacks. A
// nested container may grow the stacks, so it is built aside and stored after.
template <class Slot>
bool Scanner::parse_into(Slot slot) {
    if (*m_p == '[') {
        Array elements;
        if (!parse_array(elements))
            return false;
        Pending& value = slot();
        value.kind = Kind::array;
        value.built.m_data.template emplace<Array>(std::move(elements));
        return true;
    }
    if (*m_p == '{') {
        Object members;
        if (!parse_object(members))
            return false;
        Pending& value = slot();
        value.kind = Kind::object;
        value.built.m_data.template emplace<Object>(std::move(members));
        return true;
    }
    return parse_scalar(slot());
}

bool Scanner::parse_array(Array& out) {
    if (!enter())
        return false;
    ++m_p;
    // Everything above `mark` belongs to this array. In `[1,[2,3],4]` the outer mark is 0 and the
    // inner array gets slot 1, so the inner mark is 2. Its two elements use slots 2 and 3 and are
    // removed when it closes, and 4 then lands in slot 2, next to its siblings.
    std::size_t mark = m_build->elements.size();
    skip_whitespace();
    if (m_p != m_end && *m_p == ']') {
        ++m_p;
        leave();
        return true;
    }
    for (;;) {
        skip_whitespace();
        if (m_p == m_end)
            return fail_no_value();
        std::size_t slot = m_build->elements.size();
        m_build->elements.emplace_back();
        if (!parse_into([this, slot]() -> Pending& { return m_build->elements[slot]; }))
            return false;
        skip_whitespace();
        if (m_p == m_end)
            return fail("unexpected end of input");
        if (*m_p == ']') {
            ++m_p;
            break;
        }
        if (*m_p != ',')
            return fail("expected `,` or `]`");
        ++m_p;
        skip_whitespace();
        if (m_p != m_end && *m_p == ']')
            return fail("trailing comma");
    }
    auto first = m_build->elements.begin() + static_cast<std::ptrdiff_t>(mark);
    // The count is known only now, so the array is sized once.
    out.resize(static_cast<std::size_t>(m_build->elements.end() - first));
    for (Value& element : out)
        place(element, *first++);
    // Built from read values only: copies may share it.
    out.make_shareable();
    // Comes after the elements are placed, and gives the slots back to the enclosing array, which
    // expects its own elements to be on top.
    m_build->elements.resize(mark);
    leave();
    return true;
}

bool Scanner::parse_object(Object& out) {
    if (!enter())
        return false;
    ++m_p;
    std::size_t mark = m_build->members.size();
    skip_whitespace();
    if (m_p != m_end && *m_p == '}') {
        ++m_p;
        leave();
        return true;
    }
    for (bool closed = false; !closed;) {
        if (!at_member_name())
            return false;
        std::size_t slot = m_build->members.size();
        std::string_view name;
        if (!read_kept_string(name))
            return false;
        // Pushed before the value is read, so that an object nested in the value puts its members
        // above this one and removes only those.
        m_build->members.push_back(PendingMember{name, Pending()});
        if (!name_separator())
            return false;
        skip_whitespace();
        if (m_p == m_end)
            return fail_no_value();
        if (!parse_into([this, slot]() -> Pending& { return m_build->members[slot].value; }))
            return false;
        if (!member_end(closed))
            return false;
    }
    out.m_members = take_members(mark);
    leave();
    return true;
}

namespace {

// Byte order of member names, inline for the short names objects have.
inline bool name_less(std::string_view a, std::string_view b) {
    // Compares as unsigned bytes, so names with bytes from 0x80 up sort after ASCII ones. When one
    // name begins with the other, the shorter is first: `ab` before `abc`.
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

} // namespace

// Builds the final members of the object whose pending ones start at `mark`: in name order, each
// name once, the last value winning. The pending entries are used up and removed from the stack.
SharedVector<Object::Member> Scanner::take_members(std::size_t mark) {
    auto first = m_build->members.begin() + static_cast<std::ptrdiff_t>(mark);
    auto last = m_build->members.end();
    std::size_t count = static_cast<std::size_t>(last - first);
    auto name = [&](std::size_t i) { return first[static_cast<std::ptrdiff_t>(i)].name; };
    auto take = [&](SharedVector<Object::Member>& members, std::size_t i) {
        PendingMember& member = first[static_cast<std::ptrdiff_t>(i)];
        // Makes the name string and an empty value in place; the value is then filled where it
        // lies, so no finished member is moved.
        members.emplace_back(std::piecewise_construct, std::forward_as_tuple(member.name),
                             std::forward_as_tuple());
        place(members.back().second, member.value);
    };
    // Strictly ascending also rules out repeated names, so the quick path has no duplicates to
    // look for.
    bool ascending = true;
    for (std::size_t i = 1; i < count && ascending; ++i)
        ascending = name_less(name(i - 1), name(i));
    SharedVector<Object::Member> members;
    members.reserve(count);
    if (ascending) {
        for (std::size_t i = 0; i < count; ++i)
            take(members, i);
    } else {
        // Order indexes rather than members (cheap to move), stably so that the
        // last of a repeated name comes last in its run, and keep that one.
        m_build->order.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            m_build->order[i] = static_cast<std::uint32_t>(i);
        auto less = [&](std::uint32_t a, std::uint32_t b) { return name_less(name(a), name(b)); };
        if (count <= 32) {
            // Insertion sort: stable, and no buffer to allocate for the usual
            // small object.
            for (std::size_t i = 1; i < count; ++i) {
                std::uint32_t item = m_build->order[i];
                std::size_t j = i;
                // `less` is false for equal names, so an item never moves ahead of an earlier one
                // of the same name.
                for (; j > 0 && less(item, m_build->order[j - 1]); --j)
                    m_build->order[j] = m_build->order[j - 1];
                m_build->order[j] = item;
            }
        } else {
            std::stable_sort(m_build->order.begin(), m_build->order.end(), less);
        }
        // `{"b":1,"a":2,"b":3}` gives the order 1, 0, 2. Index 0 is passed over because the next
        // name is the same, which leaves a:2 and b:3.
        for (std::size_t k = 0; k < count; ++k) {
            if (k + 1 < count && name(m_build->order[k]) == name(m_build->order[k + 1]))
                continue;
            take(members, m_build->order[k]);
        }
    }
    // Only now, since `name` and `take` read these entries through `first`.
    m_build->members.erase(first, last);
    members.make_shareable();
    return members;
}

// ---------------------------------------------------------------------------
// Checking without building

bool Scanner::skip_value(std::size_t& start) {
    // Walks the same grammar as parse_into with the same limits, so a change to what is accepted
    // has to be made in both. `start` is set after the leading whitespace, and the cursor ends
    // right behind the value.
    skip_whitespace();
    start = position();
    if (m_p == m_end)
        return fail_no_value();
    switch (*m_p) {
    case '{': {
        if (!enter())
            return false;
        ++m_p;
        skip_whitespace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            leave();
            return true;
        }
        for (bool closed = false; !closed;) {
            // Names are checked but neither decoded nor compared, so a repeated name goes
            // unnoticed here.
            if (!at_member_name() || !scan_string<false>(nullptr, nullptr) || !name_separator())
                return false;
            std::size_t member_start = 0;
            if (!skip_value(member_start) || !member_end(closed))
                return false;
        }
        leave();
        return true;
    }
    case '[': {
        if (!enter())
            return false;
        ++m_p;
        skip_whitespace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            leave();
            return true;
        }
        for (;;) {
            // Positions of nested values are not wanted; only the outermost `start` reaches the
            // caller.
            std::size_t element_start = 0;
            if (!skip_value(element_start))
                return false;
            skip_whitespace();
            if (m_p == m_end)
                return fail("unexpected end of input");
            if (*m_p == ']') {
                ++m_p;
                leave();
                return true;
            }
            if (*m_p != ',')
                return fail("expected `,` or `]`");
            ++m_p;
            // Looks ahead for `]` so that a trailing comma gets its own message; at the end of the
            // text the next skip_value fails instead.
            skip_whitespace();
            if (m_p != m_end && *m_p == ']')
                return fail("trailing comma");
        }
    }
    case '"':
        return scan_string<false>(nullptr, nullptr);
    case 't':
        return read_literal("true");
    case 'f':
        return read_literal("false");
    case 'n':
        return read_literal("null");
    default: {
        if (*m_p != '-' && !is_digit(*m_p))
            return fail("expected value");
        std::string_view text;
        return read_number(text);
    }
    }
}

// ---------------------------------------------------------------------------
// Passing checked text

namespace {

// The first byte at or after `p` that may be a string quote or a bracket.
// ORing 0x26 turns each of "[", "]", "{" and "}" into 0x7F (besides "Y", "_",
// "y" and 0x7F, which the caller tells apart), so a word is tested for two
// byte values instead of five.
inline const char* structure_end(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    // `[` is 0x5B, and 0x5B | 0x26 is 0x7F; a comma, 0x2C, becomes 0x2E and is passed.
    const __m128i fold = _mm_set1_epi8(0x26);
    const __m128i bracket = _mm_set1_epi8(0x7F);
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                    _mm_cmpeq_epi8(_mm_or_si128(bytes, fold), bracket));
        if (int mask = _mm_movemask_epi8(hits))
            return p + std::countr_zero(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            std::uint64_t quote = word ^ (ones * '"');
            // Folds as above, then the xor leaves zero where the folded byte is 0x7F, so the
            // zero-byte test serves for brackets too.
            std::uint64_t bracket = (word | (ones * 0x26)) ^ (ones * 0x7F);
            std::uint64_t stop =
                ((quote - ones) & ~quote & highs) | ((bracket - ones) & ~bracket & highs);
            if (stop != 0)
                return p + (std::countr_zero(stop) >> 3);
            p += 8;
        }
    }
    while (p != end && *p != '"' && (*p | 0x26) != 0x7F)
        ++p;
    return p;
}

// Bytes that end a number or literal of checked text.
struct ScalarEndTable {
    bool ends[256]{};
    constexpr ScalarEndTable() {
        // Quotes and opening brackets are not listed, because in valid JSON they never follow a
        // scalar directly.
        for (unsigned char c : {' ', '\n', '\r', '\t', ',', ']', '}', ':'})
            ends[c] = true;
    }
};

constexpr ScalarEndTable scalar_ends;

inline bool ends_scalar(char c) {
    return scalar_ends.ends[static_cast<unsigned char>(c)];
}

} // namespace

void Scanner::skim_string() {
    ++m_p; // the opening quote
    for (;;) {
        // Only a quote or a reverse solidus matter here; the other bytes
        // that stop a plain run were checked when the text was read.
        m_p = plain_run_end(m_p, m_end);
        // A missing closing quote is not reported; the cursor just stays at the end, where the
        // caller's next check finds it.
        if (m_p == m_end)
            return;
        if (*m_p == '"') {
            ++m_p;
            return;
        }
        if (*m_p == '\\')
            m_p = m_end - m_p >= 2 ? m_p + 2 : m_end;
        else
            ++m_p;
    }
}

void Scanner::skim_container() {
    // The cursor is on the opening bracket, which the first round counts as depth 1. In
    // `[{"a":"]"}]` the depth goes 1, 2, 1, 0, as skim_string passes the bracket in quotes. One
    // counter does for both kinds because checked text has them paired. Nothing recurses, so
    // enter() is not needed.
    int depth = 0;
    for (;;) {
        m_p = structure_end(m_p, m_end);
        if (m_p == m_end)
            return;
        char c = *m_p;
        if (c == '"') {
            skim_string();
            continue;
        }
        // Also gets past the look-alikes `Y`, `_`, `y` and 0x7F, which match neither test below.
        ++m_p;
        if (c == '[' || c == '{')
            ++depth;
        else if ((c == ']' || c == '}') && --depth == 0)
            return;
    }
}

void Scanner::skim_value(std::size_t& start) {
    skip_whitespace();
    start = position();
    // With nothing left, `start` equals the cursor and the caller gets an empty span; no error is
    // recorded.
    if (m_p == m_end)
        return;
    switch (*m_p) {
    case '"':
        skim_string();
        return;
    case '[':
    case '{':
        skim_container();
        return;
    default:
        // Runs to the next delimiter without testing the bytes in between: `12,` stops at the
        // comma.
        while (m_p != m_end && !ends_scalar(*m_p))
            ++m_p;
        return;
    }
}

} // namespace kesmo::json::detail

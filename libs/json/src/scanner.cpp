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
    constexpr PlainTable() {
        for (int i = 0x20; i < 0x80; ++i)
            plain[i] = i != '"' && i != '\\';
    }
};

constexpr PlainTable string_bytes;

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
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmplt_epi8(bytes, space));
        if (int mask = _mm_movemask_epi8(stop))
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
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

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
    if (++m_depth > max_depth)
        return fail("recursion limit exceeded");
    return true;
}

template <bool Decode>
bool Scanner::scan_string(std::string* out, bool* had_escape) {
    const char* open = m_p;
    ++m_p;
    const char* run = m_p;
    for (;;) {
        m_p = plain_run_end(m_p, m_end);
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
            int unit = m_end - m_p >= 4 ? hex4(m_p) : -1;
            if (unit < 0) {
                m_p = escape;
                return fail("invalid \\u escape");
            }
            m_p += 4;
            auto code = static_cast<std::uint32_t>(unit);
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
        if (static_cast<unsigned char>(c) < 0x20)
            return fail("control character in string");
        int length = text::utf8_sequence_length(
            std::string_view(m_p, static_cast<std::size_t>(m_end - m_p)));
        if (length < 0)
            return fail("stream did not contain valid UTF-8");
        m_p += length;
    }
}

bool Scanner::read_string(std::string& out) {
    return scan_string<true>(&out, nullptr);
}

bool Scanner::read_string_view(std::string_view& out, std::string& buffer) {
    const char* start = m_p;
    bool had_escape = false;
    if (!scan_string<false>(nullptr, &had_escape))
        return false;
    if (!had_escape) {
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
    if (maybe_huge && !std::isfinite(double_value(text)))
        return fail("number out of range");
    m_p = end;
    return true;
}

bool Scanner::read_literal(std::string_view literal) {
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
    Tape tape;
    // About one node for every eight bytes of an indented document; growing
    // past that copies the nodes once or twice.
    tape.nodes.reserve(static_cast<std::size_t>(m_end - m_p) / 8 + 4);
    if (!tape_value(tape))
        return false;
    build(tape, 0, out);
    return true;
}

void Scanner::tape_text_node(Tape& tape, TapeNode::Tag tag, const char* text,
                             std::size_t size) const {
    std::uint64_t at = 0;
    if (size <= TapeNode::inline_size)
        std::memcpy(&at, text, size);
    else
        at = static_cast<std::uint64_t>(text - m_base);
    tape.nodes.push_back({tag | (std::uint64_t{size} << 8), at});
}

// Reading into the tape. Each starts at the value's first byte; the checks
// and their order are those of every other reader of values.

bool Scanner::tape_value(Tape& tape) {
    switch (*m_p) {
    case '{':
        return tape_object(tape);
    case '[':
        return tape_array(tape);
    case '"':
        return tape_string(tape);
    case 't':
        tape.nodes.push_back({TapeNode::True, 0});
        return read_literal("true");
    case 'f':
        tape.nodes.push_back({TapeNode::False, 0});
        return read_literal("false");
    case 'n':
        tape.nodes.push_back({TapeNode::Null, 0});
        return read_literal("null");
    default: {
        if (*m_p != '-' && !is_digit(*m_p))
            return fail("expected value");
        std::string_view text;
        if (!read_number(text))
            return false;
        tape_text_node(tape, TapeNode::Number, text.data(), text.size());
        return true;
    }
    }
}

bool Scanner::tape_string(Tape& tape) {
    const char* start = m_p;
    bool had_escape = false;
    if (!scan_string<false>(nullptr, &had_escape))
        return false;
    if (!had_escape) {
        tape_text_node(tape, TapeNode::String, start + 1,
                       static_cast<std::size_t>(m_p - start - 2));
        return true;
    }
    const char* end = m_p;
    m_p = start;
    std::size_t offset = tape.decoded.size();
    bool ok = scan_string<true>(&tape.decoded, nullptr);
    (void)ok; // the text was checked above
    m_p = end;
    std::size_t size = tape.decoded.size() - offset;
    if (size <= TapeNode::inline_size) {
        tape_text_node(tape, TapeNode::String, tape.decoded.data() + offset, size);
        tape.decoded.resize(offset);
    } else {
        tape.nodes.push_back(
            {TapeNode::Decoded | (std::uint64_t{size} << 8), std::uint64_t{offset}});
    }
    return true;
}

bool Scanner::tape_array(Tape& tape) {
    if (!enter())
        return false;
    ++m_p;
    std::size_t self = tape.nodes.size();
    tape.nodes.push_back({TapeNode::Array, 0});
    std::uint64_t count = 0;
    skip_whitespace();
    if (m_p != m_end && *m_p == ']') {
        ++m_p;
    } else {
        for (;;) {
            skip_whitespace();
            if (m_p == m_end)
                return fail_no_value();
            if (!tape_value(tape))
                return false;
            ++count;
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
    }
    tape.nodes[self] = {TapeNode::Array | (count << 8), tape.nodes.size()};
    leave();
    return true;
}

namespace {

// Byte order of member names, inline for the short names objects have.
inline bool name_less(std::string_view a, std::string_view b) {
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

} // namespace

bool Scanner::tape_object(Tape& tape) {
    if (!enter())
        return false;
    ++m_p;
    std::size_t self = tape.nodes.size();
    tape.nodes.push_back({TapeNode::Object, 0});
    tape.nodes.push_back({0, TapeNode::in_text_order});
    std::uint64_t count = 0;
    bool ascending = true;
    std::size_t last_name = 0;
    skip_whitespace();
    if (m_p != m_end && *m_p == '}') {
        ++m_p;
    } else {
        for (bool closed = false; !closed;) {
            if (!at_member_name())
                return false;
            std::size_t name = tape.nodes.size();
            if (!tape_string(tape) || !name_separator())
                return false;
            if (count > 0 && ascending)
                ascending = name_less(tape_text(tape, tape.nodes[last_name]),
                                      tape_text(tape, tape.nodes[name]));
            last_name = name;
            skip_whitespace();
            if (m_p == m_end)
                return fail_no_value();
            if (!tape_value(tape))
                return false;
            ++count;
            if (!member_end(closed))
                return false;
        }
    }
    tape.nodes[self] = {TapeNode::Object | (count << 8), tape.nodes.size()};
    tape.nodes[self + 1].tag_size = count << 8;
    if (!ascending)
        order_members(tape, self);
    leave();
    return true;
}

// Puts the name nodes of an object whose names do not ascend in name order,
// stably so that the last of a repeated name comes last in its run, and keeps
// that one.
void Scanner::order_members(Tape& tape, std::size_t object) {
    const auto count = static_cast<std::size_t>(tape.nodes[object].size());
    const std::size_t mark = tape.order.size();
    std::uint64_t at = object + 2;
    for (std::size_t k = 0; k < count; ++k) {
        tape.order.push_back(at);
        at = tape.after(at + 1);
    }
    std::uint64_t* first = tape.order.data() + mark;
    auto name = [&](std::uint64_t node) { return tape_text(tape, tape.nodes[node]); };
    auto less = [&](std::uint64_t a, std::uint64_t b) { return name_less(name(a), name(b)); };
    if (count <= 32) {
        // Insertion sort: stable, and no buffer to allocate for the usual
        // small object.
        for (std::size_t i = 1; i < count; ++i) {
            std::uint64_t item = first[i];
            std::size_t j = i;
            for (; j > 0 && less(item, first[j - 1]); --j)
                first[j] = first[j - 1];
            first[j] = item;
        }
    } else {
        std::stable_sort(first, first + count, less);
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (k + 1 == count || name(first[k]) != name(first[k + 1]))
            first[kept++] = first[k];
    tape.order.resize(mark + kept);
    tape.nodes[object + 1] = {std::uint64_t{kept} << 8, std::uint64_t{mark}};
}

// Building from the tape.

std::string_view Scanner::tape_text(const Tape& tape, const TapeNode& node) const {
    const auto size = static_cast<std::size_t>(node.size());
    if (size <= TapeNode::inline_size)
        return {reinterpret_cast<const char*>(&node.at), size};
    const char* base = node.tag() == TapeNode::Decoded ? tape.decoded.data() : m_base;
    return {base + node.at, size};
}

namespace {

// A string of the text's bytes. Most are names and numbers of a few bytes,
// copied here without a call.
inline void assign_text(std::string& out, std::string_view text) {
    const std::size_t n = text.size();
    if (n > 16) {
        out.assign(text);
        return;
    }
    out.resize_and_overwrite(n, [&](char* p, std::size_t) {
        const char* from = text.data();
        // Two copies that overlap cover every length of a range.
        if (n >= 8) {
            std::memcpy(p, from, 8);
            std::memcpy(p + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(p, from, 4);
            std::memcpy(p + n - 4, from + n - 4, 4);
        } else if (n > 0) {
            p[0] = from[0];
            p[n / 2] = from[n / 2];
            p[n - 1] = from[n - 1];
        }
        return n;
    });
}

} // namespace

// Builds the value at a node into `out` (a null), giving the index after it.
std::uint64_t Scanner::build(const Tape& tape, std::uint64_t index, Value& out) const {
    const TapeNode node = tape.nodes[index];
    switch (node.tag()) {
    case TapeNode::Null:
        return index + 1;
    case TapeNode::True:
    case TapeNode::False:
        out.m_data.emplace<bool>(node.tag() == TapeNode::True);
        return index + 1;
    case TapeNode::Number:
        assign_text(out.m_data.emplace<Number>().text, tape_text(tape, node));
        return index + 1;
    case TapeNode::String:
    case TapeNode::Decoded:
        assign_text(out.m_data.emplace<std::string>(), tape_text(tape, node));
        return index + 1;
    case TapeNode::Array: {
        Array& elements = out.m_data.emplace<Array>();
        elements.reserve(static_cast<std::size_t>(node.size()));
        std::uint64_t next = index + 1;
        for (std::uint64_t k = 0; k < node.size(); ++k)
            next = build(tape, next, elements.emplace_back());
        return next;
    }
    case TapeNode::Object:
        build_object(tape, index, out.m_data.emplace<json::Object>());
        return node.at;
    }
    return index + 1;
}

void Scanner::build_object(const Tape& tape, std::uint64_t index, json::Object& out) const {
    const TapeNode& order = tape.nodes[index + 1];
    const auto kept = static_cast<std::size_t>(order.size());
    auto& members = out.m_members;
    members.reserve(kept);
    auto add = [&](std::uint64_t name) {
        auto& member = members.emplace_back();
        assign_text(member.first, tape_text(tape, tape.nodes[name]));
        return build(tape, name + 1, member.second);
    };
    if (order.at == TapeNode::in_text_order) {
        std::uint64_t at = index + 2;
        for (std::size_t k = 0; k < kept; ++k)
            at = add(at);
        return;
    }
    for (std::size_t k = 0; k < kept; ++k)
        add(tape.order[order.at + k]);
}

// ---------------------------------------------------------------------------
// Checking without building

bool Scanner::skip_value(std::size_t& start) {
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
        while (m_p != m_end && !ends_scalar(*m_p))
            ++m_p;
        return;
    }
}

} // namespace kesmo::json::detail

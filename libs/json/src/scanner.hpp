#pragma once

// The byte-level JSON reader behind parse, validate, the raw readers and the
// Cursor. It works on a range of a larger text with positions into the whole
// text, and keeps its first error (message and position) instead of returning
// an Error at every step: the fast paths stay small, and the message with line
// and column is built once at the boundary.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <string>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kesmo::json::detail {

// " at line L column C" appended to a message, for a position of a text.
[[nodiscard]] Error error_at(std::string_view text, std::string message, std::size_t position);

inline bool is_whitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

class Scanner {
public:
    Scanner(std::string_view text, std::size_t start, std::size_t end, int depth = 0)
        : m_text(text), m_base(text.data()), m_p(text.data() + start), m_end(text.data() + end),
          m_depth(depth) {}

    [[nodiscard]] std::size_t position() const { return static_cast<std::size_t>(m_p - m_base); }
    [[nodiscard]] bool at_end() const { return m_p == m_end; }
    [[nodiscard]] char peek_byte() const { return *m_p; }
    void advance() { ++m_p; }

    void skip_whitespace() {
        const char* p = m_p;
        const char* end = m_end;
        // Most values follow a single blank or none: test those bytes first.
        if (p == end || !is_whitespace(*p))
            return;
        if (++p == end || !is_whitespace(*p)) {
            m_p = p;
            return;
        }
        // Indented text has long runs of blanks: pass them sixteen at a time.
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i newline = _mm_set1_epi8('\n');
        const __m128i tab = _mm_set1_epi8('\t');
        const __m128i carriage = _mm_set1_epi8('\r');
        while (end - p >= 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i blank = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, newline)),
                _mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, carriage)));
            auto other = static_cast<unsigned>(~_mm_movemask_epi8(blank)) & 0xFFFFu;
            if (other != 0) {
                m_p = p + std::countr_zero(other);
                return;
            }
            p += 16;
        }
#endif
        while (p != end && is_whitespace(*p))
            ++p;
        m_p = p;
    }

    // Each of these starts at the value (whitespace already skipped where the
    // comment does not say otherwise) and returns false with the error kept.

    // Skips whitespace, then reads one value.
    [[nodiscard]] bool parse_value(Value& out);
    // Skips whitespace, then checks one value fully; `start` is where it begins.
    [[nodiscard]] bool skip_value(std::size_t& start);
    // Skips whitespace, then passes one value of text that a reader has
    // checked already, without checking it again: on such text it ends where
    // skip_value does. On other text it ends wherever the bytes lead, never
    // past the range.
    void skim_value(std::size_t& start);
    // A string at its opening quote, decoded into `out`.
    [[nodiscard]] bool read_string(std::string& out);
    // A string at its opening quote: a view of the text when it has no
    // escapes, else decoded into `buffer` and viewed there.
    [[nodiscard]] bool read_string_view(std::string_view& out, std::string& buffer);
    // A number at its first byte; `text` views it.
    [[nodiscard]] bool read_number(std::string_view& text);
    // "true", "false" or "null" at its first byte.
    [[nodiscard]] bool read_literal(std::string_view literal);

    // The member grammar of objects, for every reader of them.
    // At a member name's opening quote, or fails with "unexpected end of
    // input" or "expected a member name".
    [[nodiscard]] bool at_member_name() {
        if (m_p == m_end)
            return fail("unexpected end of input");
        if (*m_p != '"')
            return fail("expected a member name");
        return true;
    }
    // After a member name: whitespace and the `:`, or fails with
    // "unexpected end of input" or "expected `:`".
    [[nodiscard]] bool name_separator() {
        skip_whitespace();
        if (m_p == m_end)
            return fail("unexpected end of input");
        if (*m_p != ':')
            return fail("expected `:`");
        ++m_p;
        return true;
    }
    // After a member's value: whitespace, then the `}` that closes the object
    // (`closed` set) or the `,` and the whitespace before the next member.
    // Fails with "unexpected end of input", "expected `,` or `}`" or
    // "trailing comma".
    [[nodiscard]] bool member_end(bool& closed) {
        skip_whitespace();
        if (m_p == m_end)
            return fail("unexpected end of input");
        closed = *m_p == '}';
        if (closed) {
            ++m_p;
            return true;
        }
        if (*m_p != ',')
            return fail("expected `,` or `}`");
        ++m_p;
        skip_whitespace();
        if (m_p != m_end && *m_p == '}')
            return fail("trailing comma");
        return true;
    }

    // Skips whitespace; fails with "trailing characters" unless at the end.
    [[nodiscard]] bool finish();

    // Raises the depth for a container about to open at the current byte.
    [[nodiscard]] bool enter();
    void leave() {
        --m_depth;
    }

    // What the value at the current byte is, for type errors ("string \"abc\"",
    // "integer `3`", "map"); false when the value itself is malformed.
    [[nodiscard]] bool describe_value(std::string& what);
    // Fails with "invalid type: <what>, expected <expected>" for the value at
    // the current byte (or with its syntax error).
    bool fail_type(std::string_view expected);
    // Fails with "unexpected end of input" or "expected value" at the
    // current byte.
    bool fail_no_value();

    bool fail(std::string message) {
        return fail_at(std::move(message), position());
    }
    bool fail_at(std::string message, std::size_t position);

    [[nodiscard]] Error error() const {
        return error_at(m_text, m_message, m_error_position);
    }
    template <class T = void>
    [[nodiscard]] Result<T> failure() const {
        return std::unexpected<Error>(error());
    }

private:
    // A value read but not yet in its container: a scalar is kept as its
    // text and made a value once, in its place; a container is built.
    struct Pending {
        Kind kind = Kind::null;
        std::string_view text; // of the text, or of `decoded`
        Value built;           // an array or object
    };
    struct PendingMember {
        std::string_view name; // of the text, or of `decoded`
        Pending value;
    };
    // Elements and members of the containers being built, shared by all
    // levels so each container is allocated once at its final size. Only
    // parse_value needs them, so the many short scans of a cursor do not
    // make them.
    struct BuildStacks {
        std::vector<Pending> elements;
        std::vector<PendingMember> members;
        std::vector<std::uint32_t> order;       // member order while sorting one object
        std::string decode_buffer;              // strings with escapes, decoded
        std::forward_list<std::string> decoded; // kept until the value takes its place
    };

    template <bool Decode>
    bool scan_string(std::string* out, bool* had_escape);
    void skim_string();
    void skim_container();
    bool parse_scalar(Pending& out);
    template <class Slot>
    bool parse_into(Slot slot);
    bool parse_array(Array& out);
    bool parse_object(Object& out);
    SharedVector<Object::Member> take_members(std::size_t mark);

    // A string at its opening quote, viewed where it stays until the parse
    // ends.
    bool read_kept_string(std::string_view& out);
    static void place(Value& out, Pending& value);

    std::string_view m_text;
    const char* m_base;
    const char* m_p;
    const char* m_end;
    int m_depth;
    std::string m_message;
    std::size_t m_error_position = 0;
    BuildStacks* m_build = nullptr; // while parse_value runs
};

} // namespace kesmo::json::detail

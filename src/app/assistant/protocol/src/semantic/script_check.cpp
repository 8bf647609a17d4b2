/*
 * Checks a script's name, parameters and body before they are accepted, the body by a light scan
 * for unclosed or unmatched constructs rather than a full parse. check_script runs the three
 * checks in order and stops at the first failure; find_script_body_problem turns the body into
 * UTF-16 units and walks them once with a BodyScanner. The scanner keeps a stack of what is open
 * and remembers the last significant unit, which decides how a "/" is read. Where that stays
 * unclear it gives up and reports no problem, so a passing body is not proven to be valid
 * JavaScript.
 */
#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include <kesmo/mcp/protocol/script_check.hpp>
#include <kesmo/project/behaviours/script_functions.hpp>
#include <kesmo/text/unicode.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::mcp {

namespace {

using namespace std::string_view_literals;

// Words after which a "/" starts a regular expression.
constexpr std::array regex_keywords = {
    u"return"sv, u"typeof"sv, u"instanceof"sv, u"in"sv, u"of"sv,   u"new"sv,   u"delete"sv,
    u"void"sv,   u"throw"sv,  u"case"sv,       u"do"sv, u"else"sv, u"yield"sv, u"await"sv,
};
// The length of "instanceof"; it must grow if a longer word joins the list.
constexpr std::size_t longest_keyword = 10;

template <class List, class Word>
bool listed(const List& list, Word word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// The editor's own naming rules, so that a name one accepts the other does.
bool is_valid_script_name(std::string_view text) {
    return project::is_script_identifier(text) && !project::is_reserved_script_word(text);
}

// The body as UTF-16 code units; both units of a character outside the
// Basic Multilingual Plane read as U+FFFD, an ordinary character.
std::u16string utf16_units(std::string_view body) {
    std::u16string units;
    // Enough for valid text: one to three bytes give one unit, and four bytes give two.
    units.reserve(body.size());
    while (!body.empty()) {
        const int length = text::utf8_sequence_length(body);
        const auto byte = [&](int k) {
            return static_cast<unsigned char>(body[static_cast<std::size_t>(k)]);
        };
        // A length that is not positive marks malformed bytes; its negated value is how many to
        // skip, and they become one U+FFFD.
        if (length <= 0) {
            units += u'\uFFFD';
            body.remove_prefix(static_cast<std::size_t>(-length));
            continue;
        }
        switch (length) {
        case 1:
            units += static_cast<char16_t>(byte(0));
            break;
        case 2:
            // For C3 A9 this is (0x03 << 6) | 0x29 = 0xE9.
            units += static_cast<char16_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
            break;
        case 3:
            // For E2 82 AC this is 0x2000 | 0x80 | 0x2C = 0x20AC.
            units += static_cast<char16_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) |
                                           (byte(2) & 0x3F));
            break;
        default:
            units += u"\uFFFD\uFFFD";
            break;
        }
        body.remove_prefix(static_cast<std::size_t>(length));
    }
    return units;
}

bool is_identifier_unit(char16_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '$';
    return text::is_alphanumeric(c);
}

// What can be open on the stack. The values are the characters themselves, so that scan can cast
// an opener to its entry and print an entry in a message; "$" marks the "${" of a template, kept
// apart from a plain brace.
enum class Open : char {
    paren = '(',
    bracket = '[',
    brace = '{',
    template_literal = '`',
    placeholder = '$'
};

std::string unit_text(char16_t c) {
    std::string out;
    text::append_code_point(out, c);
    return out;
}

// Scans one body once: scan does not reset the members, so each body needs a new scanner.
class BodyScanner {
public:
    explicit BodyScanner(std::string_view body) : m_units(utf16_units(body)) {}

    // The problem found, or nothing (also where the scanner gives up).
    std::optional<std::string> scan();

private:
    // Reads 0 past the end, which lets scan look one unit ahead without a bounds check.
    [[nodiscard]] char16_t at(std::size_t i) const { return i < m_units.size() ? m_units[i] : 0; }
    [[nodiscard]] bool has(std::size_t i) const { return i < m_units.size(); }

    // Records a unit that ends any word, so the word is cleared too. White space and comments do
    // not come here: a "/" after them is judged by what stood before them.
    void set_previous(std::size_t i) {
        m_previous = m_units[i];
        m_previous_at = i;
        m_word.clear();
        m_long_word = false;
    }

    // Reads a string from the unit after its quote; false when it is not
    // closed on its line.
    bool skip_string(std::size_t& i);
    enum class Slash { division, regex, give_up };
    [[nodiscard]] Slash judge_slash(std::size_t i) const;
    // Reads a regular expression from the unit after its "/"; false when it
    // does not end on its line.
    bool skip_regex(std::size_t& i);

    std::u16string m_units;
    std::vector<Open> m_stack;
    // The last significant unit; empty until one is met, and a "/" met then can start a regular
    // expression.
    std::optional<char16_t> m_previous;
    // Index of that unit, needed to tell "++" from "+".
    std::size_t m_previous_at = 0;
    std::u16string m_word; // only kept while it could be a keyword
    // Set once a word outgrows longest_keyword. Without it "instanceofx", kept as "instanceof",
    // would pass for the keyword.
    bool m_long_word = false;
};

// On success i is left on the closing quote, not after it, so that the caller can record the quote
// as the previous unit. On failure i is unchanged.
bool BodyScanner::skip_string(std::size_t& i) {
    const char16_t quote = m_units[i];
    for (std::size_t j = i + 1; has(j); ++j) {
        const char16_t c = m_units[j];
        if (c == u'\\') {
            // Skips the escaped unit, whatever it is: an escaped quote does not close the string,
            // and an escaped line feed continues it on the next line.
            ++j;
            continue;
        }
        if (c == u'\n')
            return false;
        if (c == quote) {
            i = j;
            return true;
        }
    }
    return false;
}

// Decides from the previous unit alone. After a value "/" divides, as in "a / b"; after an
// operator or opener it starts a regular expression, as in "(/b/".
BodyScanner::Slash BodyScanner::judge_slash(std::size_t i) const {
    if (m_previous) {
        const char16_t p = *m_previous;
        if (is_identifier_unit(p) || p == u'"' || p == u'\'' || p == u'`' || p == u']') {
            // After a quote or "]" the word is empty, hence not listed, and the answer is
            // division. A listed word such as "return" falls through to the regular expression.
            if (m_long_word || !listed(regex_keywords, std::u16string_view(m_word)))
                return Slash::division;
        }
        // "if (a) /b/" and "(a) / b" look alike from here, and so do a block and an object before
        // "/".
        if (p == u')' || p == u'}')
            return Slash::give_up;
        // In "a++ / b" the "/" divides, in "a + ++/b/.c" it does not; telling them apart takes a
        // parser.
        if ((p == u'+' || p == u'-') && m_previous_at > 0 && m_units[m_previous_at - 1] == p)
            return Slash::give_up;
    }
    if (!has(i + 1))
        return Slash::give_up;
    return Slash::regex;
}

bool BodyScanner::skip_regex(std::size_t& i) {
    // Inside [ ] a "/" is an ordinary character: /[/]/ ends at its third slash, not its second.
    bool in_class = false;
    for (std::size_t j = i + 1; has(j); ++j) {
        const char16_t c = m_units[j];
        if (c == u'\n')
            return false;
        if (c == u'\\') {
            ++j;
            continue;
        }
        if (c == u'[')
            in_class = true;
        else if (c == u']')
            in_class = false;
        else if (c == u'/' && !in_class) {
            i = j;
            return true;
        }
    }
    return false;
}

std::optional<std::string> BodyScanner::scan() {
    std::size_t i = 0;
    while (has(i)) {
        const char16_t c = m_units[i];
        // 1. Template text.
        if (!m_stack.empty() && m_stack.back() == Open::template_literal) {
            if (c == u'\\') {
                // Template text comes before every other rule, because quotes, slashes and
                // brackets mean nothing in it. Skipping two units keeps an escaped backquote from
                // closing it.
                i += 2;
            } else if (c == u'`') {
                m_stack.pop_back();
                set_previous(i);
                ++i;
            } else if (c == u'$' && at(i + 1) == u'{') {
                // With the placeholder on top of the stack the code rules apply again, until its
                // "}" is popped and the template text goes on.
                m_stack.push_back(Open::placeholder);
                set_previous(i + 1);
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        // 2. White space.
        if (text::is_white_space(c)) {
            ++i;
            continue;
        }
        // 3. Strings.
        if (c == u'\'' || c == u'"') {
            if (!skip_string(i))
                return "an unterminated " + unit_text(c) + " string";
            set_previous(i);
            ++i;
            continue;
        }
        // 4. Template literals.
        if (c == u'`') {
            m_stack.push_back(Open::template_literal);
            set_previous(i);
            ++i;
            continue;
        }
        if (c == u'/') {
            // 5. Block comments.
            if (at(i + 1) == u'*') {
                const auto close = m_units.find(u"*/", i + 2);
                if (close == std::u16string::npos)
                    return "an unterminated /* comment";
                i = close + 2;
                continue;
            }
            // 6. Line comments.
            if (at(i + 1) == u'/') {
                // A comment on the last line leaves the loop, not the function, so that open
                // brackets are still reported below.
                const auto line_end = m_units.find(u'\n', i + 2);
                if (line_end == std::u16string::npos)
                    break;
                i = line_end + 1;
                continue;
            }
            // 7. A division or a regular expression.
            switch (judge_slash(i)) {
            case Slash::division:
                set_previous(i);
                ++i;
                continue;
            case Slash::give_up:
                return std::nullopt;
            case Slash::regex:
                if (!skip_regex(i))
                    return std::nullopt;
                set_previous(i);
                // A regular expression is a value, so it is recorded as "]" and a "/" after it
                // divides. Flags that follow are read as a word and give the same answer.
                m_previous = u']';
                ++i;
                continue;
            }
        }
        // 8. Openers.
        if (c == u'(' || c == u'[' || c == u'{') {
            m_stack.push_back(static_cast<Open>(c));
            set_previous(i);
            ++i;
            continue;
        }
        // 9. Closers.
        if (c == u')' || c == u']' || c == u'}') {
            const Open wanted = c == u')' ? Open::paren : c == u']' ? Open::bracket : Open::brace;
            // A closer must match the innermost opener: in "(]" the "]" is reported although a "("
            // is open. A "}" may close a brace or a placeholder.
            const bool matches =
                !m_stack.empty() &&
                (m_stack.back() == wanted || (c == u'}' && m_stack.back() == Open::placeholder));
            if (!matches)
                return "a " + unit_text(c) + " that closes nothing";
            m_stack.pop_back();
            set_previous(i);
            ++i;
            continue;
        }
        // 10. Every other unit.
        m_previous = c;
        m_previous_at = i;
        if (!is_identifier_unit(c)) {
            m_word.clear();
            m_long_word = false;
        } else if (m_word.size() < longest_keyword) {
            m_word += c;
        } else {
            m_long_word = true;
        }
        ++i;
    }
    // End.
    if (std::find(m_stack.begin(), m_stack.end(), Open::template_literal) != m_stack.end())
        return "an unterminated template literal";
    // The template was looked for first, at any depth. Otherwise the innermost opener is named:
    // "f({" gives "a { that is not closed".
    if (!m_stack.empty()) {
        const Open innermost = m_stack.back();
        return std::string("a ") +
               (innermost == Open::placeholder ? '{' : static_cast<char>(innermost)) +
               " that is not closed";
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> find_script_body_problem(std::string_view body) {
    BodyScanner scanner(body);
    return scanner.scan();
}

// Each member is checked only when it is present, so the same function serves a whole script and a
// set of changes to one.
Result<void> check_script(const json::Value& script) {
    // 1. Name.
    if (const json::Value* name = script.find("name")) {
        const std::string_view text = name->is_string() ? std::string_view(name->as_string()) : "";
        if (!project::is_usable_function_name(text))
            return fail("name " + std::string(text) +
                        " is not a JavaScript identifier, or is a reserved word or a name of the "
                        "exported page");
    }
    // 2. Parameters.
    if (const json::Value* params = script.find("params");
        params != nullptr && params->is_array()) {
        // Finds repeats: with a, b, a the third insert fails and "parameter a is repeated" is
        // returned.
        std::set<std::string_view> seen;
        for (const json::Value& param : params->as_array()) {
            const std::string_view text =
                param.is_string() ? std::string_view(param.as_string()) : "";
            if (!is_valid_script_name(text))
                return fail("parameter " + std::string(text) +
                            " is not a JavaScript identifier, or is a reserved word");
            if (!seen.insert(text).second)
                return fail("parameter " + std::string(text) + " is repeated");
        }
    }
    // 3. Body.
    if (const json::Value* body = script.find("body");
        body != nullptr && body->is_string() && !body->as_string().empty()) {
        if (auto problem = find_script_body_problem(body->as_string()))
            return fail("body has " + *problem + ", which would break the exported page");
    }
    return {};
}

} // namespace kesmo::mcp

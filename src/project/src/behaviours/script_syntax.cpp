/*
 * Decides whether a text is exactly one JavaScript function, by parsing it with tree-sitter and
 * then inspecting the tree. The parser recovers from errors and still returns a tree, so
 * first_bad_node walks it for damaged nodes and asks grammar_gap about constructs that the grammar
 * lets through but JavaScript refuses. Only a tree without such nodes gets the last test, that a
 * single function spans the text to its end. For texts with many tokens a log callback estimates
 * the depth of the parse stack and can cancel the parse through a flag in StackWatch, which both
 * share during the call.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <tree_sitter/api.h>

#include <kesmo/project/behaviours/script_syntax.hpp>
#include <kesmo/text/ascii.hpp>

// The grammar is a C library, so the declaration needs C linkage for the linker to find it.
extern "C" const TSLanguage* tree_sitter_javascript(void);

namespace kesmo::project {
namespace {

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
// Frees the cursor on each of the several returns of first_bad_node.
struct CursorGuard {
    TSTreeCursor cursor;
    ~CursorGuard() { ts_tree_cursor_delete(&cursor); }
};

// The grammar reads JSX as part of the language, but a browser can't run it, so these nodes count
// as errors.
bool is_jsx(TSNode node) {
    return std::string_view(ts_node_type(node)).starts_with("jsx_");
}

bool is_error(TSNode node) {
    return std::string_view(ts_node_type(node)) == "ERROR";
}

std::string_view type_of(TSNode node) {
    return ts_node_type(node);
}

// The result points into `text` and must not outlive it. A range that doesn't fit the text gives
// an empty view.
std::string_view text_of(std::string_view text, TSNode node) {
    std::uint32_t start = ts_node_start_byte(node);
    std::uint32_t end = ts_node_end_byte(node);
    return start <= end && end <= text.size() ? text.substr(start, end - start)
                                              : std::string_view();
}

bool one_of(std::string_view type, std::initializer_list<std::string_view> types) {
    for (std::string_view candidate : types)
        if (type == candidate)
            return true;
    return false;
}

// True for `a?.b` and `a?.[0]`. JavaScript doesn't allow these as the target of an assignment or
// of `++`, nor straight after `new`, and grammar_gap asks for those places.
bool has_optional_chain(TSNode node) {
    if (!one_of(type_of(node), {"member_expression", "subscript_expression"}))
        return false;
    for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i)
        if (type_of(ts_node_child(node, i)) == "optional_chain")
            return true;
    return false;
}

bool same_line(TSNode before, TSNode after) {
    return ts_node_end_point(before).row == ts_node_start_point(after).row;
}

// A numeric literal the grammar reads but JavaScript does not: separators
// not between two digits, BigInt or separators after a leading zero, a
// fraction after a legacy octal.
bool bad_number(std::string_view number) {
    // Hexadecimal digits count for every literal, so that `0xA_F` passes. `1__0` and `1_` fail,
    // because one side of an underscore is no digit.
    auto digit = [](char c) { return text::hex_digit_value(c) >= 0; };
    for (std::size_t i = 0; i < number.size(); ++i)
        if (number[i] == '_' &&
            (i == 0 || i + 1 >= number.size() || !digit(number[i - 1]) || !digit(number[i + 1])))
            return true;
    // `0_1` has digits on both sides and gets past the loop, yet a separator right after a leading
    // zero isn't allowed.
    if (number.size() >= 2 && number[0] == '0' && number[1] == '_')
        return true;
    // A zero followed by a digit is an old-style literal: `017` is octal, `089` is decimal because
    // of its 8 and 9. Neither may have separators or the BigInt suffix.
    if (number.size() >= 2 && number[0] == '0' && number[1] >= '0' && number[1] <= '9') {
        if (number.find_first_of("_n") != std::string_view::npos)
            return true;
        std::size_t integer_end = number.find_first_not_of("0123456789");
        std::string_view integer = number.substr(0, integer_end);
        // Only the digits before any point or exponent decide. `017.5` is refused, as an octal
        // can't have a fraction, while `089.5` is a valid decimal.
        bool octal = integer.find_first_of("89") == std::string_view::npos;
        if (octal && integer_end != std::string_view::npos)
            return true;
    }
    // In a prefixed literal an E can be a digit, so `0x1En` must not be taken for an exponent.
    // Without a prefix, `1.5n` and `1e3n` are refused, as a BigInt is a whole number.
    bool prefixed = number.size() >= 2 && number[0] == '0' &&
                    std::string_view("xXoObB").find(number[1]) != std::string_view::npos;
    if (!prefixed && number.ends_with('n') && number.find_first_of(".eE") != std::string_view::npos)
        return true;
    return false;
}

// Regular-expression flags: each of d, g, i, m, s, u, v, y once, not u with v.
bool bad_regex_flags(std::string_view flags) {
    std::string seen;
    for (char flag : flags) {
        if (std::string_view("dgimsuvy").find(flag) == std::string_view::npos ||
            seen.find(flag) != std::string::npos)
            return true;
        seen.push_back(flag);
    }
    return seen.find('u') != std::string::npos && seen.find('v') != std::string::npos;
}

bool bad_escape(std::string_view escape) {
    if (!escape.starts_with("\\u{") || !escape.ends_with('}'))
        return false;
    std::uint32_t value = 0;
    for (char c : escape.substr(3, escape.size() - 4)) {
        const int digit = text::hex_digit_value(c);
        if (digit < 0)
            return true;
        value = value * 16 + static_cast<std::uint32_t>(digit);
        if (value > 0x10FFFF)
            return true;
    }
    return false;
}

// What the grammar accepts and JavaScript refuses, checkable on the tree
// alone: a null node when the node is fine, else where it goes wrong.
TSNode grammar_gap(std::string_view text, TSNode node) {
    std::string_view type = type_of(node);
    if (type == "expression_statement") {
        // A statement may not start with `function`, `async function` or `class`.
        std::uint32_t start = ts_node_start_byte(node);
        // Goes down the chain of first children for as long as they begin at the statement's own
        // first byte. In `function(){}()` this reaches the function inside the call; in
        // `(function(){})()` it ends at the parenthesis, so that form passes.
        for (TSNode n = node; ts_node_child_count(n) > 0;) {
            n = ts_node_child(n, 0);
            if (ts_node_start_byte(n) != start)
                break;
            if (one_of(type_of(n), {"function_expression", "generator_function", "class"}))
                return node;
        }
        return TSNode{};
    }
    if (type == "try_statement") {
        if (ts_node_is_null(ts_node_child_by_field_name(node, "handler", 7)) &&
            ts_node_is_null(ts_node_child_by_field_name(node, "finalizer", 9)))
            return node;
        return TSNode{};
    }
    if (one_of(type, {"object", "object_pattern", "arguments", "formal_parameters"})) {
        // Catches a comma with nothing before it, as in `f(a,,b)` or `{,a}`, and returns the comma
        // so that the message points at it. A trailing comma passes. Arrays aren't in the list of
        // types because `[a,,b]` is valid.
        std::string_view previous;
        for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) {
            TSNode child = ts_node_child(node, i);
            std::string_view child_type = type_of(child);
            if (child_type == "," && one_of(previous, {",", "{", "("}))
                return child;
            previous = child_type;
        }
        return TSNode{};
    }
    if (type == "update_expression") {
        // Refuses `5++` and `f()++`, whose operand can't be assigned to, as well as `a?.b++`.
        TSNode argument = ts_node_child_by_field_name(node, "argument", 8);
        if (!ts_node_is_null(argument) &&
            (!one_of(type_of(argument), {"identifier", "member_expression", "subscript_expression",
                                         "parenthesized_expression"}) ||
             has_optional_chain(argument)))
            return node;
        return TSNode{};
    }
    if (one_of(type, {"assignment_expression", "augmented_assignment_expression"})) {
        TSNode left = ts_node_child_by_field_name(node, "left", 4);
        if (!ts_node_is_null(left) && has_optional_chain(left))
            return node;
        return TSNode{};
    }
    if (type == "new_expression") {
        TSNode constructor = ts_node_child_by_field_name(node, "constructor", 11);
        if (!ts_node_is_null(constructor) && has_optional_chain(constructor))
            return node;
        return TSNode{};
    }
    // An arrow function ends its expression: calling it, taking a member or
    // using it as an operand needs parentheses (on a new line the call or
    // operator starts a new statement instead).
    for (auto [outer, field] :
         {std::pair<std::string_view, std::string_view>{"call_expression", "function"},
          {"member_expression", "object"},
          {"subscript_expression", "object"},
          {"binary_expression", "left"},
          {"ternary_expression", "condition"}}) {
        if (type != outer)
            continue;
        TSNode inner = ts_node_child_by_field_name(node, field.data(),
                                                   static_cast<std::uint32_t>(field.size()));
        if (!ts_node_is_null(inner) && type_of(inner) == "arrow_function") {
            TSNode next = ts_node_next_sibling(inner);
            if (ts_node_is_null(next) || same_line(inner, next) || outer != "call_expression")
                return node;
        }
    }
    if (one_of(type, {"lexical_declaration", "class_declaration", "generator_function_declaration",
                      "function_declaration"})) {
        TSNode parent = ts_node_parent(node);
        std::string_view parent_type = type_of(parent);
        bool loop = one_of(parent_type, {"for_statement", "for_in_statement", "while_statement",
                                         "do_statement", "with_statement"});
        // Becomes true when the declaration is the whole body of the outer statement, as in `while
        // (x) let y`. The comparison with the named field is needed because a loop can also hold a
        // declaration in its head: `for (let i = 0; ...)` has the same parent and is valid.
        bool single = false;
        if (parent_type == "if_statement")
            single = ts_node_eq(node, ts_node_child_by_field_name(parent, "consequence", 11));
        else if (parent_type == "else_clause")
            single = true;
        else if (loop || parent_type == "labeled_statement")
            single = ts_node_eq(node, ts_node_child_by_field_name(parent, "body", 4));
        if (!single)
            return TSNode{};
        // Plain functions may be the body of an `if` or a label in scripts.
        if (type == "function_declaration" && !loop && !text_of(text, node).starts_with("async"))
            return TSNode{};
        return node;
    }
    if (type == "number")
        return bad_number(text_of(text, node)) ? node : TSNode{};
    if (type == "regex_flags")
        return bad_regex_flags(text_of(text, node)) ? node : TSNode{};
    if (type == "escape_sequence") {
        // A tagged template may contain malformed escapes, since its tag function can read the raw
        // text. The template is then a direct child of the call; in f(`...`) an arguments node
        // lies between, so the escape is checked.
        TSNode parent = ts_node_parent(node);
        bool tagged = type_of(parent) == "template_string" &&
                      type_of(ts_node_parent(parent)) == "call_expression";
        return !tagged && bad_escape(text_of(text, node)) ? node : TSNode{};
    }
    if (type == "switch_body") {
        bool seen_default = false;
        for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
            TSNode child = ts_node_named_child(node, i);
            if (type_of(child) != "switch_default")
                continue;
            // The second `default` is the one reported, not the whole switch.
            if (seen_default)
                return child;
            seen_default = true;
        }
        return TSNode{};
    }
    if (type == "method_definition") {
        TSNode params = ts_node_child_by_field_name(node, "parameters", 10);
        // An absent parameter node counts as none. For a setter the count of 1 is tested first, so
        // the parameter is looked up only when there is one.
        std::uint32_t count = ts_node_is_null(params) ? 0 : ts_node_named_child_count(params);
        bool getter = false, setter = false;
        for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) {
            std::string_view word = type_of(ts_node_child(node, i));
            getter = getter || word == "get";
            setter = setter || word == "set";
        }
        if ((getter && count != 0) ||
            (setter && (count != 1 || type_of(ts_node_named_child(params, 0)) == "rest_pattern")))
            return node;
        return TSNode{};
    }
    if (type == "class_body") {
        bool constructor = false;
        for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
            TSNode member = ts_node_named_child(node, i);
            if (type_of(member) != "method_definition")
                continue;
            // Only a non-static method whose name is the plain word constructor matters here.
            // Static methods, computed names and quoted names are passed over.
            TSNode name = ts_node_child_by_field_name(member, "name", 4);
            if (ts_node_is_null(name) || type_of(name) != "property_identifier" ||
                text_of(text, name) != "constructor" || text_of(text, member).starts_with("static"))
                continue;
            // The head is what stands between the start of the method and its name. For `get
            // constructor() {}` it is `get `, which is refused, as a constructor can't be a
            // getter, generator or async. A blank head passes once; a second constructor is
            // refused.
            std::string_view head = text_of(text, member);
            head = head.substr(0, ts_node_start_byte(name) - ts_node_start_byte(member));
            if (constructor || head.find_first_not_of(" \t\r\n") != std::string_view::npos)
                return member;
            constructor = true;
        }
        return TSNode{};
    }
    return TSNode{};
}

// The first damaged, missing or JSX node in document order (pre-order), or
// a null node. Walks with a cursor, so deep trees cost no stack.
TSNode first_bad_node(std::string_view text, TSNode root) {
    CursorGuard walk{ts_tree_cursor_new(root)};
    TSTreeCursor* cursor = &walk.cursor;
    for (;;) {
        TSNode node = ts_tree_cursor_current_node(cursor);
        // Damage is tested before grammar_gap. A missing node is one the parser inserted to
        // recover, such as an absent bracket; it has no text but still has a position to report.
        if (is_error(node) || ts_node_is_missing(node) || is_jsx(node))
            return node;
        if (TSNode gap = grammar_gap(text, node); !ts_node_is_null(gap))
            return gap;
        if (ts_tree_cursor_goto_first_child(cursor))
            continue;
        // Climbs until some ancestor has a next sibling, which the outer loop then visits. Failing
        // to find a parent means that the walk is back at the root and every node has passed.
        while (!ts_tree_cursor_goto_next_sibling(cursor))
            if (!ts_tree_cursor_goto_parent(cursor))
                return TSNode{};
    }
}

// The column, counted in characters from 1, of a byte offset in its line.
std::uint32_t character_column(std::string_view text, std::uint32_t byte, std::uint32_t column) {
    std::uint32_t characters = 1;
    // Tree-sitter counts columns in bytes, so `byte - column` is the start of the line. UTF-8
    // continuation bytes (10xxxxxx) aren't counted: an `=` after a two-byte letter has byte column
    // 2 and is reported as column 2, counted from 1, not 3.
    for (std::uint32_t i = byte - column; i < byte && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++characters;
    return characters;
}

Error unexpected_syntax(std::string_view text, TSNode node) {
    TSPoint point = ts_node_start_point(node);
    std::uint32_t column = character_column(text, ts_node_start_byte(node), point.column);
    return Error(std::string(script_syntax_messages::invalid_function) +
                 "Unexpected syntax at line " + std::to_string(point.row + 1) + " column " +
                 std::to_string(column));
}

// Debian's tree-sitter runtime (0.20) corrupts its heap when it recovers
// from an error with a parse stack of about 65,000 entries, which a body of
// that many "(" or "!" reaches. A text of few tokens cannot get there; for a
// longer one the parser's log tells each shift and reduction, and the parse
// is cancelled once its stack could pass a safe depth.
constexpr std::size_t unguarded_tokens = 60000;
// Lies well below the depth named above, so the parse is cancelled with room to spare.
constexpr std::int64_t deepest_stack = 40000;

// At least the number of tokens of the text: a run of letters, digits, "_",
// "$" or bytes beyond ASCII counts once, every other visible byte once.
std::size_t token_bound(std::string_view text) {
    // `a+b1 (` gives 4: two words, the plus and the parenthesis. Spaces and control characters
    // count nothing but do end a word.
    std::size_t tokens = 0;
    bool in_word = false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        bool word = byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                    (byte >= 'A' && byte <= 'Z') || byte == '_' || byte == '$';
        if (word) {
            tokens += in_word ? 0 : 1;
        } else if (byte > ' ') {
            ++tokens;
        }
        in_word = word;
    }
    return tokens;
}

// Shared by watch_stack, which writes it, and the parser, which polls `cancel` through a pointer.
// It has to stay alive for the whole parse.
struct StackWatch {
    std::int64_t depth = 0; // an upper bound of the deepest stack version
    std::size_t cancel = 0;
};

// The parser calls this with each log message and passes back the payload given in TSLogger. Lexer
// messages are ignored, because only shifts and reductions change the stack.
void watch_stack(void* payload, TSLogType type, const char* message) {
    if (type != TSLogTypeParse)
        return;
    auto* watch = static_cast<StackWatch*>(payload);
    std::string_view line(message);
    if (line.starts_with("shift")) {
        ++watch->depth;
    } else if (line.starts_with("reduce ")) {
        std::size_t at = line.find("child_count:");
        if (at != std::string_view::npos) {
            // 12 is the length of `child_count:`. A reduction takes its children off the stack and
            // puts one node back, so 3 children turn depth 10 into 8, and a reduction of none adds
            // one.
            std::int64_t children = std::atoll(line.data() + at + 12);
            // Shrinking by less keeps the bound an upper one.
            watch->depth = std::max<std::int64_t>(0, watch->depth - (children - 1));
        }
    }
    if (watch->depth > deepest_stack)
        watch->cancel = 1;
}

} // namespace

Result<void> check_function_syntax(std::string_view function_text) {
    std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
    // Fails when the grammar was generated for a language version that the runtime library doesn't
    // support.
    if (!ts_parser_set_language(parser.get(), tree_sitter_javascript()))
        return fail("The JavaScript grammar does not suit the parser library");
    // The parser takes its length as a 32-bit number, so this has to come before the cast below,
    // which would cut a longer size short.
    if (function_text.size() > UINT32_MAX)
        return fail(Error(std::string(script_syntax_messages::invalid_function) +
                          "The function is too long"));
    StackWatch watch;
    // Logging costs a callback for every parser step, so shorter texts are parsed without it.
    if (token_bound(function_text) > unguarded_tokens) {
        ts_parser_set_logger(parser.get(), TSLogger{&watch, watch_stack});
        ts_parser_set_cancellation_flag(parser.get(), &watch.cancel);
    }
    std::unique_ptr<TSTree, TreeDeleter> tree(
        ts_parser_parse_string(parser.get(), nullptr, function_text.data(),
                               static_cast<std::uint32_t>(function_text.size())));
    // A null tree can have two causes, and only the flag tells them apart, so the cancelled case
    // is tested first.
    if (!tree && watch.cancel != 0)
        return fail(std::string(script_syntax_messages::too_deep));
    if (!tree)
        return fail("The JavaScript parser stopped");
    TSNode root = ts_tree_root_node(tree.get());
    TSNode bad = first_bad_node(function_text, root);
    if (!ts_node_is_null(bad))
        return fail(unexpected_syntax(function_text, bad));
    // Stops a body that closes the function early. The content `} function g() {` parses without
    // error but leaves two functions at the top level, so the count is 2. Comparing the end with
    // the text's size makes the function reach the last byte; its start isn't compared, since the
    // text may begin with a tab.
    if (ts_node_named_child_count(root) != 1 ||
        ts_node_end_byte(ts_node_named_child(root, 0)) != function_text.size())
        return fail(std::string(script_syntax_messages::escaped_body));
    return {};
}

} // namespace kesmo::project

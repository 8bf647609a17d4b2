/*
 * Reads and edits the list of script functions that a JSON document keeps under `scripts`, as
 * named operations picked by script_function_operation. The list operations only read; the others
 * find or build an entry, have apply_and_check validate it, and write to the list only once it has
 * passed. Validation has two stages: names and parameters are tested here as plain identifiers,
 * then the function's assembled text goes to check_function_syntax. Functions are addressed by
 * their integer `id`, never by position or name, and a new id is always above `current_id` and the
 * ids in the list. Refusals come back as errors in the Result.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/behaviours/script_functions.hpp>
#include <kesmo/project/behaviours/script_syntax.hpp>
#include <kesmo/project/document/uuid.hpp>

namespace kesmo::project {
namespace {

namespace msg = script_messages;

// The largest id that add_script hands out; it is the top of the signed 32-bit range.
constexpr std::int64_t highest_script_id = 2147483647;
// Kinds run from 0 to this value inclusive. Kind 0 has free parameters, while the others are tied
// to a fixed list.
constexpr std::int64_t highest_function_kind = 5;

// JavaScript's reserved words (also the strict-mode ones), eval and
// arguments.
constexpr std::array<std::string_view, 48> reserved_words = {
    "await",    "break",      "case",      "catch",  "class",    "const",      "continue",
    "debugger", "default",    "delete",    "do",     "else",     "enum",       "export",
    "extends",  "false",      "finally",   "for",    "function", "if",         "import",
    "in",       "instanceof", "new",       "null",   "return",   "super",      "switch",
    "this",     "throw",      "true",      "try",    "typeof",   "var",        "void",
    "while",    "with",       "yield",     "let",    "static",   "implements", "interface",
    "package",  "private",    "protected", "public", "eval",     "arguments"};

// Globals of the exported page's script; "VOD" because the assistant tools'
// check refuses it too, so both accept the same names.
constexpr std::array<std::string_view, 9> page_names = {
    "f",  "docData",      "Kesmo",           "QPX", "preloaderDocData",
    "li", "previewDocId", "sourceCommandId", "VOD"};

Error expected_string(std::string_view key) {
    return Error("Expected string " + std::string(key));
}
Error expected_integer(std::string_view key) {
    return Error("Expected integer " + std::string(key));
}

// Gives a null pointer when there is no list, so update_script, remove_script and remove_functions
// test for that before they touch an entry. The const overload returns a reference instead, and
// the reading operations loop over it without a test.
json::Array* functions_of(json::Value& document) {
    return json::array_at(json::member_at(&document, "scripts"), "functions");
}

const json::Array& functions_of(const json::Value& document) {
    return json::array_at_key(json::member_at(&document, "scripts"), "functions");
}

// The functions list for adding: created when `scripts` or its list is
// missing; a damaged one is refused, never replaced.
Result<json::Object*> scripts_for_writing(json::Value& document) {
    // The document must already be an object here; script_function_operation tests that before it
    // calls add_script. A member that is present but null is treated like an absent one.
    json::Value& scripts = document.as_object()["scripts"];
    if (scripts.is_null())
        scripts = json::Object{};
    if (!scripts.is_object())
        return fail(std::string(msg::invalid_scripts));
    json::Value& functions = scripts.as_object()["functions"];
    if (functions.is_null())
        functions = json::Array{};
    if (!functions.is_array())
        return fail(std::string(msg::invalid_scripts));
    // The enclosing object is returned rather than the list, because add_script has to write
    // `current_id` next to it as well.
    return &scripts.as_object();
}

// The first match wins. An entry without an integer `id` gives an empty optional, which equals no
// number, so such an entry can't be found by id.
std::optional<std::size_t> position_of_id(const json::Array& functions, std::int64_t id) {
    for (std::size_t i = 0; i < functions.size(); ++i)
        if (json::integer_at(functions[i], "id") == id)
            return i;
    return std::nullopt;
}

// Lets a damaged or partial entry still be listed: the absent member shows up as null in the
// answer instead of failing the operation.
json::Value copy_or_null(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member != nullptr ? *member : json::Value();
}

Result<std::int64_t> script_id_argument(const json::Value& arguments) {
    auto id = json::integer_at(arguments, "script_id");
    if (!id)
        return fail(expected_integer("script_id"));
    return *id;
}

// Reports two different failures: an argument that isn't an integer, and an id that no entry has.
// The position holds only until the list is next changed.
Result<std::size_t> existing_function(const json::Array& functions, const json::Value& arguments) {
    std::int64_t id = KESMO_TRY(script_id_argument(arguments));
    auto position = position_of_id(functions, id);
    if (!position)
        return fail(std::string(msg::unknown_script));
    return *position;
}

// `ids`: positions of distinct existing functions, in the order given.
Result<std::vector<std::size_t>> selected_functions(const json::Array& functions,
                                                    const json::Value& arguments) {
    const json::Array* ids = json::array_at(&arguments, "ids");
    if (ids == nullptr || ids->empty())
        return fail(std::string(msg::select_function));
    // Refuses repeated ids: [3, 7, 3] fails at its third item. remove_functions relies on this,
    // since erasing the same position twice would take a neighbour with it.
    std::set<std::int64_t> seen;
    std::vector<std::size_t> positions;
    for (const json::Value& item : *ids) {
        auto id = item.as_integer();
        if (!id || !seen.insert(*id).second)
            return fail(std::string(msg::invalid_selection));
        auto position = position_of_id(functions, *id);
        if (!position)
            return fail(std::string(msg::unknown_script));
        positions.push_back(*position);
    }
    return positions;
}

// Stops at the first item that isn't a string, so callers get either every parameter in order or
// an error.
Result<std::vector<std::string>> parameter_texts(const json::Array& params) {
    std::vector<std::string> texts;
    for (const json::Value& param : params) {
        if (!param.is_string())
            return fail(std::string(msg::invalid_parameter));
        texts.push_back(param.as_string());
    }
    return texts;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined += separator;
        joined += parts[i];
    }
    return joined;
}

// Builds, for the name go and parameters a and b, a first line `function go(a, b) {` after a tab,
// then the content, then `}` on its own line. The line break before the brace matters: without it
// a body ending in a `//` comment would swallow the brace. Nothing may follow the brace, because
// check_function_syntax expects the function to end at the last byte.
std::string function_text(std::string_view name, const std::vector<std::string>& params,
                          std::string_view separator, std::string_view content) {
    std::string text = "\tfunction ";
    text += name;
    text += '(';
    text += join(params, separator);
    text += ") {\n";
    text += content;
    text += "\n}";
    return text;
}

Result<std::string> function_source(const json::Value& function) {
    const json::Value* name = function.find("name");
    const json::Value* content = function.find("content");
    std::vector<std::string> params =
        KESMO_TRY(parameter_texts(json::array_at_key(&function, "params")));
    if (name == nullptr || !name->is_string())
        return fail(expected_string("name"));
    if (content == nullptr || !content->is_string())
        return fail(expected_string("content"));
    return function_text(name->as_string(), params, ", ", content->as_string());
}

} // namespace

// The name and parameters are tested before the text is put together, so only identifiers are
// pasted into the head and the parser's verdict is about the content. Repeated parameters are
// refused too.
Result<void> check_script_function(std::string_view name, const std::vector<std::string>& params,
                                   std::string_view content) {
    if (!is_usable_function_name(name))
        return fail(std::string(msg::bad_name));
    // Holds views into the strings of `params`, which outlive the set.
    std::set<std::string_view> seen;
    for (const std::string& text : params)
        if (!is_script_identifier(text) || is_reserved_script_word(text) ||
            !seen.insert(text).second)
            return fail(std::string(msg::bad_parameter));
    return check_function_syntax(function_text(name, params, ",", content));
}

namespace {

// Applies the changes of `changes` to the entry and checks the result.
// `before` is the entry as stored (nothing for a new one): the parameters
// and body are checked again only when they changed.
Result<void> apply_and_check(json::Value& entry, const json::Value* changes,
                             const json::Value* before, const json::Array& functions) {
    // For a new entry the whole argument object serves as the changes. Callers say `body` where
    // the stored member is `content`.
    if (changes != nullptr && changes->is_object()) {
        if (const json::Value* name = changes->find("name"))
            entry.as_object().set("name", *name);
        if (const json::Value* params = changes->find("params")) {
            // A function with a non-zero type accepts a parameter list only if it equals the
            // stored one, so sending back the unchanged list is no error. An entry with type 0 or
            // without an integer type may change its list freely.
            auto type = json::integer_at(entry, "type");
            const json::Value* stored = entry.find("params");
            if (type && *type != 0 && (stored == nullptr || !(*stored == *params)))
                return fail(std::string(msg::fixed_parameters));
            entry.as_object().set("params", *params);
        }
        if (const json::Value* body = changes->find("body"))
            entry.as_object().set("content", *body);
    }
    // Looked up only after the writes above, since setting a new member may move the others and
    // leave earlier pointers dangling.
    const json::Value* name = entry.find("name");
    const json::Value* params = entry.find("params");
    const json::Value* content = entry.find("content");
    if (name == nullptr || !name->is_string())
        return fail(expected_string("name"));
    if (params == nullptr || !params->is_array())
        return fail(std::string(msg::expected_parameters));
    if (content == nullptr || !content->is_string())
        return fail(expected_string("content"));
    if (!is_usable_function_name(name->as_string()))
        return fail(std::string(msg::bad_name));

    // A stored body that the syntax check would refuse can therefore still be renamed, as a new
    // name alone doesn't trigger the parse. The name itself was tested just above in either case.
    bool code_changed = before == nullptr ||
                        !(json::member_at(before, "params") != nullptr &&
                          *json::member_at(before, "params") == *params) ||
                        !(json::member_at(before, "content") != nullptr &&
                          *json::member_at(before, "content") == *content);
    if (code_changed)
        KESMO_TRY(check_script_function(name->as_string(),
                                        KESMO_TRY(parameter_texts(params->as_array())),
                                        content->as_string()));

    // The stored version of the entry is in the list too, so entries with the same id are passed
    // over; otherwise an update that keeps its name would collide with itself. A new entry has an
    // id that no other entry has.
    auto id = json::integer_at(entry, "id");
    for (const json::Value& other : functions) {
        const json::Value* other_name = other.find("name");
        if (other_name != nullptr && *other_name == *name && json::integer_at(other, "id") != id)
            return fail(std::string(msg::name_taken));
    }
    return {};
}

// Skips items that aren't objects, and shows an entry without an integer `type` as kind 0.
json::Value list_function_pane(const json::Value& document) {
    json::Array rows;
    for (const json::Value& function : functions_of(document)) {
        if (!function.is_object())
            continue;
        rows.push_back(json::Object{
            {"script_id", copy_or_null(function, "id")},
            {"name", copy_or_null(function, "name")},
            {"kind", json::Value::integer(json::integer_at(function, "type").value_or(0))},
        });
    }
    return rows;
}

Result<json::Value> list_scripts(const json::Value& document, const json::Value& arguments) {
    const json::Array& functions = functions_of(document);
    // The mere presence of `script_id` selects the single-function answer, so a value of the wrong
    // type is an error and doesn't fall back to the full list.
    if (arguments.find("script_id") != nullptr) {
        const json::Value& function = functions[KESMO_TRY(existing_function(functions, arguments))];
        return json::Value(json::Object{
            {"script_id", copy_or_null(function, "id")},
            {"name", copy_or_null(function, "name")},
            {"params", copy_or_null(function, "params")},
            {"body", copy_or_null(function, "content")},
        });
    }
    // The full list leaves the bodies out; a caller gets one by asking for its id.
    json::Array rows;
    for (const json::Value& function : functions) {
        if (!function.is_object())
            continue;
        rows.push_back(json::Object{
            {"script_id", copy_or_null(function, "id")},
            {"name", copy_or_null(function, "name")},
            {"params", copy_or_null(function, "params")},
        });
    }
    return json::Value(std::move(rows));
}

Result<json::Value> list_function_source(const json::Value& document,
                                         const json::Value& arguments) {
    const json::Array& functions = functions_of(document);
    // The sources follow the order of the given ids, not that of the list, and one unusable entry
    // fails the whole request.
    std::vector<std::size_t> positions = KESMO_TRY(selected_functions(functions, arguments));
    std::vector<std::string> sources;
    for (std::size_t position : positions)
        sources.push_back(KESMO_TRY(function_source(functions[position])));
    return json::Value(join(sources, "\n"));
}

Result<json::Value> add_script(json::Value& document, const json::Value& arguments, bool typed) {
    json::Object& scripts = *KESMO_TRY(scripts_for_writing(document));
    json::Array& functions = scripts["functions"].as_array();
    // Both sources count: `current_id` remembers ids whose functions have since been removed, and
    // the list covers a counter that is absent or behind. With current_id 7 and ids 2 and 5 the
    // new id is 8; with ids 2 and 9 it is 10.
    std::int64_t highest = std::max<std::int64_t>(
        0, json::integer_at(&document.as_object()["scripts"], "current_id").value_or(0));
    for (const json::Value& function : functions)
        highest = std::max(highest, json::integer_at(function, "id").value_or(0));
    // Tested before adding one, so the new id can reach the limit but not pass it.
    if (highest >= highest_script_id)
        return fail(std::string(msg::no_script_id));
    std::int64_t id = highest + 1;

    // There is no default for `name`, so apply_and_check refuses a request that gives none. The
    // empty parameters and content are valid as they are.
    json::Value entry = json::Object{
        {"id", json::Value::integer(id)},
        {"type", json::Value::integer(0)},
        {"uuid", new_uuid_text(UuidForm::Braced)},
        {"params", json::Array{}},
        {"content", ""},
    };
    if (typed) {
        auto kind = json::integer_at(arguments, "kind");
        if (!kind)
            return fail(expected_integer("kind"));
        // Kinds below 0 name no kind either.
        if (*kind < 0 || *kind > highest_function_kind)
            return fail(std::string(msg::unknown_type));
        // Type and parameters must be in place before apply_and_check runs, as it compares the
        // request with them. For kind 2, params ["x"] is refused, while ["doc", "e"] or no params
        // at all passes.
        entry.as_object().set("type", json::Value::integer(*kind));
        if (*kind != 0)
            entry.as_object().set("params", json::Array{"doc", "e"});
    }
    KESMO_TRY(apply_and_check(entry, &arguments, nullptr, functions));
    // Copied now because the entry is moved into the list on the next line.
    json::Value name = copy_or_null(entry, "name");
    functions.push_back(std::move(entry));
    // Last: a new member may move the members `functions` lives among.
    scripts.set("current_id", json::Value::integer(id));
    return json::Value(json::Object{{"script_id", json::Value::integer(id)}, {"name", name}});
}

Result<json::Value> update_script(json::Value& document, const json::Value& arguments) {
    json::Array* functions = functions_of(document);
    if (functions == nullptr) {
        // Run only for its error: a malformed `script_id` is reported the same way whether or not
        // the document has a list.
        KESMO_TRY(script_id_argument(arguments));
        return fail(std::string(msg::unknown_script));
    }
    std::size_t position = KESMO_TRY(existing_function(*functions, arguments));
    json::Value& stored = (*functions)[position];
    if (!stored.is_object())
        return fail(std::string(msg::unknown_script));
    // The changes go into a copy, so a refused update leaves the stored entry untouched.
    json::Value entry = stored;
    KESMO_TRY(apply_and_check(entry, arguments.find("changes"), &stored, *functions));
    // Setting members to the values they already have counts as no change, and the entry then
    // keeps its uuid.
    bool changed = !(entry == stored);
    if (changed) {
        entry.as_object().set("uuid", new_uuid_text(UuidForm::Braced));
        stored = std::move(entry);
    }
    return json::Value(json::Object{{"script_id", copy_or_null(stored, "id")},
                                    {"name", copy_or_null(stored, "name")},
                                    {"changed", changed}});
}

Result<json::Value> remove_script(json::Value& document, const json::Value& arguments) {
    json::Array* functions = functions_of(document);
    if (functions == nullptr) {
        KESMO_TRY(script_id_argument(arguments));
        return fail(std::string(msg::unknown_script));
    }
    std::size_t position = KESMO_TRY(existing_function(*functions, arguments));
    // Moved out before the erase, so the answer can still give the id and name.
    json::Value removed = std::move((*functions)[position]);
    functions->erase(functions->begin() + static_cast<std::ptrdiff_t>(position));
    return json::Value(json::Object{{"script_id", copy_or_null(removed, "id")},
                                    {"name", copy_or_null(removed, "name")},
                                    {"changed", true}});
}

Result<json::Value> remove_functions(json::Value& document, const json::Value& arguments) {
    json::Array* functions = functions_of(document);
    // Stands in for an absent list so that `ids` is still validated. Any selection from it fails,
    // which means that `functions` isn't null once the erasing starts.
    static const json::Array none;
    std::vector<std::size_t> positions =
        KESMO_TRY(selected_functions(functions != nullptr ? *functions : none, arguments));
    // Erasing from the back keeps the remaining positions valid. For 1 and 3, position 3 goes
    // first; the other way round, the entry at 3 would have slid to 2.
    std::sort(positions.begin(), positions.end());
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        functions->erase(functions->begin() + static_cast<std::ptrdiff_t>(*it));
    return json::Value(json::Object{{"changed", true}});
}

} // namespace

// Accepts ASCII only, which is narrower than JavaScript: `$a1` passes, `1a` and names with
// accented letters don't. The empty string is refused first, so front() and begin() + 1 are valid.
bool is_script_identifier(std::string_view text) {
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
    };
    if (text.empty() || !letter(text.front()))
        return false;
    return std::all_of(text.begin() + 1, text.end(),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

bool is_reserved_script_word(std::string_view word) {
    return std::find(reserved_words.begin(), reserved_words.end(), word) != reserved_words.end();
}

// The page's own names are barred for functions only; a parameter may be called `f`, since
// check_script_function doesn't look at that list for parameters.
bool is_usable_function_name(std::string_view name) {
    return is_script_identifier(name) && !is_reserved_script_word(name) &&
           std::find(page_names.begin(), page_names.end(), name) == page_names.end();
}

Result<json::Value> script_function_operation(json::Value& document, std::string_view operation,
                                              const json::Value& arguments) {
    if (operation == "list_function_pane")
        return list_function_pane(document);
    if (operation == "list_scripts")
        return list_scripts(document, arguments);
    if (operation == "list_function_source")
        return list_function_source(document, arguments);
    if (operation == "add_script" || operation == "add_typed_script") {
        // Adding is the one operation that creates members in the document, so it needs an object
        // to put them in.
        if (!document.is_object())
            return fail("Missing document");
        return add_script(document, arguments, operation == "add_typed_script");
    }
    if (operation == "update_script")
        return update_script(document, arguments);
    if (operation == "remove_script")
        return remove_script(document, arguments);
    if (operation == "remove_functions")
        return remove_functions(document, arguments);
    return fail(std::string(msg::unknown_operation));
}

} // namespace kesmo::project

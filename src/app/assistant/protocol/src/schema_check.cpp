/*
 * Checks a JSON argument value against a schema and turns the first mismatch into an error that
 * names where it lies. check_arguments_schema builds one Checker per call, and check recurses
 * through check_object and check_array while m_path grows and shrinks with the position. The type
 * test comes first because it can rewrite a number in place, so the later keywords see the
 * rewritten value. The free functions above the class do the number, range and length work and
 * keep no state.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <kesmo/mcp/protocol/schema_check.hpp>

namespace kesmo::mcp {

namespace {

constexpr std::int64_t int32_low = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_high = std::numeric_limits<std::int32_t>::max();

// The whole number of a JSON number text when it lies in the 32-bit range.
std::optional<std::int64_t> int32_of(std::string_view text) {
    // Text that parses as an integer is settled here, in range or not. Other spellings of a whole
    // number, such as 3.0 or 1e2, go on to the double path.
    if (auto integer = json::integer_value(text))
        return *integer >= int32_low && *integer <= int32_high ? integer : std::nullopt;
    const double number = json::double_value(text);
    // The magnitude test keeps the cast below defined, since converting an oversized double to an
    // integer is undefined. 2147483648 itself gets through here and is refused by the range test
    // after the cast.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 2147483648.0)
        return std::nullopt;
    const auto whole = static_cast<std::int64_t>(number);
    if (whole < int32_low || whole > int32_high)
        return std::nullopt;
    return whole;
}

// Tests the value against one type name and, for "integer", may change the value. A null fails
// each type name.
bool matches_type(json::Value& value, std::string_view type) {
    switch (value.kind()) {
    case json::Kind::object:
        return type == "object";
    case json::Kind::array:
        return type == "array";
    case json::Kind::string:
        return type == "string";
    case json::Kind::boolean:
        return type == "boolean";
    case json::Kind::number:
        if (type == "number")
            return true;
        if (type == "integer") {
            auto whole = int32_of(value.number_text());
            if (!whole)
                return false;
            // Normalises the number so later readers find plain integer text: 3.0 becomes 3 and -0
            // becomes 0. Text that is already a plain integer stays as it was.
            if (!json::is_integer_text(value.number_text()) || value.number_text() == "-0")
                value = json::Value::integer(*whole);
            return true;
        }
        return false;
    case json::Kind::null:
        return false;
    }
    return false;
}

// A whole number outside the 32-bit range that integers are read in.
bool is_whole_beyond_int32(const json::Value& value) {
    // Called once the integer test has failed, to tell 3000000000, which gets the range message,
    // from 2.5, which gets the plain type message.
    if (!value.is_number() || int32_of(value.number_text()))
        return false;
    if (json::integer_value(value.number_text()))
        return true;
    const double number = json::double_value(value.number_text());
    return std::isfinite(number) && std::trunc(number) == number;
}

// The range an integer must lie in: 32 bits, narrowed by the schema's own
// bounds.
std::string integer_range_text(const json::Value& schema) {
    // Bounds are rounded inwards to whole numbers: a minimum of 0.5 and no maximum gives "1 to
    // 2147483647".
    double low = static_cast<double>(int32_low);
    double high = static_cast<double>(int32_high);
    if (const json::Value* minimum = schema.find("minimum"); minimum && minimum->is_number())
        low = std::max(low, std::ceil(json::double_value(minimum->number_text())));
    if (const json::Value* maximum = schema.find("maximum"); maximum && maximum->is_number())
        high = std::min(high, std::floor(json::double_value(maximum->number_text())));
    return std::to_string(static_cast<std::int64_t>(low)) + " to " +
           std::to_string(static_cast<std::int64_t>(high));
}

// A type name that a value can fail; any other name checks nothing.
bool is_checked_type(std::string_view type) {
    // Keep this list in step with matches_type. A name missing here is skipped by check instead of
    // failing each value.
    return type == "object" || type == "array" || type == "string" || type == "boolean" ||
           type == "number" || type == "integer";
}

// The bound as the shortest decimal that reads back to it, without exponent
// and without a trailing ".0".
std::string bound_text(double bound) {
    // Fixed notation of a double can run past 300 characters, for very large and very small values
    // alike, so 400 leaves room and to_chars has no overflow to report.
    char buffer[400];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, bound, std::chars_format::fixed);
    return std::string(buffer, written.ptr);
}

// A count keyword: a number that reads as a non-negative integer.
std::optional<std::uint64_t> count_of(const json::Value* keyword) {
    // An absent or unusable count gives nullopt, and callers then skip the keyword.
    if (keyword == nullptr || !keyword->is_number())
        return std::nullopt;
    return json::unsigned_value(keyword->number_text());
}

// UTF-16 code units of a UTF-8 text, counted up to `limit`.
std::uint64_t utf16_length_up_to(std::string_view text, std::uint64_t limit) {
    std::uint64_t units = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes add nothing, so each character is counted once, at its lead byte.
        if ((byte & 0xC0) == 0x80)
            continue;
        // Lead bytes from 0xF0 start four-byte sequences, which lie beyond U+FFFF and take a
        // surrogate pair in UTF-16.
        units += byte >= 0xF0 ? 2 : 1;
        // The result can pass the limit by one when the last character is a pair, so it serves
        // only to tell whether the limit was reached.
        if (units >= limit)
            break;
    }
    return units;
}

// Holds the path of the value being checked. The path is cut back only after a member or item
// passes, so a Checker is done with after its first failure.
class Checker {
public:
    explicit Checker(std::string_view root) : m_path(root) {}

    Result<void> check(json::Value& value, const json::Value& schema);

private:
    Error failure(std::string_view what) const { return Error(m_path + std::string(what)); }

    Result<void> check_object(json::Object& object, const json::Value& schema);
    Result<void> check_array(json::Array& array, const json::Value& schema);

    std::string m_path;
};

Result<void> Checker::check(json::Value& value, const json::Value& schema) {
    // 1. Type.
    if (const json::Value* type = schema.find("type"); type != nullptr && type->is_string()) {
        // Only a single type name is tested; a schema whose type is not a string skips this step.
        const std::string& name = type->as_string();
        if (is_checked_type(name) && !matches_type(value, name)) {
            if (name == "integer" && is_whole_beyond_int32(value))
                return std::unexpected(
                    failure(" must be an integer from " + integer_range_text(schema)));
            return std::unexpected(failure(" must be " + name));
        }
    }
    // 2. Enum.
    if (const json::Value* choices = schema.find("enum");
        choices != nullptr && choices->is_array()) {
        bool found = false;
        // An empty enum leaves found false and so refuses each value.
        for (const json::Value& choice : choices->as_array())
            found = found || choice == value;
        if (!found)
            return std::unexpected(failure(" must be one of the values listed in its enum"));
    }
    // 3. By the kind of the value.
    switch (value.kind()) {
    // Dispatch follows the kind of the value, not the declared type, so bounds apply even where
    // the schema names no type. Both bounds are inclusive.
    case json::Kind::number: {
        const double number = json::double_value(value.number_text());
        if (const json::Value* low = schema.find("minimum"); low != nullptr && low->is_number()) {
            const double bound = json::double_value(low->number_text());
            if (bound > number)
                return std::unexpected(failure(" must be >= " + bound_text(bound)));
        }
        if (const json::Value* high = schema.find("maximum");
            high != nullptr && high->is_number()) {
            const double bound = json::double_value(high->number_text());
            if (bound < number)
                return std::unexpected(failure(" must be <= " + bound_text(bound)));
        }
        return {};
    }
    case json::Kind::object:
        return check_object(value.as_object(), schema);
    case json::Kind::array:
        return check_array(value.as_array(), schema);
    case json::Kind::string:
        // Counting stops once minLength is reached, so a long text is not walked to its end.
        if (auto least = count_of(schema.find("minLength"));
            least && utf16_length_up_to(value.as_string(), *least) < *least)
            return std::unexpected(failure(" is too short"));
        return {};
    case json::Kind::boolean:
    case json::Kind::null:
        return {};
    }
    return {};
}

Result<void> Checker::check_object(json::Object& object, const json::Value& schema) {
    // Missing members are reported before unknown or badly typed ones.
    if (const json::Value* required = schema.find("required");
        required != nullptr && required->is_array()) {
        for (const json::Value& member : required->as_array())
            if (member.is_string() && !object.contains(member.as_string()))
                return std::unexpected(failure("." + member.as_string() + " is required"));
    }
    const json::Value* properties = schema.find("properties");
    const json::Value* additional = schema.find("additionalProperties");
    // Objects are closed by default, unlike in standard JSON Schema: unknown members pass only
    // when additionalProperties is literally true, and then go unchecked.
    const bool open = additional != nullptr && additional->is_true();
    for (auto& [name, member] : object) {
        const json::Value* member_schema = properties != nullptr ? properties->find(name) : nullptr;
        if (member_schema == nullptr) {
            if (open)
                continue;
            return std::unexpected(failure("." + name + " is not supported"));
        }
        // Remembering the length lets the suffix be cut off without copying the path: "args"
        // becomes "args.target" for the member and "args" again after it.
        const std::size_t length = m_path.size();
        m_path += '.';
        m_path += name;
        KESMO_TRY(check(member, *member_schema));
        m_path.resize(length);
    }
    return {};
}

Result<void> Checker::check_array(json::Array& array, const json::Value& schema) {
    if (auto least = count_of(schema.find("minItems")); least && array.size() < *least)
        return std::unexpected(failure(" has too few items"));
    if (const json::Value* most = schema.find("maxItems")) {
        // The message quotes the schema's own number text, so it shows the limit as it is written
        // there.
        if (auto count = count_of(most); count && array.size() > *count)
            return std::unexpected(failure(" has more than " + most->number_text() + " items"));
    }
    // Stands in when the schema has no items keyword, so the loop below needs no separate case. It
    // is static because item_schema refers to it.
    static const json::Value no_schema;
    const json::Value* items = schema.find("items");
    const json::Value& item_schema = items != nullptr ? *items : no_schema;
    for (std::size_t index = 0; index < array.size(); ++index) {
        const std::size_t length = m_path.size();
        m_path += '[';
        m_path += std::to_string(index);
        m_path += ']';
        KESMO_TRY(check(array[index], item_schema));
        m_path.resize(length);
    }
    return {};
}

} // namespace

// The value may be normalised in place even when the check later fails, since members are
// rewritten as they are reached. The path is the text each message starts with.
Result<void> check_arguments_schema(json::Value& value, const json::Value& schema,
                                    std::string_view path) {
    Checker checker(path);
    return checker.check(value, schema);
}

} // namespace kesmo::mcp

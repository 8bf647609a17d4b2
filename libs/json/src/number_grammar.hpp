#pragma once

// The JSON number grammar, shared by the reader and the number helpers.

#include <optional>
#include <string_view>

namespace kesmo::json {

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The end of the JSON number that starts at `p`, or nullptr when the bytes
// there are not one (a leading zero followed by a digit counts as invalid).
// `maybe_huge` is set when the value could pass the largest finite double, so
// the caller converts it to check.
inline const char* scan_number_text(const char* p, const char* end, bool& maybe_huge) {
    maybe_huge = false;
    if (p != end && *p == '-')
        ++p;
    if (p == end)
        return nullptr;
    const char* int_start = p;
    if (*p == '0') {
        ++p;
        if (p != end && is_digit(*p))
            return nullptr;
    } else if (is_digit(*p)) {
        while (p != end && is_digit(*p))
            ++p;
    } else {
        return nullptr;
    }
    long magnitude = *int_start == '0' ? 0 : static_cast<long>(p - int_start);
    if (p != end && *p == '.') {
        ++p;
        if (p == end || !is_digit(*p))
            return nullptr;
        while (p != end && is_digit(*p))
            ++p;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p != end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        if (p == end || !is_digit(*p))
            return nullptr;
        long exponent = 0;
        while (p != end && is_digit(*p)) {
            if (exponent < 1'000'000)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        magnitude += negative ? -exponent : exponent;
    }
    maybe_huge = magnitude > 300;
    return p;
}

inline bool is_number_text(std::string_view text) {
    bool maybe_huge = false;
    const char* end = text.data() + text.size();
    return !text.empty() && scan_number_text(text.data(), end, maybe_huge) == end;
}

// The decimal exponent of the first non-zero digit of a valid number text
// (1 for "12.5", -2 for "0.01e0"); nothing when every digit is zero.
inline std::optional<long> leading_exponent(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    long position = -1; // decimal exponent of the digit about to be read
    long leading = 0;
    bool found = false;
    std::size_t int_start = i;
    while (i < text.size() && is_digit(text[i]))
        ++i;
    long int_digits = static_cast<long>(i - int_start);
    for (std::size_t k = int_start; k < i && !found; ++k)
        if (text[k] != '0') {
            leading = int_digits - 1 - static_cast<long>(k - int_start);
            found = true;
        }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && is_digit(text[i]); ++i, --position)
            if (!found && text[i] != '0') {
                leading = position;
                found = true;
            }
    }
    if (!found)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        long exponent = 0;
        for (; i < text.size() && is_digit(text[i]); ++i)
            if (exponent < 1'000'000)
                exponent = exponent * 10 + (text[i] - '0');
        leading += negative ? -exponent : exponent;
    }
    return leading;
}

} // namespace kesmo::json

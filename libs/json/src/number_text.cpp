#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include <kesmo/json/json.hpp>

#include "number_grammar.hpp"

namespace kesmo::json {

bool is_integer_text(std::string_view text) {
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<std::int64_t> integer_value(std::string_view text) {
    // Up to 18 digits always fit: most integers are read here, without
    // from_chars.
    std::string_view digits = text;
    bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    if (!digits.empty() && digits.size() <= 18) {
        std::int64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return negative ? -value : value;
    }
    if (!is_integer_text(text))
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> unsigned_value(std::string_view text) {
    if (text.empty() || text.front() == '-' || !is_integer_text(text))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

double double_value(std::string_view text) {
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when it does not fit: tell overflow from
        // underflow by the decimal exponent of the leading digit.
        bool negative = !text.empty() && text.front() == '-';
        auto magnitude = leading_exponent(text);
        double limit = magnitude && *magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -limit : limit;
    }
    if (error != std::errc())
        return 0.0;
    return value;
}

double scaled_double_value(std::string_view text, int power) {
    // The product is the same digits under a moved exponent, so the one
    // rounding is from_chars' own.
    std::string_view mantissa = text;
    long exponent = 0;
    if (auto e_at = text.find_first_of("eE"); e_at != std::string_view::npos) {
        mantissa = text.substr(0, e_at);
        std::string_view digits = text.substr(e_at + 1);
        bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        for (char c : digits)
            if (exponent < 1'000'000)
                exponent = exponent * 10 + (c - '0');
        if (negative)
            exponent = -exponent;
    }
    const std::string exponent_text = std::to_string(exponent + power);
    // Number texts are short: most are moved in a buffer on the stack.
    std::array<char, 64> buffer{};
    if (mantissa.size() + 1 + exponent_text.size() <= buffer.size()) {
        char* end = std::copy(mantissa.begin(), mantissa.end(), buffer.begin());
        *end++ = 'e';
        end = std::copy(exponent_text.begin(), exponent_text.end(), end);
        return double_value(std::string_view(buffer.data(), end - buffer.data()));
    }
    std::string moved(mantissa);
    moved.push_back('e');
    moved += exponent_text;
    return double_value(moved);
}

std::string number_text(double value) {
    if (!std::isfinite(value))
        return "null";
    if (value == 0.0)
        return std::signbit(value) ? "-0.0" : "0.0";
    // Whole numbers below 10^15 are their digits: the common case, without
    // the general formatting.
    if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
        std::string whole = std::to_string(static_cast<std::int64_t>(value));
        whole += ".0";
        return whole;
    }
    // So are values of two decimals below 10^13 (rounded geometry, the next
    // most common): doubles there lie closer than a hundredth apart, so no
    // other text of as few digits reads back as the same double.
    if (std::fabs(value) < 1e13) {
        const double hundredths = std::round(value * 100);
        if (hundredths / 100 == value) {
            const auto count = static_cast<std::int64_t>(hundredths);
            const std::uint64_t magnitude = count < 0 ? 0 - static_cast<std::uint64_t>(count)
                                                      : static_cast<std::uint64_t>(count);
            std::string text = count < 0 ? "-" : "";
            text += std::to_string(magnitude / 100);
            // Not a whole number, so the hundredths are not both zero.
            const auto cents = static_cast<unsigned>(magnitude % 100);
            text += '.';
            text += static_cast<char>('0' + cents / 10);
            if (cents % 10 != 0)
                text += static_cast<char>('0' + cents % 10);
            return text;
        }
    }

    // Shortest round-trip digits in scientific form: "-d.ddde+XX".
    std::array<char, 64> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::scientific);
    assert(result.ec == std::errc());
    std::string_view scientific(buffer.data(), result.ptr);

    std::string out;
    if (scientific.front() == '-') {
        out.push_back('-');
        scientific.remove_prefix(1);
    }
    auto e_at = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e_at))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e_at + 1);
    if (exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    int n = static_cast<int>(digits.size());
    if (exponent >= -5 && exponent <= 15) {
        if (exponent >= n - 1) {
            out += digits;
            out.append(static_cast<std::size_t>(exponent - n + 1), '0');
            out += ".0";
        } else if (exponent >= 0) {
            out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
            out.push_back('.');
            out.append(digits, static_cast<std::size_t>(exponent + 1));
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return out;
    }
    out.push_back(digits.front());
    if (n > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    out += std::to_string(exponent < 0 ? -exponent : exponent);
    return out;
}

} // namespace kesmo::json

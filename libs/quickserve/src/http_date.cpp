/*
 * Formats times as HTTP date text in GMT and keeps the current second's text for reuse.
 */
#include "http_date.hpp"

#include <array>
#include <cstdio>

namespace quickserve::detail {

std::string format_http_date(std::time_t time) {
    // Fixed tables keep the names English, where strftime would follow the locale; tm_wday counts
    // from Sunday and tm_mon from January, both from 0, so they index directly.
    static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed",
                                                     "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[40];
    int n = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                          days[static_cast<std::size_t>(parts.tm_wday)], parts.tm_mday,
                          months[static_cast<std::size_t>(parts.tm_mon)], parts.tm_year + 1900,
                          parts.tm_hour, parts.tm_min, parts.tm_sec);
    return std::string(text, static_cast<std::size_t>(n));
}

const std::string& http_date_now() {
    // Per thread, so no lock is needed. The returned reference is to this string, which a later
    // call on the same thread may overwrite.
    thread_local std::time_t cached_time = -1;
    thread_local std::string cached;
    std::time_t now = std::time(nullptr);
    if (now != cached_time) {
        cached = format_http_date(now);
        cached_time = now;
    }
    return cached;
}

} // namespace quickserve::detail

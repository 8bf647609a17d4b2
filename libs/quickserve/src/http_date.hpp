#pragma once

#include <ctime>
#include <string>

namespace quickserve::detail {

// The time as an IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT".
[[nodiscard]] std::string format_http_date(std::time_t time);
// The current time as an IMF-fixdate (made once per second per thread).
[[nodiscard]] const std::string& http_date_now();

} // namespace quickserve::detail

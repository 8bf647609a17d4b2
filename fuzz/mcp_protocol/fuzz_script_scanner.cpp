// Script bodies from outside: the scanner reads any bytes without crashing,
// names only the problems it knows, and the script check wraps them.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/mcp/protocol/script_check.hpp>
#include <kesmo/text/utf8.hpp>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool is_known_problem(std::string_view problem) {
    for (std::string_view fixed :
         {"an unterminated ' string", "an unterminated \" string",
          "an unterminated template literal", "an unterminated /* comment",
          "a ( that is not closed", "a [ that is not closed", "a { that is not closed",
          "a ) that closes nothing", "a ] that closes nothing", "a } that closes nothing"})
        if (problem == fixed)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto problem = kesmo::mcp::find_script_body_problem(bytes);
    check(!problem || is_known_problem(*problem));

    // The same body as an assistant sends it: valid UTF-8 in a JSON string.
    std::string body;
    kesmo::text::append_lossy_utf8(body, bytes);
    const auto again = kesmo::mcp::find_script_body_problem(body);
    auto checked = kesmo::mcp::check_script(kesmo::json::Object{{"body", body}});
    check(checked.has_value() == (!again || body.empty()));
    if (!checked)
        check(checked.error().message ==
              "body has " + *again + ", which would break the exported page");
    return 0;
}

#include <kesmo/json/json.hpp>
#include <kesmo/json/nesting.hpp>

namespace kesmo::json {

Result<void> check_nesting(std::string_view text, int open_around) {
    int depth = open_around;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > max_depth)
                return fail("recursion limit exceeded");
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return {};
}

} // namespace kesmo::json

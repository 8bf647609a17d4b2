/*
 * Parses the element data embedded in the program on first use and hands out the same read-only
 * value on every later call.
 */
#include <cstdio>
#include <cstdlib>

#include <kesmo/json/embedded_json.hpp>
#include <kesmo/project/records/built_in_data.hpp>
#include <kesmo/project/records/element_data.hpp>

namespace kesmo::project {

const json::Value& element_data() {
    // A function-local static: one thread parses, concurrent first users wait.
    static const json::Value data = [] {
        auto parsed = json::parse(json::read_embedded_json(embedded::element_data_stream()));
        // A parse failure ends the process, so callers need no error path.
        if (!parsed) {
            std::fprintf(stderr, "C++ element factory templates: %s\n",
                         parsed.error().message.c_str());
            std::abort();
        }
        return std::move(*parsed);
    }();
    return data;
}

} // namespace kesmo::project

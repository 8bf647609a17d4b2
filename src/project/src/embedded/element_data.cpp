/*
 * Parses the embedded element JSON on first use and gives every caller a reference to that one
 * value, which lasts until the program exits. A parse error ends the process, so callers have no
 * failure to handle.
 */
#include <cstdio>
#include <cstdlib>

#include <kesmo/project/embedded/element_data.hpp>
#include <kesmo/project/embedded/embedded_json.hpp>

namespace kesmo::project {

const json::Value& element_data() {
    // A function-local static: one thread parses, concurrent first users wait.
    static const json::Value data = [] {
        auto parsed = json::parse(read_embedded_json(embedded::element_data_stream()));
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

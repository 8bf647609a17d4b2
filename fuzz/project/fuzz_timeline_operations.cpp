// The keyframe, timeline and playback operations on documents and arguments
// from anywhere: they never crash (the fuzz build traps undefined
// behaviour), a refusal carries a message, and a result is an object.
//
// The input is one JSON object {document, operation, arguments}; the
// operation name picks the handler by its words, as the behaviour router
// does.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/project/keyframes/keyframe_operation.hpp>
#include <kesmo/project/timelines/playback_operation.hpp>
#include <kesmo/project/timelines/timeline_operations.hpp>

#include "fuzz_checks.hpp"

namespace json = kesmo::json;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;

kesmo::Result<json::Value> run(json::Value& document, std::string_view name,
                               const json::Value& arguments) {
    if (name.find("timeline_playback") != std::string_view::npos)
        return project::timeline_playback_operation(nullptr, document, name, arguments);
    if (name.find("keyframe") != std::string_view::npos)
        return project::keyframe_operation(document, name, arguments, 3);
    if (name == "add_timeline")
        return project::add_timeline(document, arguments);
    if (name == "update_timeline")
        return project::update_timeline(document, arguments);
    return project::remove_timeline(document, arguments);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!input || !input->is_object())
        return 0;
    static const json::Value none;
    const json::Value* document = input->find("document");
    const json::Value* operation = input->find("operation");
    const json::Value* arguments = input->find("arguments");
    json::Value copy = document != nullptr ? *document : none;
    const std::string name =
        operation != nullptr && operation->is_string() ? operation->as_string() : "add_keyframe";
    auto result = run(copy, name, arguments != nullptr ? *arguments : none);
    if (result)
        check(result->is_object());
    else
        check(!result.error().message.empty());
    return 0;
}

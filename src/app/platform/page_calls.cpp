#include <kesmo/app/platform/page_calls.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

std::string command_not_allowed(std::string_view command, std::string_view label) {
    return "Command " + std::string(command) + " is not allowed in window " + std::string(label);
}

std::string command_not_found(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

Result<void> check_command_arguments(std::string_view text) {
    if (text.size() > max_command_argument_bytes)
        return fail(std::string(oversized_command_arguments));
    std::size_t first = 0;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t' ||
                                   text[first] == '\n' || text[first] == '\r'))
        ++first;
    // Lone surrogates and nesting past the reader's limit fail here too.
    if (first == text.size() || text[first] != '{' || !json::validate(text))
        return fail(std::string(malformed_command_call));
    return {};
}

void deliver_page_call(const std::function<Admission(const Invocation&)>& admit,
                       const std::function<bool(Invocation)>& handle, Invocation invocation) {
    const Admission admission = admit ? admit(invocation) : Admission::not_allowed;
    if (admission == Admission::unknown) {
        invocation.responder->reject(command_not_found(invocation.command));
        return;
    }
    if (admission != Admission::admitted) {
        invocation.responder->reject(command_not_allowed(invocation.command, invocation.label));
        return;
    }
    auto responder = invocation.responder;
    const std::string name = invocation.command;
    if (!handle || (!handle(std::move(invocation)) && !responder->answered()))
        responder->reject(command_not_found(name));
}

} // namespace kesmo::app

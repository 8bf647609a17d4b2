#include "command_channel.hpp"

#include <cstdio>
#include <memory>

#include <sys/random.h>

#include <kesmo/app/platform/page_calls.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app::gtk {

namespace {

struct GFree {
    void operator()(char* text) const { g_free(text); }
};

std::optional<std::string> string_member(JSCValue* object, const char* name) {
    JSCValue* member = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    if (member != nullptr && jsc_value_is_string(member)) {
        std::unique_ptr<char, GFree> bytes(jsc_value_to_string(member));
        if (bytes)
            text = std::string(bytes.get());
    }
    if (member != nullptr)
        g_object_unref(member);
    return text;
}

bool same_key(std::string_view given, std::string_view key) {
    if (given.size() != key.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ key[i]);
    return difference == 0;
}

} // namespace

std::string new_bridge_key() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
        else if (errno != EINTR)
            std::abort(); // no randomness: no channel worth having
    }
    std::string key;
    char hex[3];
    for (unsigned char byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        key += hex;
    }
    return key;
}

std::string bridge_script(std::string_view key, std::string_view label) {
    // Everything the calls need is taken before the page's own scripts run.
    return "(() => {\n"
           "  'use strict';\n"
           "  const handler = window.webkit.messageHandlers." +
           std::string(channel_name) +
           ";\n"
           "  const post = handler.postMessage.bind(handler);\n"
           "  const stringify = JSON.stringify;\n"
           "  const parse = JSON.parse;\n"
           "  const isArray = Array.isArray;\n"
           "  const key = " +
           json::quote(key) +
           ";\n"
           "  const malformed = " +
           json::quote(malformed_command_call) +
           ";\n"
           "  const oversized = " +
           json::quote(oversized_command_arguments) +
           ";\n"
           "  const limit = " +
           std::to_string(max_command_argument_bytes) +
           ";\n"
           "  const plain = (name, value) => {\n"
           "    if (typeof value === 'function' || typeof value === 'symbol') throw malformed;\n"
           "    return value;\n"
           "  };\n"
           "  const invoke = (name, args) => {\n"
           "    if (typeof name !== 'string' || typeof args !== 'object' || args === null ||\n"
           "        isArray(args)) return Promise.reject(malformed);\n"
           "    let text;\n"
           "    try { text = stringify(args, plain); } catch { return Promise.reject(malformed); "
           "}\n"
           "    // More UTF-16 units than the limit is more bytes than it, too.\n"
           "    if (text.length > limit) return Promise.reject(oversized);\n"
           "    return post({ key, name, args: text }).then(\n"
           "      (answer) => parse(answer),\n"
           "      (error) => {\n"
           "        throw error && typeof error.message === 'string' ? error.message : "
           "String(error);\n"
           "      });\n"
           "  };\n"
           "  Object.defineProperty(window, 'kesmoNative', {\n"
           "    value: Object.freeze({ invoke, label: " +
           json::quote(label) +
           " }),\n"
           "  });\n"
           "})();\n";
}

Result<ChannelCall> read_channel_message(JSCValue* message, std::string_view key,
                                         std::string_view label) {
    const bool object = message != nullptr && jsc_value_is_object(message) &&
                        !jsc_value_is_array(message) && !jsc_value_is_function(message);
    const auto name = object ? string_member(message, "name") : std::nullopt;
    const auto given = object ? string_member(message, "key") : std::nullopt;
    if (!given || !same_key(*given, key))
        return fail(command_not_allowed(name.value_or(""), label));
    auto arguments = string_member(message, "args");
    if (!name || !arguments)
        return fail(std::string(malformed_command_call));
    KESMO_TRY(check_command_arguments(*arguments));
    return ChannelCall{std::move(*name), std::move(*arguments)};
}

} // namespace kesmo::app::gtk

#pragma once

// The pages' door to the native side. Each web view gets a user script, run
// at document start in the top frame of application pages only, that defines
// window.kesmoNative.invoke(name, args) (a promise of the command's result,
// rejected with its error text) and window.kesmoNative.label.
//
// WebKit does not say which frame posted a message, and every frame of the
// view can reach the message handler. So the script holds a key of its view
// in its closure and sends it with every call: a message without it comes
// from somewhere else (another origin's frame) and is refused.

#include <string>
#include <string_view>

#include <jsc/jsc.h>

#include <kesmo/error.hpp>

namespace kesmo::app::gtk {

inline constexpr const char* channel_name = "kesmo";

// 128 random bits as hexadecimal.
[[nodiscard]] std::string new_bridge_key();

[[nodiscard]] std::string bridge_script(std::string_view key, std::string_view label);

struct ChannelCall {
    std::string command;
    std::string arguments; // a JSON object's text
};

// A message as it reached the handler of the view whose key is given:
// "Command <name> is not allowed in window <label>" without the key,
// "Malformed command call" or the size refusal for what the call carries.
[[nodiscard]] Result<ChannelCall> read_channel_message(JSCValue* message, std::string_view key,
                                                       std::string_view label);

} // namespace kesmo::app::gtk

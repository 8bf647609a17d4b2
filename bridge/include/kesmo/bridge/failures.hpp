#pragma once

// The JSON-RPC errors that the bridge answers itself, in one table.

#include <string>
#include <string_view>

namespace kesmo::bridge {

enum class Failure {
    too_deep,                    // -32600
    not_json,                    // -32700
    not_object_or_array,         // -32600
    empty_batch,                 // -32600
    batch_item_not_object,       // -32600
    notification_without_method, // -32600
    no_method,                   // -32600
    bad_id,                      // -32600
    bad_version,                 // -32600
    no_reply,                    // -32603: the app's answer held no response
    rejected,                    // -32603: the app refused the HTTP request
    offline,                     // -32000: the app is not running
};

// The JSON-RPC error code of a failure.
[[nodiscard]] int error_code(Failure failure);

// The fixed message of a failure; empty for rejected and offline, whose
// messages are made at run time.
[[nodiscard]] std::string_view error_message(Failure failure);

// {"jsonrpc":"2.0","id":<id>,"error":{"code":<code>,"message":"<message>"}}
// The id is JSON text; the message goes in as it stands, so it must need no
// escaping (every fixed message here does not).
[[nodiscard]] std::string error_reply(std::string_view id_text, Failure failure);
[[nodiscard]] std::string error_reply(std::string_view id_text, Failure failure,
                                      std::string_view message);

} // namespace kesmo::bridge

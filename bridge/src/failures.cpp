/*
 * Looks up code and message for each Failure in one table and pastes them into a JSON-RPC error
 * line. The enumerator's number is the row's index, so table and enum must keep the same order.
 */
#include <array>
#include <cassert>

#include <kesmo/bridge/failures.hpp>

namespace kesmo::bridge {

namespace {

struct Row {
    Failure failure;
    int code;
    std::string_view message;
};

// A new Failure needs its row at the same position as its enumerator. Messages must hold no quote,
// backslash or control character, because error_reply does not escape them.
constexpr std::array rows = {
    Row{Failure::too_deep, -32600, "The message nests arrays or objects more than 256 levels deep"},
    Row{Failure::not_json, -32700, "Parse error: the message is not valid JSON"},
    Row{Failure::not_object_or_array, -32600, "Invalid Request: expected a JSON object or array"},
    Row{Failure::empty_batch, -32600, "Invalid Request: the batch is empty"},
    Row{Failure::batch_item_not_object, -32600, "Invalid Request: a batch item is not an object"},
    Row{Failure::notification_without_method, -32600,
        "Invalid Request: a notification needs a method name"},
    Row{Failure::no_method, -32600, "The request has no method"},
    Row{Failure::bad_id, -32600, "The id must be a string or a number"},
    Row{Failure::bad_version, -32600, "Invalid JSON-RPC version"},
    Row{Failure::no_reply, -32603, "The app sent no JSON-RPC reply"},
    Row{Failure::rejected, -32603, {}},
    Row{Failure::offline, -32000, {}},
};

constexpr const Row& row_of(Failure failure) {
    const Row& row = rows[static_cast<std::size_t>(failure)];
    // Catches a row out of order in builds with assertions on; with NDEBUG the wrong row would be
    // returned silently.
    assert(row.failure == failure);
    return row;
}

} // namespace

int error_code(Failure failure) {
    return row_of(failure).code;
}

std::string_view error_message(Failure failure) {
    return row_of(failure).message;
}

std::string error_reply(std::string_view id_text, Failure failure) {
    return error_reply(id_text, failure, error_message(failure));
}

// The id "7" with empty_batch gives
// {"jsonrpc":"2.0","id":7,"error":{"code":-32600,"message":"Invalid Request: the batch is
// empty"}}. A string id must arrive with its quotes.
std::string error_reply(std::string_view id_text, Failure failure, std::string_view message) {
    std::string reply = R"({"jsonrpc":"2.0","id":)";
    reply += id_text;
    reply += R"(,"error":{"code":)";
    reply += std::to_string(error_code(failure));
    reply += R"(,"message":")";
    reply += message;
    reply += R"("}})";
    return reply;
}

} // namespace kesmo::bridge

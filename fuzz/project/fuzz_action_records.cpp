// Action records, listener operations and function bodies from anywhere,
// against a fixed small document: nothing crashes or trips a sanitizer, and
// every answer is a record of the right shape or a message.
//
// The input is read as JSON: the value is a stored record for action_to_api,
// an API record for action_from_api (for a listener and a trigger, in a
// project and a symbol document) and listener operation arguments; each
// item of an array is used the same way. The input's bytes are also the body
// of a function for the syntax check.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/project/behaviours/action_records.hpp>
#include <kesmo/project/behaviours/event_listeners.hpp>
#include <kesmo/project/behaviours/script_syntax.hpp>

#include "fuzz_checks.hpp"

namespace json = kesmo::json;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;

const json::Value& document() {
    static const json::Value value = *json::parse(R"({
      "scenes": [{"id": 1, "name": "One", "nextChildId": 1010,
        "events": [{"event": 100, "action": 2, "event_value": {}, "action_data": {"timeline_id": -1}}],
        "children": [{"id": 1001, "type": 7, "name": "Sym"}, {"id": 1002, "type": 2, "name": "Clip"},
                     {"id": 1003, "type": 6, "name": "G", "children": [{"id": 1004, "type": 4, "name": "T"}]}],
        "timelines": {"timelines": [{"id": 1, "name": "Main"}, {"id": 2, "name": "Side"}]}},
        {"id": 2, "name": "Two"}],
      "acrossScenes": [{"id": 100, "children": [{"id": 5, "type": 0, "name": "Pic"}]}],
      "scripts": {"current_id": 1, "functions": [{"id": 1, "type": 0, "name": "go", "params": [], "content": ""}]},
      "resources": [{"id": 1, "type": 0, "name": "a.png"}]
    })");
    return value;
}

void check_record(const kesmo::Result<json::Value>& record) {
    if (!record) {
        check(!record.error().message.empty());
        return;
    }
    check(record->is_object());
    check(record->find("action") != nullptr && record->find("action")->as_integer().has_value());
    check(record->find("event") != nullptr && record->find("event_value") != nullptr);
    const json::Value* data = record->find("action_data");
    check(data != nullptr && data->is_object());
    // What was stored lists again.
    check(project::action_to_api(*record).has_value());
}

void run_value(const json::Value& value) {
    const json::Value& doc = document();
    const json::Value* scene = &doc.find("scenes")->as_array()[0];
    auto api = project::action_to_api(value);
    if (api) {
        check(api->find("action") != nullptr && api->find("action")->is_string());
        check(api->find("action_params") != nullptr && api->find("action_params")->is_object());
    } else {
        check(!api.error().message.empty());
    }
    for (auto role : {project::DocumentRole::Project, project::DocumentRole::Symbol}) {
        check_record(project::action_from_api(doc, scene, value, 100, std::nullopt, role));
        check_record(project::action_from_api(doc, nullptr, value, 200, 5, role));
    }
    if (value.is_object()) {
        for (std::string_view operation : {"list_event_listeners", "add_event_listener",
                                           "update_event_listener", "remove_event_listener"}) {
            json::Value copy = doc;
            auto result = project::event_listener_operation(copy, operation, value,
                                                            project::DocumentRole::Preloader);
            check(result ? result->is_object() : !result.error().message.empty());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto checked =
        project::check_function_syntax("\tfunction f(a,b) {\n" + std::string(bytes) + "\n}");
    check(checked || !checked.error().message.empty());

    auto input = json::parse(bytes);
    if (!input)
        return 0;
    run_value(*input);
    if (input->is_array())
        for (const json::Value& item : input->as_array())
            run_value(item);
    return 0;
}

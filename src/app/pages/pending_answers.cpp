// The pending-edit answers: timeline_finished and answer_file_prompt.

#include <kesmo/app/documents/file_prompts.hpp>
#include <kesmo/app/documents/pending_edits.hpp>
#include <kesmo/app/pages/edit.hpp>

namespace kesmo::app {

Result<json::Value> timeline_finished_body(CommandCall& call) {
    KESMO_TRY(finish_timeline_request(call.app, call.label, *call.get<std::string>("document"),
                                      *call.get<std::string>("page"),
                                      *call.get<std::string>("token"), *call.get<bool>("valid"),
                                      call.get<std::string>("unavailable")));
    return json::Value(nullptr);
}

Result<json::Value> answer_file_prompt_body(CommandCall& call) {
    return answer_file_prompt(call.app, call.label, *call.get<std::string>("token"),
                              *call.get<std::string>("choice"),
                              call.get<json::Value>("destination"));
}

} // namespace kesmo::app

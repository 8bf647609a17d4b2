#pragma once

// The project command group: the session lookups of the related documents
// and the symbol levels, the default location of new projects, the
// agreement answer, quitting, and connecting an assistant.

#include <kesmo/app/pages/dispatch.hpp>

namespace kesmo::app {

[[nodiscard]] Result<json::Value> related_documents(CommandCall& call);
[[nodiscard]] Result<json::Value> symbol_stack(CommandCall& call);
[[nodiscard]] Result<json::Value> open_symbol_level_body(CommandCall& call);
[[nodiscard]] Result<json::Value> open_related_document_body(CommandCall& call);
[[nodiscard]] Result<json::Value> new_project_location(CommandCall& call);
// The task of creating a project on the blocking pool, and the folder
// picker of the New Project and destination dialogs (null when cancelled).
[[nodiscard]] Result<json::Value> create_project_body(CommandCall& call);
[[nodiscard]] Result<json::Value> choose_project_folder_body(CommandCall& call);
[[nodiscard]] Result<json::Value> license_answer(CommandCall& call);
[[nodiscard]] Result<json::Value> quit_application(CommandCall& call);
[[nodiscard]] Result<json::Value> connect_ai_agent(CommandCall& call);

} // namespace kesmo::app

#pragma once

// The documents' answers to the shell below them: the launch queue opens
// paths and reports failed opens, the quit road closes every document.

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// Opening, failure reports and close all, as the shell asks for them.
[[nodiscard]] DocumentRequests shell_document_requests();

} // namespace kesmo::app

#pragma once

// The document services of the shell: the hooks by which launches, the
// assistant and the quit road open and close documents.

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// Fills the shell's hooks for opening and closing documents.
void register_document_services(App& app);

} // namespace kesmo::app

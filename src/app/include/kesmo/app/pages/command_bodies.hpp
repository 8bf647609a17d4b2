#pragma once

// The bodies of the page commands, one table for every command group.

#include <kesmo/app/state/app.hpp>

namespace kesmo::app {

// Gives every built command its body.
void register_page_commands(App& app);

} // namespace kesmo::app

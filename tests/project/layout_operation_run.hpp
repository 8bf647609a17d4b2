#pragma once

// Layout operations run through the edit driver as their callers run them.

#include <string_view>

#include <kesmo/project/layouts/layout_operation.hpp>

#include "operation_run.hpp"

namespace kesmo::project::testing {

using LayoutRun = OperationRun;

inline LayoutRun run_layout_operation(Project& project, std::string_view name,
                                      const json::Value& arguments) {
    return run_document_operation(
        project,
        [&](json::Value& document) {
            return apply_layout_operation(name, arguments, project, document);
        },
        "Change Layout");
}

} // namespace kesmo::project::testing

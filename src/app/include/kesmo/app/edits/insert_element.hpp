#pragma once

// One insertion request (type, layer, resource, parent, properties) checked
// and handed to element creation; the caller commits with its undo name.

#include <kesmo/app/edits/edit_row.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::app {

// The outcome carries {scene_id, layer, element_id, name, type}.
[[nodiscard]] Result<project::EditOutcome<json::Value>>
insert_typed_element(const project::Project& project, const json::Value& request);

// The first description whose `resource_id` equals the value, or null.
[[nodiscard]] const json::Value* find_described_resource(const json::Value* descriptions,
                                                         const json::Value& resource_id);

// The edit command's row of the Insert menu and the toolbar's insertions.
[[nodiscard]] EditRowBody insert_row;

inline constexpr EditRow insert_element_rows[] = {
    {"insert-element", insert_row, PendingStep::Finish, StageWrite::Own, Relation::Read,
     Playback::Stop, OwnSymbol::Refused, Refresh::Document},
};

} // namespace kesmo::app

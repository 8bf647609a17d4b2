#pragma once

// Session edits the application's tests commit.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/app/state/session.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::app::testing {

// Names the element `id` at the top of the first scene, as an edit of scene
// 1 that selects `selected` afterwards.
inline SessionEdit rename_element(const Session& session, std::int64_t id, std::string name,
                                  std::vector<std::int64_t> selected = {}) {
    auto outcome =
        project::apply_manifest_edit(session.project(), [&](json::Value& document) -> Result<void> {
            for (auto& child : document.at_pointer("/scenes/0/children")->as_array())
                if (child.find("id")->as_integer() == id)
                    child.as_object().set("name", name);
            return {};
        });
    EXPECT_TRUE(outcome);
    return SessionEdit{std::move(*outcome), 1, std::move(selected)};
}

} // namespace kesmo::app::testing

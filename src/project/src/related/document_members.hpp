#pragma once

// Members of a manifest's `document` replaced by new JSON texts, with one
// parse of the manifest for all of them.

#include <string>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

struct DocumentMember {
    std::string name;
    std::string value; // JSON text
};

// Each member's value replaced (its last occurrence), or the member
// inserted before the closing brace of `document`; then the text is parsed
// again, keeping history and side state and making no undo step. Fails with
// "Missing document" or the writer's or reader's errors, leaving the
// project unchanged.
[[nodiscard]] Result<void> set_document_members(Project& project,
                                                const std::vector<DocumentMember>& members);

} // namespace kesmo::project

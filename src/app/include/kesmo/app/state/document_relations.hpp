#pragma once

// The related documents' entries: which document a label's document was
// opened from, its owner chain and its family.

#include <string>
#include <vector>

#include <kesmo/app/state/app.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::app {

[[nodiscard]] RelationEntry relation_of_label(App& app, const std::string& label);
// The entry an open records: kind and id from the link's key, owner and
// parent level both the document it was opened from.
[[nodiscard]] RelationEntry related_entry_of(project::RelatedLink link, const std::string& owner);
// The editing level a related document was opened from.
[[nodiscard]] const std::string& parent_level_of(const RelationEntry& entry);

// Walks over owner labels keep the labels they visited, so a damaged map
// ends them instead of looping with Relations locked.
// The end of the label's owner chain: the label itself for a root.
[[nodiscard]] std::string root_document_label(const RelationMap& relations, std::string label);
// The label's family: the label, then the documents each listed one owns,
// in label order, breadth first, each once.
[[nodiscard]] std::vector<std::string> related_targets_of(const RelationMap& relations,
                                                          const std::string& label);
[[nodiscard]] std::string owner_document_label(App& app, const std::string& label);

} // namespace kesmo::app

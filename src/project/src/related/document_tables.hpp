#pragma once

// The members of a manifest's `document` that related documents share with
// their parent or are listed from, read in one pass without building the
// rest of the tree, which is only checked to be JSON. A repeated member
// counts by its last value, as the tree reader's.

#include <optional>
#include <string_view>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/related/related_documents.hpp>

namespace kesmo::project {

struct DocumentTables {
    bool has_document = false;              // the top level is an object with `document`
    std::optional<json::Value> resources;   // `document.resources`
    std::optional<json::Value> scripts;     // `document.scripts`
    std::optional<json::Value> custom_flag; // `document.hasCustomLoader`
};

// Fails with the JSON reader's error. With TextCheck::Done (the text of a
// parsed project, or a state of its history) only the tables themselves are
// read; the rest of the text is passed over unchecked.
[[nodiscard]] Result<DocumentTables>
read_document_tables(std::string_view manifest_text,
                     json::TextCheck check = json::TextCheck::Needed);

// Whether a stored manifest with these tables has a custom preloader as
// parse_stored_envelope reads it (false where that reader fails).
[[nodiscard]] bool stored_custom_loader(const DocumentTables& tables);

// The related documents the tables list (list_related_documents).
[[nodiscard]] Result<std::vector<RelatedEntry>> related_entries(const DocumentTables& tables);

// The text resource file names of a resource table (text_resource_file_names).
[[nodiscard]] Result<std::set<std::string>> text_resource_names(const json::Value* resources);

} // namespace kesmo::project

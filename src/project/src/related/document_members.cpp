/*
 * Edits the manifest as text and then parses it anew, so what no splice touches keeps its wording.
 * Each splice is measured on the original text, and the project is replaced only after the new
 * text has parsed.
 */
#include "related/document_members.hpp"

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>

namespace kesmo::project {

Result<void> set_document_members(Project& project, const std::vector<DocumentMember>& members) {
    const SharedText text = KESMO_TRY(current_manifest_text(project));
    const json::RawObject top = KESMO_TRY(json::read_raw_object(text));
    const json::Span* document = top.find("document");
    if (!document)
        return fail("Missing document");
    const json::RawObject inner = KESMO_TRY(json::read_raw_object(text, *document));

    std::vector<TextSplice> splices;
    std::string inserted;
    // Tells whether the next new member needs a comma: with members a and b, an empty object
    // receives "a":1,"b":2, while one that has members receives ,"a":1,"b":2.
    bool has_members = !inner.members.empty();
    for (const DocumentMember& member : members) {
        if (const json::Span* value = inner.find(member.name)) {
            splices.push_back(TextSplice{value->start, value->end, member.value});
            continue;
        }
        if (has_members)
            inserted.push_back(',');
        has_members = true;
        json::append_quoted(inserted, member.name);
        inserted.push_back(':');
        inserted += member.value;
    }
    if (!inserted.empty())
        splices.push_back(TextSplice{document->end - 1, document->end - 1, std::move(inserted)});

    Project fresh = KESMO_TRY(parse_manifest(apply_text_splices(text, std::move(splices))));
    carry_over_project_state(fresh, project);
    commit_project(project, fresh);
    return {};
}

} // namespace kesmo::project

/*
 * Adds the web fonts used in the text of copied elements to the copied assets, matching live font
 * records of the document by family name.
 */
#include <set>
#include <string>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/clipboard/copied_fonts.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/html/text_fonts.hpp>

namespace kesmo::project {

Result<void> copy_used_font_resources(CopiedAssets& assets, const ProjectState& project,
                                      ResourceSource& source, const json::Value& document,
                                      const json::Array& elements) {
    std::set<std::string> families;
    for (const json::Value& element : elements) {
        FontUses uses;
        collect_text_fonts(element, uses);
        for (const FontUse& use : uses)
            families.insert(use.family);
    }
    if (families.empty())
        return {};
    for (const json::Value& record : json::array_at_key(&document, "resources")) {
        const json::Value* deleted = record.find("deleted");
        auto family = web_font_family(record);
        if (json::integer_at(record, "type") != 4 || (deleted != nullptr && deleted->is_true()) ||
            !family || !families.contains(*family))
            continue;
        std::int64_t id = KESMO_TRY(required_id_member(record, "id"));
        // Already carried as a direct reference.
        if (assets.resources.contains(id))
            continue;
        // A font whose files cannot be listed or read is left behind instead of failing the copy.
        auto names = copied_resource_files(record);
        if (!names)
            continue;
        // Filled apart from `assets`, so a font given up halfway leaves nothing there.
        CopiedResource copied;
        copied.entry = record;
        bool readable = true;
        for (const std::string& name : *names) {
            auto bytes = read_resource_bytes(project, source, name);
            if (!bytes) {
                readable = false;
                break;
            }
            copied.files.insert_or_assign(name, std::move(*bytes));
        }
        if (!readable)
            continue;
        assets.resources.emplace(id, std::move(copied));
        // The mark lets plan_asset_paste drop this font when the destination already has its
        // family.
        assets.web_fonts.insert(id);
    }
    return {};
}

} // namespace kesmo::project

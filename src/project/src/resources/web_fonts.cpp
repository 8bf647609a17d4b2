#include <set>

#include <kesmo/json/json_members.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/resources/web_fonts.hpp>

namespace kesmo::project {

namespace {

const json::Value* web_font_family(const json::Value& entry) {
    if (json::integer_at(entry, "type") != static_cast<std::int64_t>(ResourceKind::font) ||
        is_deleted_resource(entry))
        return nullptr;
    const json::Value* descriptor = entry.find("googlefont");
    if (descriptor == nullptr || !descriptor->is_object())
        return nullptr;
    const json::Value* family = descriptor->find("family");
    return family != nullptr && family->is_string() ? family : nullptr;
}

// Two changes in a row as one change against the first one's base.
template <class R, class S>
EditOutcome<NoResult> chained(EditOutcome<R> first, EditOutcome<S> second) {
    if (!first.changed)
        return EditOutcome<NoResult>{std::move(second.changed), NoResult{}, std::move(second.base),
                                     std::move(second.splices)};
    if (!second.changed)
        return EditOutcome<NoResult>{std::move(first.changed), NoResult{}, std::move(first.base),
                                     std::move(first.splices)};
    std::vector<TextSplice> splices =
        chain_text_splices(first.base.view(), std::move(first.splices), std::move(second.splices));
    return EditOutcome<NoResult>{std::move(second.changed), NoResult{}, std::move(first.base),
                                 std::move(splices)};
}

} // namespace

Result<json::Array> list_web_font_resources(const Project& project) {
    const json::Value document = KESMO_TRY(read_manifest_document(project));
    json::Array fonts;
    for (const json::Value& entry : *KESMO_TRY(resource_table(document))) {
        if (web_font_family(entry) == nullptr)
            continue;
        json::Value font = *entry.find("googlefont");
        const json::Value* id = entry.find("id");
        font.as_object().set("resource_id", id != nullptr ? *id : json::Value());
        font.as_object().set("file_name", resource_file_name(entry));
        fonts.push_back(std::move(font));
    }
    return fonts;
}

Result<EditOutcome<NoResult>> apply_font_selection(const Project& project,
                                                   const std::filesystem::path& project_path,
                                                   const std::vector<std::string>& previous,
                                                   const std::vector<std::string>& selected,
                                                   std::map<std::string, FontDownload>& downloads) {
    // 1-2. The page's families are still the project's.
    const json::Array current = KESMO_TRY(list_web_font_resources(project));
    std::set<std::string> families;
    for (const json::Value& font : current)
        families.insert(font.find("family")->as_string());
    if (std::set<std::string>(previous.begin(), previous.end()) != families)
        return fail("The project fonts changed");
    // 3. A selection of distinct, named families.
    const std::set<std::string> chosen(selected.begin(), selected.end());
    if (chosen.size() != selected.size() || chosen.contains(""))
        return fail("Invalid font selection");

    EditOutcome<NoResult> outcome{std::nullopt, NoResult{}, {}, {}};
    // 4. Families no longer chosen, in one edit.
    std::set<std::int64_t> dropped;
    for (const json::Value& font : current)
        if (!chosen.contains(font.find("family")->as_string()))
            if (std::optional<std::int64_t> id = json::integer_at(font, "resource_id"))
                dropped.insert(*id);
    if (!dropped.empty()) {
        auto removal =
            KESMO_TRY(apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
                json::Array* entries = json::array_at(&document, "resources");
                if (entries == nullptr)
                    return fail("Invalid resources");
                for (json::Value& entry : *entries)
                    if (std::optional<std::int64_t> id = json::integer_at(entry, "id");
                        id && dropped.contains(*id))
                        entry.as_object().set("deleted", true);
                return {};
            }));
        outcome = chained(std::move(outcome), std::move(removal));
    }
    // 5. New families, in the selected order.
    for (const std::string& family : selected) {
        if (families.contains(family))
            continue;
        auto download = downloads.find(family);
        if (download == downloads.end() || download->second.file_name.empty())
            return fail("Missing downloaded font");
        FontDownload taken = std::move(download->second);
        downloads.erase(download);
        const json::Value* named = taken.descriptor && taken.descriptor->is_object()
                                       ? taken.descriptor->find("family")
                                       : nullptr;
        if (named == nullptr || !named->is_string() || named->as_string() != family)
            return fail("Downloaded font family changed");
        const Project& base = outcome.changed ? *outcome.changed : project;
        const json::Value args(json::Object{{"google_font", family}});
        ResourceFileInput input{std::move(taken.file_name), std::move(taken.bytes),
                                std::move(taken.descriptor)};
        auto added = KESMO_TRY(
            apply_resource_operation(base, project_path, "add_resource", args, input, {}));
        outcome = chained(std::move(outcome), std::move(added));
    }
    return outcome;
}

} // namespace kesmo::project

/*
 * Turns a symbol file into an add_resource edit on a project, bringing along the assets the symbol
 * refers to. Data runs from the file's manifest to a stored document, to the ids it refers to, to
 * the assets gathered under those ids, to a paste plan against the destination. The plan is
 * resolved into the document and written to a clone, and the symbol is added to that same clone.
 * The given project stays untouched throughout, so stopping early leaves nothing to undo.
 */
#include <kesmo/project/clipboard/clipboard_assets.hpp>
#include <kesmo/project/clipboard/symbol_import.hpp>
#include <kesmo/project/document/diff.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/model/resources/resource_operations.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/records/saturating.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

namespace {

std::uint64_t bytes_gathered(const CopiedAssets& assets) {
    std::uint64_t read = 0;
    for (const auto& [id, resource] : assets.resources)
        for (const auto& [name, bytes] : resource.files)
            read = saturating::add_sizes(read, bytes.size());
    return read;
}

} // namespace

Result<std::optional<EditOutcome<json::Value>>>
import_symbol_file(const Project& project, const std::filesystem::path& project_path,
                   const std::filesystem::path& path, std::string_view file_name,
                   const json::Value& name, const SymbolReadProgress& progress) {
    // 1-2. The symbol file as a project; its document, as the resource will hold it.
    const Project symbol = KESMO_TRY(open_project_file(path, nullptr));
    const json::Value manifest = KESMO_TRY(json::parse(KESMO_TRY(write_manifest_text(symbol))));
    const json::Value* found = manifest.find("document");
    // Without a "document" member an empty value goes on to stored_symbol_document, which refuses
    // anything but an object, so the import ends there with an error.
    const json::Value document = found ? *found : json::Value();
    json::Value stored = KESMO_TRY(stored_symbol_document(document));
    // 3-6. What it uses, nested symbols bringing theirs, read from its own package.
    ReferencedIds referenced;
    collect_referenced_ids(stored, referenced);
    ResourceSource source = KESMO_TRY(open_resource_source(path));
    const CopiedAssets assets = KESMO_TRY(referenced_assets(document, referenced, symbol, source));
    // Called once, after gathering and before planning. A false answer gives an empty optional,
    // which callers can tell apart from a failure.
    if (!progress(bytes_gathered(assets)))
        return std::nullopt;
    // 7-9. Into the destination as pasted assets do.
    const json::Value destination = KESMO_TRY(json::parse(KESMO_TRY(write_manifest_text(project))));
    const json::Value* destination_document = destination.find("document");
    ResourceSource own = KESMO_TRY(open_project_resources(project_path));
    PastedAssets plan = KESMO_TRY(
        plan_asset_paste(assets, project, own,
                         destination_document ? *destination_document : json::Value(), referenced));
    // Must come before `stored` is written out as the new resource's file below.
    KESMO_TRY(resolve_clipboard_reference(plan, stored));
    Project copy = clone_project(project);
    KESMO_TRY(write_destination_asset_tables(plan, copy));
    // 10. The symbol itself, its document compact.
    json::Object changes;
    // A name of another kind is left out, and the operation then gets empty changes.
    if (name.is_string())
        changes.set("name", name);
    auto outcome = KESMO_TRY(apply_resource_operation(
        copy, project_path, "add_resource", json::Object{{"changes", std::move(changes)}},
        ResourceFileInput{std::string(file_name), FileBytes(json::write_compact(stored))}, {}));
    if (!outcome.changed)
        return outcome;
    // The assets' tables changed too: the step leads from the project given.
    outcome.base = project.text;
    outcome.splices = text_difference(project.text.view(), outcome.changed->text.view());
    return outcome;
}

} // namespace kesmo::project

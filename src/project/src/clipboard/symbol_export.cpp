#include <kesmo/project/clipboard/clipboard_assets.hpp>
#include <kesmo/project/clipboard/symbol_export.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/package_writer.hpp>
#include <kesmo/project/model/resources/stored_resources.hpp>
#include <kesmo/project/related/working_copy.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

namespace {

namespace fs = std::filesystem;

// The export's folder holds a copy of the parent's unsaved work: it goes
// with the export, whichever way the export ends.
class RemovedFolder {
public:
    RemovedFolder(FileSystem& files, fs::path path) : m_files(files), m_path(std::move(path)) {}
    RemovedFolder(const RemovedFolder&) = delete;
    RemovedFolder& operator=(const RemovedFolder&) = delete;
    ~RemovedFolder() { (void)remove_tree(m_files, m_path); }

private:
    FileSystem& m_files;
    fs::path m_path;
};

json::Value empty_script_table() {
    return json::Object{{"current_id", json::Value::integer(0)}, {"functions", json::Array{}}};
}

} // namespace

Result<void> build_symbol_export(const Project& parent, const fs::path& parent_path,
                                 std::int64_t symbol_id, const fs::path& output,
                                 FileSystem& files) {
    // 1., 2. The symbol's document as its editor would see it, with the
    // parent's tables, in a folder of the export's own.
    const fs::path folder = KESMO_TRY(create_working_folder(files));
    const RemovedFolder removed(files, folder);
    const WorkingCopy located = KESMO_TRY(open_related_working_copy(
        parent, parent_path, folder, RelatedKind::Symbol, symbol_id, nullptr, files));

    // 3.-5. The export manifest keeps none of the parent's output settings.
    json::Value manifest = KESMO_TRY(read_manifest(located.project));
    if (manifest.is_object()) {
        manifest.as_object().erase("locations");
        manifest.as_object().erase("htmlExportConfig");
        manifest.as_object().set("videoConfig", json::Object{});
    }
    json::Value* document = manifest.find("document");
    // Anything but an object is refused here, so `document` is one below.
    json::Value stored = KESMO_TRY(stored_symbol_document(document ? *document : json::Value()));

    // 6.-8. What the symbol uses, read from the parent as it stands.
    ReferencedIds referenced;
    collect_referenced_ids(stored, referenced);
    ResourceSource parent_source = KESMO_TRY(open_project_resources(parent_path));
    const CopiedAssets assets =
        KESMO_TRY(referenced_assets(*document, referenced, parent, parent_source));

    // 9., 10. With empty tables every asset is new, numbered from 1.
    document->as_object().set("resources", json::Array{});
    document->as_object().set("scripts", empty_script_table());
    const Project empty = KESMO_TRY(parse_manifest(json::write_compact(manifest)));

    // 11.-13. File names are checked against the export's own storage, which
    // is empty, not the located copy's folder: names stay, and two exports of
    // one symbol agree byte for byte.
    ResourceSource export_source = KESMO_TRY(open_project_resources(empty.file_path));
    PastedAssets plan =
        KESMO_TRY(plan_asset_paste(assets, empty, export_source, *document, referenced));
    KESMO_TRY(resolve_clipboard_reference(plan, stored));

    // 14.-16. The stored members over the located ones, the tables filled
    // from the plan.
    for (auto& [name, value] : stored.as_object())
        document->as_object().set(name, std::move(value));
    Project exported = KESMO_TRY(parse_manifest(json::write_compact(manifest)));
    KESMO_TRY(write_destination_asset_tables(plan, exported));

    // 17. Every file the export needs is in memory by now.
    return save_package(exported, located.project.file_path, output, Replace::Refuse, {}, files);
}

} // namespace kesmo::project

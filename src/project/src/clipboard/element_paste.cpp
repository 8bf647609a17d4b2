/*
 * Puts an already placed layer of copied elements into a scene, along with the asset records it
 * depends on. If the assets are already present in the same project, the layer goes in unchanged.
 * Otherwise the ids it refers to drive a plan, its references are rewritten through that plan, and
 * layer and records are inserted in one edit. Files are stored last, against the project that the
 * edit returned.
 */
#include <kesmo/project/clipboard/element_paste.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

namespace {

// The layer and the plan's records go in through one run of the edit driver.
Result<PastedElements> insert_layer(const Project& project, std::int64_t scene_id,
                                    CopiedLayer layer, const PastedAssets* plan = nullptr) {
    const SceneOperation operation = scene_edit::PasteElements{std::move(layer)};
    auto outcome = KESMO_TRY(apply_manifest_edit(
        project,
        [&](json::Value& document) -> Result<SceneEdit> {
            SceneEdit edit =
                KESMO_TRY(apply_scene_operation(document, project, scene_id, operation));
            if (plan)
                KESMO_TRY(append_asset_records(*plan, document));
            return edit;
        },
        CounterScope::scene(scene_id)));
    // An edit that changed nothing hands back a copy of the input project, so callers have a
    // project to continue with either way.
    return PastedElements{outcome.changed ? std::move(*outcome.changed) : project,
                          std::move(outcome.result)};
}

} // namespace

Result<PastedElements> paste_clipboard_assets(const Project& project,
                                              const std::filesystem::path& project_path,
                                              std::int64_t scene_id, const json::Value& destination,
                                              const CopiedElements& copy, bool same_project,
                                              const CopiedLayer& placed) {
    if (same_project && assets_already_present(copy.assets, destination))
        return insert_layer(project, scene_id, placed);

    CopiedLayer layer = placed;
    // Ids are gathered before any reference is rewritten, because the plan is made from the ids as
    // they were copied. Animations are scanned too, since they can refer to assets that no element
    // names.
    ReferencedIds referenced;
    for (const json::Value& element : layer.elements)
        collect_referenced_ids(element, referenced);
    for (const CopiedAnimation& record : layer.animations)
        collect_referenced_ids(record.entry, referenced);

    ResourceSource source = KESMO_TRY(open_project_resources(project_path));
    PastedAssets plan =
        KESMO_TRY(plan_asset_paste(copy.assets, project, source, destination, referenced));
    for (json::Value& element : layer.elements)
        KESMO_TRY(resolve_clipboard_reference(plan, element));
    for (CopiedAnimation& record : layer.animations)
        KESMO_TRY(resolve_clipboard_reference(plan, record.entry));

    PastedElements pasted = KESMO_TRY(insert_layer(project, scene_id, std::move(layer), &plan));
    store_pasted_files(plan, pasted.project);
    return pasted;
}

} // namespace kesmo::project

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/files/save_record.hpp>

namespace kesmo::project {

namespace {

// `document.resources` of a manifest text, null when either is missing. Only
// that member is built as a tree.
Result<json::Value> stored_resources(std::string_view text) {
    json::RawObject top = KESMO_TRY(json::read_raw_object(text));
    const json::Span* document = top.find("document");
    if (!document)
        return json::Value();
    auto resources = raw_member(text, *document, "resources");
    if (!resources)
        return json::Value();
    return json::parse(resources->of(text));
}

} // namespace

Result<void> resource_bytes_for_save(RelatedSaveRecord& record, const PackageFiles& files,
                                     const Project& project) {
    if (auto file = files.find(record.name); file != files.end())
        record.bytes.assign(file->second);
    record.manifest = KESMO_TRY(write_manifest_text(project));
    if (record.track_resources)
        record.resources = KESMO_TRY(stored_resources(record.manifest));
    return {};
}

} // namespace kesmo::project

/*
 * Writes a project as a single zip package. The live manifest goes in first and the resources
 * follow through a sink; the finished file is synced and only then moved to `destination`, so a
 * failure or a cancel before that leaves an existing package in place.
 */
#include <kesmo/project/files/live_manifest.hpp>
#include <kesmo/project/files/package_writer.hpp>
#include <kesmo/project/storage/containers.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/project/storage/zip_writer.hpp>

namespace kesmo::project {

namespace fs = std::filesystem;

Result<void> save_package(const ProjectState& project, const fs::path& source_path,
                          const fs::path& destination, Replace replace,
                          const PackageProgress& progress, FileSystem& files) {
    fs::path folder = destination.parent_path();
    // A bare file name such as `a.zip` has no parent path; the temporary file then goes into the
    // current folder, beside it.
    if (folder.empty())
        folder = ".";
    std::string text = KESMO_TRY(live_manifest_text(project));
    ResourceSource source = KESMO_TRY(open_resource_source(source_path));

    std::uint64_t total = 0;
    if (progress) {
        // The total serves only the progress reports, so without a callback nothing is measured.
        total = KESMO_TRY(measure_package_resources(source, text, project));
        if (!progress(0, total))
            return fail(save_canceled());
    }

    TempFile file = KESMO_TRY(new_temp_file(folder, files));
    ZipWriter writer(file);
    KESMO_TRY(writer.begin_entry(package_manifest_entry));
    KESMO_TRY(writer.write(text));
    KESMO_TRY(writer.end_entry());
    PackageSink sink{.writer = writer, .progress = progress ? &progress : nullptr, .total = total};
    KESMO_TRY(write_package_resources(source, text, project, sink));
    KESMO_TRY(writer.finish());
    KESMO_TRY(file.sync());
    // The last chance to cancel, with the destination not yet touched.
    if (progress && !progress(sink.done, total))
        return fail(save_canceled());
    return file.persist(destination, replace);
}

} // namespace kesmo::project

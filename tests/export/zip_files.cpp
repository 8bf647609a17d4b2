/*
 * Builds ZIP archives from pairs of entry name and content, at a path or, by way of a scratch
 * folder, as a string in memory; failed steps are thrown as exceptions.
 */
#include "zip_files.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/project/storage/zip_writer.hpp>

#include "support.hpp"

namespace kesmo::html_export::testing {

void write_zip(const std::filesystem::path& path, const ZipEntries& entries) {
    auto file = project::new_temp_file(path.parent_path());
    if (!file)
        throw std::runtime_error(file.error().message);
    {
        // This scope ends the writer's life before the finished file is moved into place.
        project::ZipWriter writer(*file);
        for (const auto& [name, bytes] : entries)
            if (!writer.begin_entry(name) || !writer.write(bytes) || !writer.end_entry())
                throw std::runtime_error("cannot write " + name);
        if (!writer.finish())
            throw std::runtime_error("cannot finish " + path.string());
    }
    // Reached only after finish succeeded, so a half-written archive is not placed under the path.
    if (!file->persist(path, project::Replace::Allow))
        throw std::runtime_error("cannot place " + path.string());
}

std::string zip_bytes(const ZipEntries& entries) {
    TempDir folder;
    write_zip(folder / "archive.zip", entries);
    const Bytes bytes = read_file(folder / "archive.zip");
    return std::string(bytes.begin(), bytes.end());
}

} // namespace kesmo::html_export::testing

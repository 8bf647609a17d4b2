#pragma once

// Shared by the save tests: manifests with a resource table, loose projects
// written from them, packages read back, and the tools that check packages
// from outside.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/storage/zip_archive.hpp>

#include "../../support/command_output.hpp"
#include "files_test_support.hpp"

namespace kesmo::project::testing {

// A version 4 manifest with the resources (a JSON array) and further
// document members (each followed by a comma).
inline std::string manifest_with(const std::string& resources,
                                 const std::string& document_members = "") {
    return "{\"appName\":\"Kesmo Studio\",\"document\":{\"docVersion\":4," + document_members +
           "\"resources\":" + resources + ",\"scenes\":[]}}";
}

// An image resource of a file.
inline std::string image(int id, const std::string& file_name, const std::string& more = "") {
    return "{\"id\":" + std::to_string(id) + ",\"type\":0,\"fileName\":\"" + file_name + "\"" +
           more + "}";
}

inline Project parsed(const std::string& text) {
    auto project = parse_manifest(text);
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project{};
}

using Files = std::map<std::string, std::string>; // relative path to bytes

// Writes Name.kesmo and its resource folder with the files.
inline fs::path write_loose_project_files(const fs::path& folder, const std::string& stem,
                                          const std::string& manifest, const Files& files) {
    fs::path project = folder / (stem + ".kesmo");
    write_file(project, manifest);
    fs::create_directories(folder / (stem + "_res"));
    for (const auto& [name, bytes] : files)
        write_file(folder / (stem + "_res") / name, bytes);
    return project;
}

// Bytes that deflate a little, so entries differ in size from their data.
inline std::string sample_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>((state >> 16) % 16 + 'a');
    }
    return bytes;
}

// Every entry of a package with its bytes, in archive order.
inline std::vector<std::pair<std::string, std::string>> package_entries(const fs::path& path) {
    std::vector<std::pair<std::string, std::string>> entries;
    auto archive = ZipArchive::open(path);
    EXPECT_TRUE(archive) << archive.error().message;
    if (!archive)
        return entries;
    for (std::size_t i = 0; i < archive->entries().size(); ++i) {
        auto bytes = archive->read_bytes(i, 1u << 30);
        EXPECT_TRUE(bytes) << bytes.error().message;
        entries.emplace_back(archive->entries()[i].raw_name, bytes ? *bytes : "");
    }
    return entries;
}

inline std::vector<std::string> entry_names(const fs::path& path) {
    std::vector<std::string> names;
    for (auto& [name, bytes] : package_entries(path))
        names.push_back(name);
    return names;
}

// Standard output and error together.
using kesmo::testing::CommandResult;
using kesmo::testing::run_command;

inline std::string shell_quoted(const fs::path& path) {
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Names starting with ".tmp" anywhere below a folder.
// Every entry below a folder: files with their bytes, folders as such.
inline Files whole_tree(const fs::path& folder) {
    Files tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        tree[name] = entry.is_directory() ? std::string("<folder>") : read_file(entry.path());
    }
    return tree;
}

// A temporary file or folder of a save, or a save's recovery journal.
inline bool is_temporary_entry(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.starts_with(".tmp") || (name.starts_with(".") && name.ends_with(".journal"));
}

inline std::vector<std::string> temporaries_below(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (is_temporary_entry(entry.path()))
            found.push_back(fs::relative(entry.path(), folder).string());
    return found;
}

} // namespace kesmo::project::testing

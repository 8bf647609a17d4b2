#pragma once

// What the saving of related documents keeps for one document between
// saves: its file bytes, the manifest text last written and, where asked, a
// copy of its resource table.

#include <map>
#include <string>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>

namespace kesmo::project {

struct RelatedSaveRecord {
    std::string name;             // the key of the document's bytes in a package's file map
    bool track_resources = false; // keep a copy of the resource table too
    std::string bytes;            // the document's file bytes; the buffer is reused
    std::string manifest;         // the manifest text last written
    json::Value resources;        // `document.resources` as of the last refresh
};

// File name to file bytes.
using PackageFiles = std::map<std::string, std::string>;

// Refreshes the record from the package's files and the document's project:
// the bytes from the file under the record's name when there is one, the
// manifest from write_manifest_text, and with track_resources a copy of
// `document.resources` (null when missing). Fails with the writer's error
// (the record keeps its previous manifest) or the reader's (it keeps its
// previous resources); the bytes may already be refreshed.
[[nodiscard]] Result<void> resource_bytes_for_save(RelatedSaveRecord& record,
                                                   const PackageFiles& files,
                                                   const Project& project);

} // namespace kesmo::project

#pragma once

// The content of the editor clipboard, which every document shares: one
// payload at a time, with the system pasteboard's change count when it was
// copied (another program's copy since then makes copied actions stale;
// copied keys and paths are pasted all the same).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include <kesmo/app/state/shared.hpp>
#include <kesmo/json/json.hpp>

// Kept out of this header, which X11 users include (its `None` macro).
namespace kesmo::project {
struct CopiedElements;
struct CopiedScenes;
} // namespace kesmo::project

namespace kesmo::app {

struct CopiedActions {
    json::Value packet;
    std::string document_id; // of the session copied from
    std::uint64_t change_count = 0;
};
struct CopiedKeys {
    json::Value packet;
    std::uint64_t change_count = 0;
};
struct CopiedPath {
    json::Value packet;
    std::uint64_t change_count = 0;
};
// Offset of the last paste without a point, by (document id, scene id):
// repeated pastes step apart. Shared by every copy of one entry.
using PasteOffsets = Shared<std::map<std::pair<std::string, std::int64_t>, double>>;

struct CopiedElementsEntry {
    std::shared_ptr<const project::CopiedElements> copy;
    std::string document_id;
    std::uint64_t change_count = 0;
    std::shared_ptr<PasteOffsets> offsets = std::make_shared<PasteOffsets>();
};
struct CopiedScenesEntry {
    std::shared_ptr<const project::CopiedScenes> copy;
    std::string document_id;
    std::uint64_t change_count = 0;
};
using EditorClipboardContent = std::variant<std::monostate, CopiedActions, CopiedKeys, CopiedPath,
                                            CopiedElementsEntry, CopiedScenesEntry>;

using SharedClipboard = Shared<EditorClipboardContent>;

} // namespace kesmo::app

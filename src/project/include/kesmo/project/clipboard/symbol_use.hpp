#pragma once

// Whether copied content would bring the symbol a document edits into
// itself, which a symbol cannot contain.

#include <cstdint>

#include <kesmo/json/json.hpp>
#include <kesmo/project/clipboard/clipboard_assets.hpp>

namespace kesmo::project {

// Whether content copied with `assets` uses the resource `target` of the
// `destination` document, directly or inside a copied symbol at any depth:
// the same asset by `uuid`, or by id within the document it came from.
[[nodiscard]] bool copied_content_uses(const CopiedAssets& assets, const json::Value& content,
                                       const json::Value& destination, std::int64_t target,
                                       bool same_document);

} // namespace kesmo::project

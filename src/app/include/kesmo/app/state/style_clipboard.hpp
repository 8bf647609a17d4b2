#pragma once

// The style clipboard: the look of one element, copied once for every open
// document. Its mutex is taken after the session map, only to store a copy
// or to read one; a holder that failed inside leaves it poisoned.

#include <memory>
#include <optional>
#include <string>

#include <kesmo/app/state/shared.hpp>
#include <kesmo/json/json.hpp>

namespace kesmo::app {

struct CopiedStyle {
    std::string source_document;           // the document id copied from
    std::optional<std::string> image_name; // of the background's image
    json::Object properties;               // by property name
};

using SharedStyle = Poisonable<std::optional<CopiedStyle>>;

struct StyleClipboard {
    std::shared_ptr<SharedStyle> shared = std::make_shared<SharedStyle>();
};

} // namespace kesmo::app

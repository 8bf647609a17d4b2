// Project documents from anywhere through the player document: nothing
// crashes, overflows or recurses past the stack (the fuzz build traps
// undefined behaviour), the input is never changed, a failure always has a
// message, and a document that converts is one the reader takes back.
//
// The input is one JSON value: its member "document" when it is an object
// that has one (with "resources" beside it as the table to find symbols
// in, else the document's own), otherwise the whole value.

#include <cstdint>
#include <string_view>

#include <kesmo/export/player/player_document.hpp>
#include <kesmo/json/json.hpp>

#include "../project/fuzz_checks.hpp"

namespace json = kesmo::json;

using namespace kesmo::html_export;
using kesmo::fuzzing::check;
using kesmo::fuzzing::part;

namespace {

template <class T>
void check_outcome(const kesmo::Result<T>& result) {
    if (!result)
        check(!result.error().message.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!input)
        return 0;
    const json::Value& document = part(*input, "document");
    const json::Value* given = input->is_object() ? input->find("resources") : nullptr;
    if (given == nullptr)
        given = document.is_object() ? document.find("resources") : nullptr;
    static const json::Value none;
    const json::Value& resources = given != nullptr ? *given : none;
    const json::Value before = document;
    const ImageSizeTable sizes{{1, {640, 480}}, {2, {0, 0}}};

    for (IncludeActions actions : {IncludeActions::No, IncludeActions::Yes}) {
        auto player = export_player_document(document, sizes, resources, actions, ReadLayouts::Yes);
        check_outcome(player);
        if (player) {
            check(player->find("v") != nullptr && player->find("scenes") != nullptr);
            auto again = json::parse(json::write_compact(*player));
            check(again && *again == *player);
        }
    }
    check_outcome(
        export_player_document(document, {}, resources, IncludeActions::Yes, ReadLayouts::No));
    check_outcome(export_symbol_data(document, sizes, resources, IncludeActions::Yes));
    check_outcome(document_media_counts(document, resources));
    check(document == before);
    return 0;
}

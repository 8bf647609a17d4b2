// parse_manifest on arbitrary bytes: it never crashes; a project it gives
// writes its text back byte for byte, an edit that changes nothing leaves it
// unchanged, and an edit that changes one member splices a text whose
// document reads back as exactly the edited tree, into a project whose
// index is the one a whole parse of that text gives.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/editing/edit.hpp>

#include "fuzz_checks.hpp"
#include "project_index_text.hpp"

namespace json = kesmo::json;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;

// The document member of a manifest text as a tree.
json::Value document_of(std::string_view text) {
    auto top = json::read_raw_object(text);
    check(top.has_value());
    const json::Span* span = top->find("document");
    check(span != nullptr);
    auto document = json::parse(span->of(text));
    check(document.has_value());
    return std::move(*document);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto parsed = project::parse_manifest(text);
    if (!parsed) {
        check(!parsed.error().message.empty());
        return 0;
    }
    const project::Project& original = *parsed;

    auto written = project::write_manifest_text(original);
    check(written.has_value() && *written == text);

    auto unchanged = project::apply_manifest_edit(
        original, [](json::Value&) -> kesmo::Result<void> { return {}; });
    check(unchanged.has_value() && !unchanged->is_changed());

    json::Value edited;
    auto changed =
        project::apply_manifest_edit(original, [&](json::Value& document) -> kesmo::Result<void> {
            json::Value* scenes = document.find("scenes");
            json::Value& target =
                scenes->as_array().empty() ? document : scenes->as_array().front();
            target.as_object().set("fuzzMark",
                                   json::Value::integer(static_cast<std::int64_t>(size)));
            edited = document;
            return {};
        });
    check(changed.has_value());
    if (changed->is_changed()) {
        check(document_of(changed->changed->text) == edited);
        auto whole = project::parse_manifest(changed->changed->text.str());
        check(whole.has_value());
        project::carry_over_project_state(*whole, original);
        check(project::testing::index_text(*changed->changed) ==
              project::testing::index_text(*whole));
    }
    return 0;
}

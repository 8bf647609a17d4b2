// Related documents from anywhere: bytes as a symbol's stored document and
// as the manifest its editor hands back, against a fixed small parent.
// Nothing crashes or trips a sanitizer; every answer is a result of the
// right shape or a message, and a refused merge leaves the parent as it was.
//
// The input is split at its first NUL byte: the stored document before it,
// the working manifest after it (the whole input for both without one).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <kesmo/json/json.hpp>
#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/history/history.hpp>
#include <kesmo/project/related/keep_in_step.hpp>
#include <kesmo/project/related/merge_back.hpp>
#include <kesmo/project/related/related_documents.hpp>
#include <kesmo/project/related/working_copy.hpp>

#include "fuzz_checks.hpp"

namespace json = kesmo::json;
namespace project = kesmo::project;

namespace {

using kesmo::fuzzing::check;

const project::Project& parent() {
    static const project::Project value = [] {
        auto parsed = project::parse_manifest(R"({"appName":"Kesmo Studio","document":{
          "docVersion": 4, "hasCustomLoader": true,
          "scripts": [{"id": 1, "name": "go", "params": [], "content": ""}],
          "resources": [{"id": 1, "type": 0, "name": "logo", "fileName": "logo.png"},
                        {"id": 5, "type": 3, "name": "Button", "fileName": "Button.kesmosym",
                         "uuid": "{00000000-0000-4000-8000-000000000005}"}],
          "scenes": [{"id": 1, "name": "Main", "children": []}]}})");
        check(parsed.has_value());
        project::Project made = std::move(*parsed);
        made.renamed_files["logo.png"] = project::FileBytes("logo");
        return made;
    }();
    return value;
}

void check_message(const kesmo::Error& error) {
    check(!error.message.empty());
}

// A merge either fails and changes nothing, or leaves a parent that parses.
void merge(const project::RelatedLink& link, const project::Project& working) {
    project::Project merged = project::clone_project(parent());
    const std::string before = *project::write_manifest_text(merged);
    auto result = project::merge_related_document(merged, link, working);
    if (!result) {
        check_message(result.error());
        check(*project::write_manifest_text(merged) == before);
        check(merged.file_set.size() == parent().file_set.size());
        check(merged.renamed_files.size() == parent().renamed_files.size());
        return;
    }
    auto text = project::write_manifest_text(merged);
    check(text.has_value());
    check(project::parse_manifest(*text).has_value());
    if (merged.file_set.contains(link.key.path))
        check(!merged.file_set.at(link.key.path).automatic);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view stored = input.substr(0, split);
    const std::string_view working_text =
        split == std::string_view::npos ? input : input.substr(split + 1);

    // The working document of a stored symbol.
    project::RelatedLink link;
    link.key = project::RelatedEntry{project::RelatedKind::Symbol, 5, "Button", "Button.kesmosym"};
    link.stored_text = std::string(stored);
    auto built = project::build_working_symbol_document(parent(), stored);
    if (built) {
        auto document = json::parse(built->text);
        check(document.has_value() && document->is_object());
        const json::Value* flag = document->at_pointer("/document/hasCustomLoader");
        check(flag != nullptr && flag->is_bool() && !flag->as_bool());
        link.baseline_text = built->text;
        link.shared_snapshot = std::move(built->shared_snapshot);
    } else {
        check_message(built.error());
        link.baseline_text = std::string(stored);
    }

    // An editor's view put back into the stored text.
    project::SavedEditorState view;
    view.selected = {1};
    view.playheads = {{{1, 1}, 500}};
    auto restored = project::restore_editor_state(view, stored);
    if (!restored)
        check_message(restored.error());
    else if (*restored)
        check(json::parse(**restored).has_value());

    // The bytes as what the symbol's and the preloader's editors hand back.
    auto working = project::parse_manifest(std::string(working_text));
    if (!working) {
        check_message(working.error());
        return 0;
    }
    merge(link, *working);
    project::RelatedLink preloader = link;
    preloader.key = project::RelatedEntry{project::RelatedKind::Preloader, 0, "Custom Preloader",
                                          "preloader/preloader.kesmo"};
    preloader.shared_snapshot = json::Value();
    merge(preloader, *working);
    return 0;
}

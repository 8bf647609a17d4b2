/*
 * Picks the localized element names for an interface language and installs them as the table that
 * naming.cpp consults for unnamed elements.
 */
#include <algorithm>
#include <array>
#include <utility>

#include <kesmo/project/model/tree/interface_language.hpp>
#include <kesmo/project/model/tree/naming.hpp>

namespace kesmo::project {

namespace {

// The interface languages that come with language data.
constexpr std::array<std::string_view, 7> translated_languages{"de", "es", "fr", "it",
                                                               "pl", "ru", "vi"};

} // namespace

void rebuild_localized_element_names(std::string_view language, const json::Value& element_names) {
    LocalizedElementNames names;
    if (std::find(translated_languages.begin(), translated_languages.end(), language) !=
        translated_languages.end()) {
        for (std::int64_t code = 0; code <= 12; ++code) {
            // Texts are keyed by the default stem. A code without a non-empty text is left out and
            // so falls back to that stem.
            const json::Value* text = element_names.find(default_element_stem(code));
            if (text && text->is_string() && !text->as_string().empty())
                names.emplace(code, text->as_string());
        }
    }
    // This runs for unlisted languages too: their empty table replaces the previous language's
    // names.
    set_localized_element_names(std::move(names));
}

} // namespace kesmo::project

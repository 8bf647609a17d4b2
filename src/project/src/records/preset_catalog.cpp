/*
 * Loads the embedded preset catalog once and flattens shipped and custom presets into one list of
 * labelled effects. build_effect_list numbers the shipped entries first and the custom ones after
 * them, groups those numbers by category, then emits one item per named effect. Items point at the
 * effects in the catalog and in the caller's array.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <kesmo/json/embedded_json.hpp>
#include <kesmo/project/records/built_in_data.hpp>
#include <kesmo/project/records/preset_catalog.hpp>

namespace kesmo::project {

namespace {

// Counts parses: 0 before the first use and 1 after it, as the static initialiser runs once.
// Relaxed order is enough because no other data is published through it.
std::atomic<std::size_t> loads{0};

const json::Value& catalog() {
    // A function-local static: one thread parses, concurrent first users wait.
    static const json::Value data = [] {
        loads.fetch_add(1, std::memory_order_relaxed);
        auto parsed = json::parse(json::read_embedded_json(embedded::preset_catalog_stream()));
        if (!parsed) {
            std::fprintf(stderr, "shipped preset catalog: %s\n", parsed.error().message.c_str());
            std::abort();
        }
        return std::move(*parsed);
    }();
    return data;
}

// Treats a member of the wrong type like a missing one.
const json::Value* string_member(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    return member != nullptr && member->is_string() ? member : nullptr;
}

} // namespace

const json::Array& shipped_presets() {
    // Something to refer to when the catalog has no usable list, so callers still get a valid
    // reference.
    static const json::Array none;
    const json::Value* presets = catalog().find("presets");
    return presets != nullptr && presets->is_array() ? presets->as_array() : none;
}

std::size_t preset_catalog_loads() {
    return loads.load(std::memory_order_relaxed);
}

std::vector<PresetEffectEntry> build_effect_list(const json::Array& custom) {
    const json::Array& shipped = shipped_presets();
    const std::size_t total = shipped.size() + custom.size();
    auto entry_at = [&](std::size_t k) -> const json::Value& {
        return k < shipped.size() ? shipped[k] : custom[k - shipped.size()];
    };

    // Category names in order of first appearance, shipped entries first,
    // each with its entries in order: one pass, however many categories.
    std::vector<std::string_view> categories;
    // The keys are views of strings inside the entries, so entry_at has to return references and
    // not copies.
    std::unordered_map<std::string_view, std::vector<std::size_t>> entries_of;
    for (std::size_t k = 0; k < total; ++k) {
        // An entry without a category string is left out with all its effects.
        const json::Value* name = string_member(entry_at(k), "category");
        if (name == nullptr)
            continue;
        auto [found, added] = entries_of.try_emplace(name->as_string());
        if (added)
            categories.push_back(name->as_string());
        found->second.push_back(k);
    }

    std::vector<PresetEffectEntry> list;
    for (std::string_view category : categories) {
        for (std::size_t k : entries_of[category]) {
            const json::Value& entry = entry_at(k);
            const json::Value* effects = entry.find("effects");
            if (effects == nullptr || !effects->is_array())
                continue;
            const json::Array& items = effects->as_array();
            for (std::size_t j = 0; j < items.size(); ++j) {
                const json::Value* effect_name = string_member(items[j], "name");
                if (effect_name == nullptr)
                    continue;
                PresetEffectEntry item;
                item.label = std::string(category) + "/" + effect_name->as_string();
                item.category = std::string(category);
                // Points into the source array, so custom must stay alive and unchanged while the
                // list is in use.
                item.effect = &items[j];
                // Only custom effects get a custom_id. Without a profile_id it is built from
                // positions: with two shipped entries, k = 3 and j = 0 give @profile/1/0, so such
                // ids shift when custom entries are reordered.
                if (k >= shipped.size()) {
                    if (const json::Value* profile = string_member(items[j], "profile_id"))
                        item.custom_id = "@profile/" + profile->as_string();
                    else
                        item.custom_id = "@profile/" + std::to_string(k - shipped.size()) + "/" +
                                         std::to_string(j);
                }
                list.push_back(std::move(item));
            }
        }
    }
    return list;
}

} // namespace kesmo::project

/*
 * Keeps custom effects in one JSON file, a list of categories with their effects, and runs the
 * preset operations that use them. Saving and editing have two stages: store_custom_effect checks
 * the arguments and returns a change function, and write_custom_effect_library applies it to the
 * library read under a lock. Other operations load the library and pass it to
 * project::custom_effect_edit together with the project.
 */
#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include <kesmo/app/edits/custom_effects.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/json/json_members.hpp>
#include <kesmo/project/effects/preset_operations.hpp>
#include <kesmo/project/model/scenes/behaviour_lookups.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/userdirs/private_files.hpp>
#include <kesmo/userdirs/userdirs.hpp>

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;

using project::PresetCaller;

// A file that does not exist yet counts as an empty library, so the first save needs no setup.
// Text that does not parse, or is not an array, is an error instead, which keeps a later write
// from replacing a damaged library with a nearly empty one.
Result<json::Array> read_library(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error))
        return json::Array{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("Cannot read the custom effects: " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = json::parse(text.str());
    if (!parsed)
        return fail("The custom effects are damaged: " + parsed.error().message);
    if (!parsed->is_array())
        return fail("The custom effects are damaged: expected a list of categories");
    return std::move(parsed->as_array());
}

// A digest of the library as read, which an edit names to be sure it
// changes what the user saw.
std::string library_revision(const json::Array& library) {
    // The text covers values and their order, so refiling an effect normally gives another
    // revision just as renaming it does.
    const std::string text = json::write_compact(json::Value(library));
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    // Read as unsigned char so that bytes from 0x80 up are not sign-extended into the high bits of
    // the hash. The unsigned multiplication wraps modulo 2^64.
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return std::to_string(hash);
}

// A new id no effect of the library has.
std::string new_profile_id(const json::Array& library) {
    std::int64_t highest = 0;
    for (const json::Value& category : library)
        for (const json::Value& effect : json::array_at_key(&category, "effects"))
            if (const json::Value* id = effect.find("profile_id"); id && id->is_string()) {
                // An id counts only if from_chars consumes the whole text: "3", "12a" and "10"
                // give a highest of 10 and the new id "11". A number too large for 64 bits leaves
                // this at 0 and so has no effect.
                std::int64_t number = 0;
                const std::string& text = id->as_string();
                if (std::from_chars(text.data(), text.data() + text.size(), number).ptr ==
                    text.data() + text.size())
                    highest = std::max(highest, number);
            }
    return std::to_string(highest + 1);
}

// Returns the first category of that name, or appends one with no effects. The reference points
// into library, so it must not be used after the array grows or shrinks again.
json::Value& category_entry(json::Array& library, const std::string& name) {
    for (json::Value& category : library)
        if (const json::Value* own = category.find("category"); own && *own == json::Value(name))
            return category;
    library.push_back(json::Object{{"category", name}, {"effects", json::Array{}}});
    return library.back();
}

Result<json::Array> add_effect(json::Array library, const json::Value& record) {
    const json::Value* category = record.find("category");
    const json::Value* effect = record.find("effect");
    if (!category || !category->is_string() || !effect || !effect->is_object())
        return fail("Invalid custom effect");
    json::Value saved = *effect;
    // Replaces any profile_id the record brought along. The id is derived from the library handed
    // in, so it has to be made when the change is applied and not when the effect is prepared.
    saved.as_object().set("profile_id", new_profile_id(library));
    json::Value& entry = category_entry(library, category->as_string());
    json::Value& effects = entry.as_object()["effects"];
    // A category whose effects are not a list gets an empty one, as the append below needs an
    // array.
    if (!effects.is_array())
        effects = json::Array{};
    effects.as_array().push_back(std::move(saved));
    return library;
}

// Renames an effect and moves it to the end of the given category's list, even when it was in that
// category already.
Result<json::Array> refile_effect(json::Array library, const std::string& custom_id,
                                  const std::string& name, const std::string& category) {
    // Custom ids as the effect list makes them: by `profile_id`, else by position.
    for (std::size_t c = 0; c < library.size(); ++c) {
        json::Array* effects = json::array_at(&library[c], "effects");
        if (!effects)
            continue;
        for (std::size_t e = 0; e < effects->size(); ++e) {
            const json::Value* profile = (*effects)[e].find("profile_id");
            // With profile_id "7" the id is "@profile/7"; without one, the first effect of the
            // second category is "@profile/1/0". The second form follows the current order, so it
            // can name another effect once entries have moved.
            const std::string id = profile && profile->is_string()
                                       ? "@profile/" + profile->as_string()
                                       : "@profile/" + std::to_string(c) + "/" + std::to_string(e);
            if (id != custom_id)
                continue;
            // Copied before the erase, which destroys the original. category_entry may append to
            // library and so invalidate effects, which is not used after that call. The return
            // also ends both loops before they could go on over the altered lists.
            json::Value effect = (*effects)[e];
            effect.as_object().set("name", name);
            effects->erase(effects->begin() + static_cast<std::ptrdiff_t>(e));
            json::Value& entry = category_entry(library, category);
            json::Value& list = entry.as_object()["effects"];
            if (!list.is_array())
                list = json::Array{};
            list.as_array().push_back(std::move(effect));
            return library;
        }
    }
    return fail("This custom effect no longer exists");
}

} // namespace

fs::path custom_effect_library_path(const fs::path& folder) {
    return folder / "custom-effects.json";
}

Result<json::Array> load_custom_effect_library(const fs::path& folder) {
    return read_library(custom_effect_library_path(folder));
}

Result<json::Array> load_custom_effect_library() {
    return load_custom_effect_library(KESMO_TRY(userdirs::app_data_folder()));
}

// Returns an element_id and layer for each target, taken from "targets" or, without that list,
// from the arguments themselves. The listing call serves as a check: its result is dropped, and it
// is given an empty library.
Result<json::Value> custom_effect_targets(const Session& session, const json::Value& arguments) {
    // The listing resolves every target with the preset operations' checks.
    (void)KESMO_TRY(project::custom_effect_edit(session.project(), "list_editor_preset_effects",
                                                arguments, json::Array{}, PresetCaller::Editor));
    json::Array targets;
    auto add = [&](const json::Value& target) {
        const json::Value* layer = target.find("layer");
        // A layer that is missing or not text becomes "main".
        targets.push_back(
            json::Object{{"element_id", project::member_or_null(&target, "element_id")},
                         {"layer", layer && layer->is_string() ? *layer : json::Value("main")}});
    };
    if (const json::Array* listed = json::array_at(&arguments, "targets"))
        for (const json::Value& target : *listed)
            add(target);
    else
        add(arguments);
    return json::Value(std::move(targets));
}

Result<project::BehaviorOutcome> custom_effect_operation(Session& session, std::string_view name,
                                                         const json::Value& arguments) {
    // These two names change the library file, not the project, so the outcome they return carries
    // a result but no project change.
    if (name == "save_custom_effect" || name == "edit_custom_effect") {
        if (!session.editable())
            return fail("This project is open for inspection");
        const PreparedEffect prepared = KESMO_TRY(store_custom_effect(session, name, arguments));
        KESMO_TRY(write_custom_effect_library(KESMO_TRY(userdirs::app_data_folder()), prepared,
                                              *session.clock));
        return project::BehaviorOutcome{std::nullopt, prepared.result, {}, {}};
    }
    const json::Array library = KESMO_TRY(load_custom_effect_library());
    // The editor's name is mapped to the general operation, and the caller kind passed along tells
    // the two uses apart.
    const bool editor = name == "add_editor_timeline_preset_animation";
    return project::custom_effect_edit(
        session.project(), editor ? "add_timeline_preset_animation" : name, arguments, library,
        editor ? PresetCaller::Editor : PresetCaller::Tools);
}

// Writes nothing: it returns the result to report and a function from library to library.
// Deferring the change lets write_custom_effect_library run it on the library as it stands at that
// moment, not on an older copy.
Result<PreparedEffect> store_custom_effect(const Session& session, std::string_view name,
                                           const json::Value& arguments) {
    if (name == "save_custom_effect") {
        auto outcome =
            KESMO_TRY(project::custom_effect_edit(session.project(), "save_custom_effect",
                                                  arguments, json::Array{}, PresetCaller::Tools));
        json::Value record = std::move(outcome.result);
        // The record is captured by value, as the function is called after this one has returned.
        return PreparedEffect{record, [record](json::Array library) {
                                  return add_effect(std::move(library), record);
                              }};
    }
    const std::string effect = KESMO_TRY(json::string_at_key(arguments, "effect"));
    const std::string new_name = KESMO_TRY(json::string_at_key(arguments, "name"));
    const std::string category = KESMO_TRY(json::string_at_key(arguments, "category"));
    if (new_name.empty() || category.empty())
        return fail("The effect name and category are required");
    // Optional: without a revision, or with one that is not text, the edit applies to whatever
    // library is found.
    std::optional<std::string> revision;
    if (const json::Value* given = arguments.find("revision"); given && given->is_string())
        revision = given->as_string();
    json::Value result =
        json::Object{{"category", category}, {"effect", effect}, {"name", new_name}};
    // Captures copies, for the same reason as above. The revision is compared inside the change,
    // so it is tested against the very library about to be altered.
    return PreparedEffect{std::move(result), [=](json::Array library) -> Result<json::Array> {
                              if (revision && *revision != library_revision(library))
                                  return fail("The custom effects changed");
                              return refile_effect(std::move(library), effect, new_name, category);
                          }};
}

// Reads, changes and replaces the library while holding the lock, so writers that take it do not
// overwrite each other's effects. The folder is created first because the lock file lies in it.
Result<void> write_custom_effect_library(const fs::path& folder, const PreparedEffect& prepared,
                                         Clock& clock) {
    KESMO_TRY(userdirs::create_private_folders(folder));
    // "custom-effects.lock", taken like the settings lock.
    settings::SettingsLock lock =
        KESMO_TRY(settings::lock_settings_file(folder / "custom-effects", clock));
    // Must stay below the lock: a library read earlier could lack another writer's save, and
    // replacing the file would then lose it.
    const json::Array library = KESMO_TRY(read_library(custom_effect_library_path(folder)));
    // A change that fails returns here, before the file is replaced, so the stored library stays
    // as it was.
    const json::Array changed = KESMO_TRY(prepared.change(library));
    // Mode 0600 gives read and write access to the owning user alone.
    return project::replace_file(custom_effect_library_path(folder),
                                 json::write_compact(json::Value(changed)), 0600);
}

} // namespace kesmo::app

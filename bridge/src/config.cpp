/*
 * Loads the bridge's settings from two JSON files, one naming the other. Each step returns its
 * error straight away through KESMO_TRY or fail, so a Config comes back complete or not at all.
 * The settings are checked in full before the snapshot is opened, which means a bad setting is
 * reported ahead of a missing snapshot.
 */
#include <fstream>
#include <iterator>

#include <kesmo/bridge/config.hpp>

#include "json_text.hpp"

namespace kesmo::bridge {

namespace {

[[nodiscard]] Result<rapidjson::Document> read_json(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return fail("Cannot read " + display_name(path), ErrorKind::not_found);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return fail("Cannot read " + display_name(path), ErrorKind::io);
    rapidjson::Document document;
    if (!json::parse(text, document) || !document.IsObject())
        return fail(display_name(path) + " is not a JSON object", ErrorKind::invalid_data);
    // Parsing copies strings into the document's own memory, so the document stays valid after
    // text is destroyed here.
    return document;
}

// The path serves the error message alone. An absent key, a value of another type and "" all give
// the same error.
[[nodiscard]] Result<std::string> required_text(const rapidjson::Value& object, const char* key,
                                                const std::filesystem::path& path) {
    const rapidjson::Value* value = json::member(object, key);
    if (value == nullptr || !value->IsString() || value->GetStringLength() == 0)
        return fail(display_name(path) + ": \"" + key + "\" must be a non-empty string",
                    ErrorKind::invalid_data);
    return std::string(value->GetString(), value->GetStringLength());
}

} // namespace

std::string display_name(const std::filesystem::path& path) {
    return path.string();
}

Result<Config> load_config(const std::filesystem::path& config_path,
                           const std::filesystem::path& support_folder) {
    Config config;
    rapidjson::Document settings = KESMO_TRY(read_json(config_path));

    // Joining with an absolute right-hand path discards the left side, so an absolute
    // "discoveryFile" is used as it stands.
    config.discovery_file =
        support_folder / KESMO_TRY(required_text(settings, "discoveryFile", config_path));
    config.offline_message = KESMO_TRY(required_text(settings, "offlineMessage", config_path));

    // The key may be absent, which keeps the default of true; a present null or "true" in quotes
    // is an error.
    if (const rapidjson::Value* serialize = json::member(settings, "serializeToolCalls")) {
        if (!serialize->IsBool())
            return fail(display_name(config_path) +
                            ": \"serializeToolCalls\" must be true or false",
                        ErrorKind::invalid_data);
        config.serialize_tool_calls = serialize->GetBool();
    }
    if (const rapidjson::Value* notice = json::member(settings, "versionNotice")) {
        if (!notice->IsString())
            return fail(display_name(config_path) + ": \"versionNotice\" must be a string",
                        ErrorKind::invalid_data);
        config.version_notice.assign(notice->GetString(), notice->GetStringLength());
    }

    std::filesystem::path snapshot_path =
        config_path.parent_path() / KESMO_TRY(required_text(settings, "snapshotFile", config_path));
    rapidjson::Document snapshot = KESMO_TRY(read_json(snapshot_path));
    const rapidjson::Value* initialize = json::member(snapshot, "initialize");
    const rapidjson::Value* tools = json::member(snapshot, "tools");
    // The null tests must come first, since member returns null for an absent key.
    if (initialize == nullptr || !initialize->IsObject() || tools == nullptr || !tools->IsArray())
        return fail(display_name(snapshot_path) +
                        ": needs an \"initialize\" object and a \"tools\" array",
                    ErrorKind::invalid_data);
    // Turned into text here because the snapshot document, which owns both values, ends with this
    // function.
    config.snapshot_initialize = json::to_text(*initialize);
    config.snapshot_tools = json::to_text(*tools);
    return config;
}

} // namespace kesmo::bridge

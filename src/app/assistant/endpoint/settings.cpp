/*
 * Loads, repairs and saves the MCP server's settings, held either in the MCPServer group of a
 * shared ini file or, when there is no ini, in a JSON file of their own. Reading the ini takes no
 * lock, but a change to it is made under the settings lock from text read after the lock was
 * taken, so edits by other holders of that lock are not lost. Loading can itself write, since an
 * ini without a valid token is given a new one. start_port does the same for the port when the
 * server is about to start.
 */
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <openssl/rand.h>
#include <sys/stat.h>

#include <kesmo/app/assistant/endpoint/settings.hpp>
#include <kesmo/app/state/settings_store.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/mcp/endpoint/request.hpp>
#include <kesmo/project/storage/settings_json.hpp>
#include <kesmo/project/storage/temp_file.hpp>
#include <kesmo/userdirs/private_files.hpp>

namespace kesmo::app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view group = "MCPServer";

// The result is a view into the profile and must not outlive it; a missing key gives nothing,
// which differs from a key with unusable text.
std::optional<std::string_view> raw_value(const settings::SettingsProfile& profile,
                                          std::string_view name) {
    auto it = profile.values.find(name);
    if (it == profile.values.end())
        return std::nullopt;
    return std::string_view(it->second);
}

bool token_in(const settings::SettingsProfile& profile) {
    auto token = raw_value(profile, "MCPServer/AuthToken");
    return token && valid_mcp_token(*token);
}

// Sets keys of the group under the settings lock, writing only when the text
// changes; `still_needed` is asked again under the lock.
Result<void> set_under_lock(Clock& clock, const fs::path& ini,
                            std::span<const settings::SettingsEntry> entries,
                            bool (*still_needed)(const settings::SettingsProfile&)) {
    KESMO_TRY(userdirs::create_private_folders(ini.parent_path()));
    auto lock = KESMO_TRY(settings::lock_settings_file(ini, clock));
    // Read after the lock is held, because the text is later written back whole and an older copy
    // would undo another writer's change.
    const std::string text = KESMO_TRY(settings::read_settings_text(ini));
    // Another process may have made the change while this one waited for the lock. A null
    // `still_needed` means the entries are set in any case.
    if (still_needed != nullptr && !still_needed(settings::parse_settings_ini(text)))
        return {};
    const std::string changed = settings::write_settings_ini(text, group, entries);
    if (changed != text)
        KESMO_TRY(project::replace_file(ini, changed, 0600));
    return {};
}

Result<McpSettings> load_fallback(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // Saved at once, since the stat below sets errno again and the message should give the
        // reason the open failed.
        const int code = errno;
        struct stat info {};
        // A missing file is a normal first run: disabled, the default port and a fresh token,
        // which is not stored here. A file that exists but cannot be opened is an error, so its
        // settings are not mistaken for absent ones.
        if (::stat(file.c_str(), &info) != 0 && errno == ENOENT)
            return McpSettings{false, 56789, new_mcp_token()};
        return fail("Cannot read " + file.string() + ": " + std::strerror(code ? code : EIO),
                    ErrorKind::io);
    }
    std::ostringstream text;
    text << in.rdbuf();
    const json::Value value = KESMO_TRY(json::parse(std::move(text).str()));
    if (!value.is_object())
        return fail("invalid type: expected an object");
    auto member = [&](std::string_view name) -> Result<const json::Value*> {
        const json::Value* found = value.find(name);
        if (found == nullptr)
            return fail("missing field `" + std::string(name) + "`");
        return found;
    };
    const json::Value* enabled = KESMO_TRY(member("enabled"));
    const json::Value* port = KESMO_TRY(member("port"));
    const json::Value* token = KESMO_TRY(member("token"));
    if (!enabled->is_bool())
        return fail("invalid type for field `enabled`: expected a boolean");
    const auto number = port->as_integer();
    // The range is checked on the wide integer, before the cast to 16 bits; otherwise 65537 would
    // quietly become port 1.
    if (!port->is_number() || !number || *number < 0 || *number > 65535)
        return fail("invalid value for field `port`: expected an integer from 0 to 65535");
    if (!token->is_string())
        return fail("invalid type for field `token`: expected a string");
    return McpSettings{enabled->as_bool(), static_cast<std::uint16_t>(*number), token->as_string()};
}

} // namespace

// Sixteen random bytes become 32 lowercase hex digits, the shortest length that valid_mcp_token
// accepts. There is no error result: without random bytes the process ends.
std::string new_mcp_token() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // The system's source failing is no state to go on from.
        std::fprintf(stderr, "Kesmo Studio: the random source failed\n");
        std::abort();
    }
    // Fixes the version and variant bits as in a random (version 4) UUID, written without hyphens.
    // A byte of 0xff becomes 0x4f here and 0xbf in the next step, so 122 of the 128 bits stay
    // random.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 0x0f];
    }
    return token;
}

// Longer tokens pass too, but uppercase hex digits and hyphens do not, so a UUID in its usual
// hyphenated form is rejected and load_mcp_settings replaces it.
bool valid_mcp_token(std::string_view token) {
    if (token.size() < 32)
        return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::optional<std::uint16_t> read_mcp_port(std::string_view text) {
    return mcp::read_port_text(text);
}

Result<McpSettings> load_mcp_settings(Clock& clock, const std::optional<fs::path>& ini,
                                      const fs::path& config_folder) {
    if (!ini)
        return load_fallback(config_folder / "mcp-settings.json");
    auto profile = settings::parse_settings_ini(KESMO_TRY(settings::read_settings_text(*ini)));
    // Checked without the lock first, so the usual load writes nothing. The callback repeats the
    // check under the lock, which lets the first of two processes win and the second keep that
    // token.
    if (!token_in(profile)) {
        const settings::SettingsEntry entry{"AuthToken",
                                            settings::SettingsEntry::Raw{new_mcp_token()}};
        KESMO_TRY(
            set_under_lock(clock, *ini, std::span(&entry, 1),
                           [](const settings::SettingsProfile& read) { return !token_in(read); }));
        // Read again rather than reusing the token made above, since another process may have
        // stored a different one first.
        profile = settings::parse_settings_ini(KESMO_TRY(settings::read_settings_text(*ini)));
    }
    McpSettings loaded;
    loaded.enabled = settings::settings_flag(profile, "MCPServer/Enabled").value_or(false);
    // A port that does not parse becomes 56789, but is not corrected in the ini here; start_port
    // does that. With no Port key the default of McpSettings stands.
    if (auto port = raw_value(profile, "MCPServer/Port"))
        loaded.port = read_mcp_port(*port).value_or(56789);
    auto token = raw_value(profile, "MCPServer/AuthToken");
    if (!token)
        return fail("Missing MCP token");
    loaded.token = std::string(*token);
    return loaded;
}

Result<void> save_mcp_setting(const McpSettings& settings, Clock& clock,
                              const std::optional<fs::path>& ini, const fs::path& fallback,
                              std::string_view name) {
    // The JSON file is written whole with all three settings, so `name` has no effect on this
    // path. With an ini, just the named key is changed.
    if (!ini) {
        json::Object record;
        record.set("enabled", settings.enabled);
        record.set("port", json::Value::integer(settings.port));
        record.set("token", settings.token);
        return project::write_settings_json(fallback, record);
    }
    std::string text;
    if (name == "Enabled")
        text = settings.enabled ? "true" : "false";
    else if (name == "Port")
        text = std::to_string(settings.port);
    else
        return fail("Unknown MCP setting");
    const settings::SettingsEntry entry{std::string(name),
                                        settings::SettingsEntry::Raw{std::move(text)}};
    return set_under_lock(clock, *ini, std::span(&entry, 1), nullptr);
}

// Returns the port to listen on and makes sure that the ini states it. A readable port is returned
// with no write; a missing or unreadable one is replaced by 56789.
Result<std::uint16_t> start_port(Clock& clock, const fs::path& ini) {
    KESMO_TRY(userdirs::create_private_folders(ini.parent_path()));
    // Held until the function returns, so reading the port and writing the default are one step
    // for others who take this lock.
    auto lock = KESMO_TRY(settings::lock_settings_file(ini, clock));
    std::string text = KESMO_TRY(settings::read_settings_text(ini));
    // The profile outlives the view of its value.
    const settings::SettingsProfile profile = settings::parse_settings_ini(text);
    if (auto port = raw_value(profile, "MCPServer/Port"))
        if (auto number = read_mcp_port(*port))
            return *number;
    const settings::SettingsEntry entry{"Port", settings::SettingsEntry::Raw{"56789"}};
    const std::string changed = settings::write_settings_ini(text, group, std::span(&entry, 1));
    if (changed != text)
        KESMO_TRY(project::replace_file(ini, changed, 0600));
    // Answers from the text as written, not from the constant. The temporary profile lives to the
    // end of the whole expression, so the view into it is still valid while the port is read.
    return read_mcp_port(
               raw_value(settings::parse_settings_ini(changed), "MCPServer/Port").value_or(""))
        .value_or(56789);
}

} // namespace kesmo::app

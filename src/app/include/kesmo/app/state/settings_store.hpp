#pragma once

// The INI settings file "Kesmo Studio.ini", which the earlier edition also
// wrote: groups of keys, values in list form ("a, b", "@Invalid()" for an
// empty list) or byte-array form ("@ByteArray(\x01\xd9...)"). Changes are
// made only under the settings lock, and every line not changed is kept.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <kesmo/app/platform/platform.hpp>
#include <kesmo/error.hpp>

namespace kesmo::app::settings {

// Group-and-key names ("Kesmo/RecentProjects") to the stored value texts,
// kept raw so byte arrays survive; a key before any group is in "General".
struct SettingsProfile {
    std::map<std::string, std::string, std::less<>> values;
};

// "Kesmo Studio.ini" in the support folder, or none without one.
[[nodiscard]] std::optional<std::filesystem::path> settings_ini_path();

// The file's bytes; a missing file reads as empty.
[[nodiscard]] Result<std::string> read_settings_text(const std::filesystem::path& path);

// Never fails: lines that are no group header and no key are skipped, and a
// repeated key keeps its last value.
[[nodiscard]] SettingsProfile parse_settings_ini(std::string_view text);

// The parsed file: empty for a missing file, none for no path or a read error.
[[nodiscard]] std::optional<SettingsProfile>
load_settings_ini(const std::optional<std::filesystem::path>& path);

// The list stored under the name: none for a missing key, [] for
// "@Invalid()", one raw element for a byte array.
[[nodiscard]] std::optional<std::vector<std::string>> settings_value(const SettingsProfile& profile,
                                                                     std::string_view name);

// On for "true" or "1", off for "false" or "0", none otherwise.
[[nodiscard]] std::optional<bool> settings_flag(const SettingsProfile& profile,
                                                std::string_view name);

// The bytes of a value in byte-array form. Fails with "No settings value <name>"
// or "The settings value <name> is not a byte array".
[[nodiscard]] Result<std::string> read_qt_bytearray(const SettingsProfile& profile,
                                                    std::string_view name);

// The stored text of a list.
[[nodiscard]] std::string escape_ini_value(std::span<const std::string> elements);
// The byte-array form of some bytes: every byte as "\x" and two digits.
[[nodiscard]] std::string byte_array_text(std::string_view bytes);

// One key to set: a list, or a text stored exactly as given.
struct SettingsEntry {
    struct Raw {
        std::string text;
    };
    std::string key;
    std::variant<std::vector<std::string>, Raw> value;
};

// The INI text with these keys of the group set: a key's first line in the
// group is replaced and its later repeats dropped, a new key follows the
// group's last line, a new group is appended; every line ends in CR LF.
[[nodiscard]] std::string write_settings_ini(std::string_view text, std::string_view group,
                                             std::span<const SettingsEntry> entries);

// The settings lock: the file "<ini>.lock", created exclusively (0600),
// flocked and marked as ours while held, deleted on release.
class SettingsLock {
public:
    SettingsLock(SettingsLock&& other) noexcept;
    SettingsLock& operator=(SettingsLock&&) = delete;
    ~SettingsLock();

private:
    friend Result<SettingsLock> lock_settings_file(const std::filesystem::path&, Clock&);
    SettingsLock(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    std::filesystem::path m_path;
};

// Tries every 25 ms. A lock file with our mark whose flock is free was left
// by a holder that died, and is taken over at once; another lock file last
// changed 30 s or more ago is stale and removed. Gives up 30 s after the first try with "Kesmo
// Studio settings are in use.".
[[nodiscard]] Result<SettingsLock> lock_settings_file(const std::filesystem::path& ini_path,
                                                      Clock& clock);

// The text read under the lock to the text to store.
using SettingsChange = std::function<Result<std::string>(const std::string& text)>;

// The writer's whole road: the folder, the lock, read, change, write when the
// text changed, release.
[[nodiscard]] Result<void> update_settings_ini(const std::filesystem::path& path,
                                               const SettingsChange& change, Clock& clock);
[[nodiscard]] Result<void> update_settings_ini(const std::filesystem::path& path,
                                               std::string_view group,
                                               std::span<const SettingsEntry> entries,
                                               Clock& clock);

} // namespace kesmo::app::settings

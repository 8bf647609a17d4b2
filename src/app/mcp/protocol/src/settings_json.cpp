#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kesmo/mcp/protocol/settings_json.hpp>
#include <kesmo/userdirs/private_files.hpp>

namespace kesmo::mcp {

namespace fs = std::filesystem;

std::string temporary_file_name() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i)
        name += letters[pick(source)];
    return name;
}

Result<void> write_settings_json(const fs::path& path, const json::Value& value) {
    if (path.empty() || !path.has_relative_path())
        return fail("Missing settings directory", ErrorKind::not_found);
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    KESMO_TRY(userdirs::create_private_folders(folder));
    return userdirs::replace_private_file(path, json::write_compact(value));
}

} // namespace kesmo::mcp

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include <sys/stat.h>

#include <kesmo/export/publish/output_folder.hpp>
#include <kesmo/text/ascii.hpp>
#include <kesmo/text/utf8.hpp>

namespace kesmo::html_export {

namespace fs = std::filesystem;

namespace {

std::string lossy(std::string_view bytes) {
    std::string text;
    text::append_lossy_utf8(text, bytes);
    return text;
}

std::string random_folder_name() {
    static constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string name(export_folder_prefix);
    for (int i = 0; i < 6; ++i)
        name += letters[pick(generator)];
    return name;
}

void remove_stale_export_folders(project::FileSystem& files, const fs::path& parent,
                                 std::chrono::system_clock::time_point now) {
    const auto cut_off = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24));
    std::error_code error;
    fs::directory_iterator entries(parent.empty() ? fs::path(".") : parent, error);
    if (error)
        return;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error)
            return;
        const std::string name = entries->path().filename().string();
        if (!name.starts_with(export_folder_prefix) || !text::is_valid_utf8(name))
            continue;
        struct stat info {};
        if (::lstat(entries->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_mtim.tv_sec >= cut_off)
            continue;
        (void)project::remove_tree(files, entries->path());
    }
}

Error errno_error(int code, const fs::path& path) {
    const ErrorKind kind = code == ENOENT   ? ErrorKind::not_found
                           : code == EACCES ? ErrorKind::permission_denied
                                            : ErrorKind::io;
    return project::at_path(Error(std::strerror(code), kind), path);
}

} // namespace

Result<fs::path> create_export_temp_folder(project::FileSystem& files, const fs::path& parent,
                                           std::chrono::system_clock::time_point now) {
    remove_stale_export_folders(files, parent, now);
    for (int attempt = 0; attempt < 65536; ++attempt) {
        fs::path folder = parent / random_folder_name();
        Result<void> made = files.make_directory(folder, 0777);
        if (made)
            return folder;
        if (made.error().kind != ErrorKind::already_exists)
            return fail(project::at_path(std::move(made).error(), parent));
    }
    return fail("too many temporary files exist", ErrorKind::already_exists);
}

Result<void> move_export_into_place(project::FileSystem& files, const fs::path& export_folder,
                                    const fs::path& destination) {
    if (export_folder.native().find('\0') != std::string::npos ||
        destination.native().find('\0') != std::string::npos)
        return fail("data provided contains a nul byte", ErrorKind::invalid_data);
    Result<void> moved = files.rename(export_folder, destination, project::Replace::Refuse);
    if (!moved)
        return fail(project::at_path(std::move(moved).error(), destination));
    return {};
}

namespace {

Result<void> list_folder_files(const fs::path& folder, const std::string& prefix,
                               std::vector<OutputFile>& listing) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return fail(errno_error(error.value(), folder));
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error)
            return fail(errno_error(error.value(), folder));
        const std::string name = lossy(entries->path().filename().string());
        if (name == ".DS_Store" || (name.size() >= 2 && name.starts_with("._")))
            continue;
        struct stat info {};
        if (::stat(entries->path().c_str(), &info) != 0)
            return fail(errno_error(errno, entries->path()));
        if (S_ISDIR(info.st_mode))
            KESMO_TRY(list_folder_files(entries->path(), prefix + name + "/", listing));
        else
            listing.push_back({prefix + name, static_cast<std::uint64_t>(info.st_size)});
    }
    return {};
}

} // namespace

Result<std::vector<OutputFile>> check_output_folder(const fs::path& folder) {
    std::vector<OutputFile> listing;
    KESMO_TRY(list_folder_files(folder, "", listing));
    std::sort(listing.begin(), listing.end(),
              [](const OutputFile& a, const OutputFile& b) { return a.path < b.path; });
    return listing;
}

namespace {

struct PlatformLimits {
    std::uint64_t zip_bytes;
    std::uint64_t file_count;
    bool count_is_warning;
};

bool google_ads_name_character(unsigned char c) {
    return text::is_ascii_alpha(static_cast<char>(c)) ||
           text::is_ascii_digit(static_cast<char>(c)) || c == '-' || c == '.' || c == '/' ||
           c == '_';
}

bool google_ads_file_type(std::string_view path) {
    const std::string_view last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string extension = text::ascii_lowercase(last.substr(dot + 1));
    for (const std::string_view allowed :
         {"html", "htm", "css", "js", "gif", "png", "jpg", "jpeg", "svg"})
        if (extension == allowed)
            return true;
    return false;
}

bool uses_storage(const fs::path& file) {
    Result<std::string> bytes = project::read_whole_file(file);
    if (!bytes)
        return false;
    const std::string text = lossy(*bytes);
    for (const std::string_view word :
         {"localStorage", "sessionStorage", "indexedDB", "openDatabase"})
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

void check_ad_package(HtmlTarget target, const fs::path& folder,
                      const std::vector<OutputFile>& files, std::uint64_t zip_bytes,
                      std::vector<CheckFinding>& checks) {
    if (target == HtmlTarget::web)
        return;
    const PlatformLimits limits =
        target == HtmlTarget::google_ads          ? PlatformLimits{600000, 40, false}
        : target == HtmlTarget::google_ad_manager ? PlatformLimits{1000000, 50, true}
                                                  : PlatformLimits{9500000, 100, false};
    if (zip_bytes > limits.zip_bytes)
        checks.push_back({CheckRule::zip_size, false, limits.zip_bytes, zip_bytes, {}});
    if (target == HtmlTarget::google_ad_manager) {
        std::uint64_t total = 0;
        for (const OutputFile& file : files)
            total += file.bytes;
        if (total > 1000000)
            checks.push_back({CheckRule::extracted_size, false, 1000000, total, {}});
    }
    if (files.size() > limits.file_count)
        checks.push_back(
            {CheckRule::file_count, limits.count_is_warning, limits.file_count, files.size(), {}});

    std::vector<std::string> bad_names;
    for (const OutputFile& file : files) {
        const bool bad =
            target == HtmlTarget::google_ads
                ? !std::all_of(file.path.begin(), file.path.end(),
                               [](char c) {
                                   return google_ads_name_character(static_cast<unsigned char>(c));
                               })
                : target == HtmlTarget::campaign_manager_360 &&
                      file.path.find('%') != std::string::npos;
        if (bad)
            bad_names.push_back(file.path);
    }
    if (!bad_names.empty())
        checks.push_back({CheckRule::file_name, false, std::nullopt, std::nullopt, bad_names});

    if (target == HtmlTarget::google_ads) {
        std::vector<std::string> bad_types;
        for (const OutputFile& file : files)
            if (!google_ads_file_type(file.path))
                bad_types.push_back(file.path);
        if (!bad_types.empty())
            checks.push_back({CheckRule::file_type, false, std::nullopt, std::nullopt, bad_types});
    }
    if (target == HtmlTarget::campaign_manager_360) {
        std::vector<std::string> storing;
        for (const OutputFile& file : files) {
            const std::string lower = text::ascii_lowercase(file.path);
            // A page named .htm is as much a page as one named .html.
            if ((lower.ends_with(".js") || lower.ends_with(".html") || lower.ends_with(".htm")) &&
                uses_storage(folder / file.path))
                storing.push_back(file.path);
        }
        if (!storing.empty())
            checks.push_back({CheckRule::storage, false, std::nullopt, std::nullopt, storing});
    }
}

} // namespace kesmo::html_export

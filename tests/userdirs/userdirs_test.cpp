#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kesmo/userdirs/userdirs.hpp>

namespace {

namespace fs = std::filesystem;

// The variables that decide the user's folders; each test sets them all.
const char* const decisive_variables[] = {
    "HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",    "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR",
    "XDG_VIDEOS_DIR", "XDG_MUSIC_DIR",   "XDG_PICTURES_DIR",
};

using Environment = std::map<std::string, std::optional<std::string>>;

void apply(const Environment& environment) {
    for (const char* name : decisive_variables) {
        const auto it = environment.find(name);
        if (it != environment.end() && it->second)
            ::setenv(name, it->second->c_str(), 1);
        else
            ::unsetenv(name);
    }
}

// Applies an environment for the length of a test, then puts the old one back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment& environment) {
        for (const char* name : decisive_variables) {
            if (const char* old = std::getenv(name))
                m_old[name] = old;
            else
                m_old[name] = std::nullopt;
        }
        apply(environment);
    }
    ~ScopedEnvironment() { apply(m_old); }

private:
    Environment m_old;
};

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "kesmo-userdirs-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

fs::path database_home() {
    return fs::path(::getpwuid(::getuid())->pw_dir);
}

// The folders in the order both sides answer them.
struct Folders {
    std::string home, data, config, cache, documents, videos, music, pictures;
    bool operator==(const Folders&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Folders& f) {
    return out << "home " << f.home << "\ndata " << f.data << "\nconfig " << f.config << "\ncache "
               << f.cache << "\ndocuments " << f.documents << "\nvideos " << f.videos << "\nmusic "
               << f.music << "\npictures " << f.pictures;
}

std::string text_of(const kesmo::Result<fs::path>& folder) {
    return folder ? folder->string() : "error: " + folder.error().message;
}

Folders ours(const Environment& environment) {
    ScopedEnvironment scope(environment);
    namespace u = kesmo::userdirs;
    return {text_of(u::home_folder()),  text_of(u::user_data_folder()), text_of(u::config_folder()),
            text_of(u::cache_folder()), text_of(u::documents_folder()), text_of(u::videos_folder()),
            text_of(u::music_folder()), text_of(u::pictures_folder())};
}

// GLib's answers in the environment, with the XDG default name in the home
// folder where GLib names no special folder. GLib keeps its first answers
// for the life of a process, so each environment is asked in a child of its
// own.
Folders glib(const Environment& environment) {
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        apply(environment);
        const fs::path home = g_get_home_dir();
        auto special = [&](GUserDirectory which, const char* fallback) {
            const char* named = g_get_user_special_dir(which);
            return named != nullptr ? std::string(named) : (home / fallback).string();
        };
        const std::string lines[] = {
            home.string(),
            g_get_user_data_dir(),
            g_get_user_config_dir(),
            g_get_user_cache_dir(),
            special(G_USER_DIRECTORY_DOCUMENTS, "Documents"),
            special(G_USER_DIRECTORY_VIDEOS, "Videos"),
            special(G_USER_DIRECTORY_MUSIC, "Music"),
            special(G_USER_DIRECTORY_PICTURES, "Pictures"),
        };
        std::string all;
        for (const std::string& line : lines)
            all += line + '\n';
        const bool written =
            ::write(ends[1], all.data(), all.size()) == static_cast<ssize_t>(all.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(ends[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(all.substr(start, end - start));
    lines.resize(8);
    return {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6], lines[7]};
}

std::string with_root(std::string text, const fs::path& root) {
    for (std::size_t at; (at = text.find("{root}")) != std::string::npos;)
        text.replace(at, 6, root.string());
    return text;
}

// As xdg-user-dirs writes the file, with a German desktop's names.
const char* const desktop_file = "# This file is written by xdg-user-dirs-update\n"
                                 "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                 "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                 "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                                 "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                 "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";

struct Row {
    const char* name;
    std::optional<std::string> home;        // {root} is the test's folder
    std::optional<std::string> config_home; // XDG_CONFIG_HOME
    const char* file_folder;                // below the root: where user-dirs.dirs is
    const char* file_text;                  // none: no file
    Environment extra = {};
};

TEST(UserDirs, FoldersAreTheOnesGlibGivesInEachEnvironment) {
    const Row rows[] = {
        {"home set, no file: the XDG names in that home", "{root}/home", std::nullopt,
         "home/.config", nullptr},
        {"home unset: the user database's home", std::nullopt, "{root}/config", "config", nullptr},
        {"the desktop's file in the home's .config", "{root}/home", std::nullopt, "home/.config",
         desktop_file},
        {"the file where XDG_CONFIG_HOME points; a decoy in ~/.config is not read", "{root}/home",
         "{root}/config", "config", desktop_file},
        {"home unset: $HOME entries below the database's home", std::nullopt, "{root}/config",
         "config", desktop_file},
        {"home with a trailing slash", "{root}/home/", std::nullopt, "home/.config",
         "XDG_MUSIC_DIR=\"$HOME/Musik/\"\n"},
        {"quoted paths as the file may hold them", "{root}/home", std::nullopt, "home/.config",
         "XDG_DOCUMENTS_DIR=\"/srv/shared docs/\"\n"
         "  XDG_VIDEOS_DIR \t= \"$HOME\"\n"
         "XDG_MUSIC_DIR=\"$HOME/\"\n"
         "XDG_PICTURES_DIR=\"$HOME/a \\\"quoted\\\" name\"\r\n"},
        {"lines that name no folder are passed over", "{root}/home", std::nullopt, "home/.config",
         "XDG_DOCUMENTS_DIR=\"Relative\"\n"
         "XDG_VIDEOS_DIR=\"\"\n"
         "XDG_MUSIC_DIR=$HOME/Unquoted\n"
         "#XDG_PICTURES_DIR=\"$HOME/Commented\"\n"
         "xdg_pictures_dir=\"/lower/case\"\n"
         "XDG_PICTURES_DIRS=\"/longer/key\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Open\n"},
        {"the last line that names a folder holds", "{root}/home", std::nullopt, "home/.config",
         "XDG_DOCUMENTS_DIR=\"/first\"\n"
         "XDG_DOCUMENTS_DIR=\"/second\"\n"
         "XDG_DOCUMENTS_DIR=\"not a folder\"\n"
         "XDG_VIDEOS_DIR=\"$HOME//Clips\""},
        {"the environment's XDG_*_DIR variables decide nothing", "{root}/home", std::nullopt,
         "home/.config", nullptr,
         Environment{{"XDG_DOCUMENTS_DIR", "/elsewhere/docs"},
                     {"XDG_VIDEOS_DIR", "/elsewhere/movies"}}},
        {"absolute data, config and cache homes", "{root}/home", "{root}/config", "config",
         desktop_file,
         Environment{{"XDG_DATA_HOME", "{root}/data"}, {"XDG_CACHE_HOME", "{root}/cache"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder root;
        fs::create_directories(root.path / "home" / ".config");
        fs::create_directories(root.path / "config");
        std::ofstream(root.path / "home" / ".config" / "user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"/decoy\"\n";
        fs::remove(root.path / row.file_folder / "user-dirs.dirs");
        if (row.file_text != nullptr)
            std::ofstream(root.path / row.file_folder / "user-dirs.dirs", std::ios::binary)
                << row.file_text;
        Environment environment;
        if (row.home)
            environment["HOME"] = with_root(*row.home, root.path);
        if (row.config_home)
            environment["XDG_CONFIG_HOME"] = with_root(*row.config_home, root.path);
        for (const auto& [name, value] : row.extra)
            environment[name] = value ? std::optional(with_root(*value, root.path)) : value;
        EXPECT_EQ(ours(environment), glib(environment));
    }
}

// Where GLib would place the user's files below whatever folder the program
// starts in, the folders come from the user database and the home instead.
TEST(UserDirs, RelativeOrEmptyHomesAndConfigHomesCountAsUnset) {
    TempFolder root;
    const fs::path home = root.path / "home";
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    struct Case {
        const char* name;
        Environment environment;
        fs::path expected_home;
        fs::path expected_documents;
    };
    const Case cases[] = {
        {"empty HOME",
         {{"XDG_CONFIG_HOME", "/nonexistent"}, {"HOME", ""}},
         database_home(),
         database_home() / "Documents"},
        {"relative HOME",
         {{"XDG_CONFIG_HOME", "/nonexistent"}, {"HOME", "home"}},
         database_home(),
         database_home() / "Documents"},
        {"relative XDG_CONFIG_HOME",
         {{"HOME", home.string()}, {"XDG_CONFIG_HOME", "config"}},
         home,
         home / "Docs"},
        {"empty XDG_CONFIG_HOME",
         {{"HOME", home.string()}, {"XDG_CONFIG_HOME", ""}},
         home,
         home / "Docs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folders got = ours(c.environment);
        EXPECT_EQ(got.home, c.expected_home.string());
        EXPECT_EQ(got.data, (c.expected_home / ".local" / "share").string());
        EXPECT_EQ(got.documents, c.expected_documents.string());
    }
}

TEST(UserDirs, AbsoluteXdgDataHomeIsTheDataFolder) {
    ScopedEnvironment scope(
        {{"HOME", "/nonexistent-home"}, {"XDG_DATA_HOME", "/tmp/kesmo-userdirs-test/data"}});
    auto data = kesmo::userdirs::user_data_folder();
    ASSERT_TRUE(data) << data.error().message;
    EXPECT_EQ(*data, fs::path("/tmp/kesmo-userdirs-test/data"));
    auto support = kesmo::userdirs::support_folder();
    ASSERT_TRUE(support) << support.error().message;
    EXPECT_EQ(*support, fs::path("/tmp/kesmo-userdirs-test/data/Brenx/Kesmo Studio"));
    auto app = kesmo::userdirs::app_data_folder();
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(*app, fs::path("/tmp/kesmo-userdirs-test/data/com.brenx.kesmo"));
}

} // namespace

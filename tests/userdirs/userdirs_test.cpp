#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <kesmo/userdirs/userdirs.hpp>

namespace {

namespace fs = std::filesystem;

// Sets or clears one environment variable for the length of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

fs::path database_home() {
    return fs::path(::getpwuid(::getuid())->pw_dir);
}

TEST(UserDirs, AbsoluteXdgDataHomeIsTheDataFolder) {
    ScopedEnv xdg("XDG_DATA_HOME", "/tmp/kesmo-userdirs-test/data");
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

TEST(UserDirs, WithoutUsableXdgDataHomeTheUserDatabaseHomeIsUsed) {
    // HOME points elsewhere to show that the user database decides.
    ScopedEnv home("HOME", "/nonexistent-home-for-test");
    for (std::optional<std::string> value :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"relative/data"}}) {
        SCOPED_TRACE(value.value_or("<unset>"));
        ScopedEnv xdg("XDG_DATA_HOME", value);
        auto data = kesmo::userdirs::user_data_folder();
        ASSERT_TRUE(data) << data.error().message;
        EXPECT_EQ(*data, database_home() / ".local" / "share");
    }
}

} // namespace

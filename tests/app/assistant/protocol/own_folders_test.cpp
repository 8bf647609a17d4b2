// Paths that tools take are refused inside Kesmo Studio's own data and
// settings folders, which hold the endpoint's token.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include <kesmo/mcp/protocol/semantic_check.hpp>

namespace kesmo::mcp {
namespace {

namespace fs = std::filesystem;

class OwnFolders : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kesmo-own-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_data = m_root / "data";
        fs::create_directories(m_data / "Brenx" / "Kesmo Studio");
        fs::create_directories(m_data / "com.brenx.kesmo");
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_old = old;
        use_data_folder(m_data);
    }
    void TearDown() override {
        if (m_old)
            ::setenv("XDG_DATA_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(m_root);
    }

    static void use_data_folder(const fs::path& folder) {
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }

    static std::string refusal(std::string_view tool, const json::Value& arguments) {
        auto checked = check_tool_arguments(tool, arguments);
        return checked ? "passes" : checked.error().message;
    }

    static json::Value with(std::string_view member, const fs::path& path) {
        return json::Object{{std::string(member), path.string()}};
    }

    fs::path m_root;
    fs::path m_data;
    std::optional<std::string> m_old;
};

const std::string refused_path =
    "path must not be inside Kesmo Studio's own data and settings folders";

TEST_F(OwnFolders, RefusesTheSettingsAndDataFoldersAndWhatIsInThem) {
    const fs::path settings = m_data / "Brenx" / "Kesmo Studio";
    const fs::path app_data = m_data / "com.brenx.kesmo";
    EXPECT_EQ(refusal("save_project", with("path", settings / "Kesmo Studio.ini")), refused_path);
    EXPECT_EQ(refusal("open_project", with("path", app_data / "mcp-server.json")), refused_path);
    EXPECT_EQ(refusal("open_project", with("path", settings / "not" / "yet" / "there.kesmo")),
              refused_path);
    EXPECT_EQ(refusal("save_package", with("path", settings / "x.kesmopack")), refused_path);
    EXPECT_EQ(refusal("export_html", with("output_dir", settings)),
              "output_dir must not be inside Kesmo Studio's own data and settings folders");
    EXPECT_EQ(refusal("export_video", with("output_file", app_data / "a.mp4")),
              "output_file must not be inside Kesmo Studio's own data and settings folders");
    EXPECT_EQ(refusal("add_resource", with("path", app_data / "mcp-settings.json")), refused_path);
    EXPECT_EQ(refusal("update_resource",
                      json::Object{{"resource_id", json::Value::integer(1)},
                                   {"changes", with("path", settings / "Kesmo Studio.ini")}}),
              "changes.path must not be inside Kesmo Studio's own data and settings folders");
    // Written another way.
    EXPECT_EQ(refusal("open_project", json::Object{{"path", settings.string() + "/"}}),
              refused_path);
    EXPECT_EQ(refusal("open_project", with("path", m_data / "Brenx" / "x" / ".." / "Kesmo Studio" /
                                                       "." / "a.kesmo")),
              refused_path);
}

TEST_F(OwnFolders, RefusesThemThroughSymbolicLinks) {
    fs::create_directory_symlink(m_data / "com.brenx.kesmo", m_root / "link");
    EXPECT_EQ(refusal("save_project", with("path", m_root / "link" / "a.kesmo")), refused_path);

    // The data folder itself named through a link.
    fs::create_directory_symlink(m_data, m_root / "data-link");
    use_data_folder(m_root / "data-link");
    EXPECT_EQ(refusal("save_project", with("path", m_data / "Brenx" / "Kesmo Studio" / "a.ini")),
              refused_path);
}

TEST_F(OwnFolders, LeavesNeighboursAlone) {
    for (const fs::path& path :
         {m_data / "Brenx" / "a.kesmo", m_data / "Brenx" / "Kesmo Studio 2" / "a.kesmo",
          m_data / "com.brenx.kesmo.old" / "a.kesmo", m_data / "a.kesmo", m_root / "a.kesmo"})
        EXPECT_EQ(refusal("save_project", with("path", path)), "passes") << path;
}

} // namespace
} // namespace kesmo::mcp

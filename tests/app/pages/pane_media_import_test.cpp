// A folder of real media (made by FFmpeg and ImageMagick, icons of the
// Adwaita theme) imported into the resources pane in one step: what the
// pane lists is what ffprobe and identify read, and every saved copy,
// loose or packaged, equals its source.

#include <cmath>
#include <cstdlib>

#include <kesmo/app/state/media_probe.hpp>
#include <kesmo/project/clipboard/symbol_export.hpp>
#include <kesmo/project/files/open_project.hpp>
#include <kesmo/project/model/resources/resource_files.hpp>

#include "../../support/command_output.hpp"
#include "resource_action_fixture.hpp"

namespace kesmo::app {
namespace {

using namespace testing_pages;
using testing::write_file;
namespace fs = std::filesystem;

std::string output_of(const std::string& command) {
    std::string output = kesmo::testing::command_output(command);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

std::string shell_word(const fs::path& path) {
    return "'" + path.string() + "'";
}

class PaneMediaImport : public ResourceAction {
protected:
    PaneMediaImport() {
        harness.app.states.add<MediaProbe>("media probe").prober = media::shared_media_prober();
        fs::create_directories(media);
        const std::string lavfi = "ffmpeg -v error -y -f lavfi -i ";
        const std::string commands[] = {
            lavfi + "testsrc=size=64x48:rate=10 -t 1 -pix_fmt yuv420p film.mp4",
            lavfi + "testsrc=size=32x24:rate=10 -t 1 -c:v libvpx clip.webm",
            lavfi + "sine=frequency=440:duration=1 tone.mp3",
            lavfi + "sine=frequency=330:duration=0.5 tone.wav",
            lavfi + "sine=frequency=550:duration=0.75 -c:a libvorbis tone.ogg",
            "convert -size 20x10 xc:red photo.jpg",
            "convert -size 12x8 xc:blue anim.gif",
            "convert -size 9x7 xc:green plain.bmp",
            "convert -size 30x15 xc:yellow web.webp",
            "cp /usr/share/icons/Adwaita/48x48/places/folder.png folder.png",
            "cp /usr/share/icons/Adwaita/scalable/places/folder-symbolic.svg folder.svg",
        };
        for (const std::string& command : commands)
            EXPECT_EQ(std::system(("cd " + shell_word(media) + " && " + command).c_str()), 0)
                << command;
        write_file(media / "main.js", "export const answer = 42;\n");
        write_file(media / "look.css", "body { margin: 0; }\n");
        write_file(media / "page.html", "<!doctype html><p>hello</p>\n");
        const fs::path parent =
            fs::path(KESMO_FIXTURES) / "project" / "symbol_export" / "Parent.kesmo";
        fs::copy(parent.parent_path(), home.root / "parent", fs::copy_options::recursive);
        auto opened = project::open_project_file(home.root / "parent" / "Parent.kesmo", nullptr);
        EXPECT_TRUE(opened) << opened.error().message;
        if (opened) {
            EXPECT_TRUE(project::build_symbol_export(*opened, home.root / "parent" / "Parent.kesmo",
                                                     6, media / "Frame.kesmosym"));
        }
    }

    mcp::ToolText tool(const std::string& name, json::Object arguments) {
        return mcp::read_tool_result(mcp::run_tool_guarded(executor, name, std::move(arguments)));
    }

    // Where a saved copy of the file is: the one file of that name below.
    static fs::path saved_copy(const fs::path& folder, const std::string& name) {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename() == name)
                return entry.path();
        return {};
    }

    const fs::path media = home.root / "media";
};

TEST_F(PaneMediaImport, AFolderOfRealMediaImportsAsOneStepAndSavesUnchanged) {
    std::vector<std::string> files; // as the folder lists them
    for (const auto& entry : fs::directory_iterator(media))
        files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 15u);
    drive([&] {
        chosen = {files};
        const json::Value reply = call("import_pane_files", *json::parse(R"({"type":"all"})"));
        ASSERT_TRUE(reply.is_object()) << json::write_compact(reply);
        EXPECT_EQ(reply.find("warning"), nullptr) << json::write_compact(reply);
        ASSERT_NE(reply.find("resource_ids"), nullptr) << json::write_compact(reply);
        const json::Array& ids = reply.find("resource_ids")->as_array();
        ASSERT_EQ(ids.size(), files.size());
        EXPECT_EQ(*reply.find("resource_id"), ids.back());
        ASSERT_NE(reply.find("ogg_media"), nullptr);
        EXPECT_TRUE(reply.find("ogg_media")->is_true());
        EXPECT_EQ(undo_labels(), std::vector<std::string>{"Import Resources"});

        // In sorted path order, with the facts the tools read.
        const json::Value rows = call("list_resources", json::Object{});
        std::vector<std::string> sorted = files;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const fs::path source = sorted[i];
            SCOPED_TRACE(source.filename().string());
            const json::Value row = row_of(rows, *ids[i].as_integer());
            ASSERT_TRUE(row.is_object());
            EXPECT_EQ(row.find("file_name")->as_string(), source.filename().string());
            const auto number = [&](const char* key) {
                const json::Value* value = row.find(key);
                return value && value->is_number() ? std::to_string(*value->as_integer())
                                                   : std::string("none");
            };
            const std::string kind = row.find("type")->as_string();
            if (kind == "image" && source.extension() != ".svg") {
                EXPECT_EQ(
                    number("width") + "x" + number("height"),
                    output_of("identify -format '%wx%h' " + shell_word(source.string() + "[0]")));
            } else if (kind == "audio" || kind == "video") {
                const double seconds = std::stod(
                    output_of("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                              shell_word(source)));
                EXPECT_EQ(number("duration_ms"),
                          std::to_string(static_cast<std::int64_t>(std::llround(seconds * 1000))));
                if (kind == "video") {
                    EXPECT_EQ(number("width") + "x" + number("height"),
                              output_of("ffprobe -v error -select_streams v:0 -show_entries "
                                        "stream=width,height -of csv=s=x:p=0 " +
                                        shell_word(source)));
                }
            }
        }
        // The SVG remembers where it came from and what it held.
        const std::string md5 =
            output_of("md5sum " + shell_word(media / "folder.svg")).substr(0, 32);
        std::int64_t svg_id = 0;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (fs::path(sorted[i]).filename() == "folder.svg")
                svg_id = *ids[i].as_integer();
        with_session([&](const Session& session) {
            const auto& originals = session.project().svg_originals;
            const auto original = originals.find(svg_id);
            ASSERT_NE(original, originals.end());
            EXPECT_EQ(original->second.path, (media / "folder.svg").string());
            EXPECT_EQ(original->second.digest, md5);
        });

        // Saved loose and as a package, every file is its source.
        const fs::path saved = home.root / "saved";
        fs::create_directories(saved);
        const auto loose = tool("save_project", {{"path", (saved / "Copy.kesmo").string()}});
        EXPECT_FALSE(loose.is_error) << loose.text;
        const auto package = tool("save_package", {{"path", (saved / "Copy.kesmopack").string()}});
        EXPECT_FALSE(package.is_error) << package.text;
        const fs::path unpacked = home.root / "unpacked";
        EXPECT_EQ(std::system(("unzip -q -o " + shell_word(saved / "Copy.kesmopack") + " -d " +
                               shell_word(unpacked))
                                  .c_str()),
                  0);
        for (const std::string& file : sorted) {
            const std::string name = fs::path(file).filename().string();
            if (name.ends_with(".kesmosym"))
                continue; // stored with its ids renumbered

            for (const fs::path& folder : {saved / "Copy_res", unpacked}) {
                const fs::path copy = saved_copy(folder, name);
                ASSERT_FALSE(copy.empty()) << name << " in " << folder;
                EXPECT_EQ(
                    std::system(("cmp -s " + shell_word(file) + " " + shell_word(copy)).c_str()), 0)
                    << copy;
            }
        }
        auto reopened = project::open_project_file(saved / "Copy.kesmo", nullptr);
        EXPECT_TRUE(reopened) << reopened.error().message;

        // One undo takes them all away.
        const auto undone = tool("undo", {});
        EXPECT_FALSE(undone.is_error) << undone.text;
        const json::Value after = call("list_resources", json::Object{});
        for (const json::Value& id : ids)
            EXPECT_FALSE(row_of(after, *id.as_integer()).is_object()) << *id.as_integer();
    });
}

} // namespace
} // namespace kesmo::app

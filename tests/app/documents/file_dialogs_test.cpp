// The resource dialogs' shared pieces: remembered folders per kind and
// document, the stage-insert dialog, widget file names, export writes that
// never leave a partial file, and the HTML folder archive.

#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <kesmo/app/documents/file_dialogs.hpp>
#include <kesmo/app/edits/html_folder_archive.hpp>
#include <kesmo/app/state/session.hpp>
#include <kesmo/app/state/states.hpp>

#include "app/support/app_harness.hpp"
#include "app/support/test_support.hpp"

namespace kesmo::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;
using testing::write_file;

// A zip tool's standard output; the tool must succeed.
std::string zip_tool_output(const std::vector<std::string>& arguments, const fs::path& folder) {
    const testing::Outcome outcome = testing::run(arguments, folder);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome.out;
}

// Export and import numbers run in different orders, so neither can be worked out from the other:
// "video" is 1003 out but 1015 in, "image" 1005 out and 1013 in. The match is exact: "Image" and
// the empty type both get the "html_package" pair, 1011 and 1012.
TEST(DialogKinds, EachFamilyOrdersTheMediaTypesItsOwnWay) {
    const struct {
        const char* type;
        DialogKind exported, imported;
    } rows[] = {{"video", 1003, 1015},  {"audio", 1004, 1014}, {"image", 1005, 1013},
                {"symbol", 1006, 1016}, {"font", 1007, 1017},  {"javascript", 1008, 1018},
                {"css", 1009, 1019},    {"html", 1010, 1020},  {"html_package", 1011, 1012},
                {"Image", 1011, 1012},  {"", 1011, 1012}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(export_dialog_kind(row.type), row.exported);
        EXPECT_EQ(import_dialog_kind(row.type), row.imported);
    }
}

TEST(DialogFolders, RememberedPerKindForTheDocumentAndItsWindows) {
    TempHome home;
    testing::HeadlessHolder holder;
    App& app = holder.app;
    // The session makes "editor-1" an open document. "editor-2" gets none, which is why
    // remembering a folder for it fails at the end.
    lock_shared(app.states.get<SessionMap>().shared)->emplace("editor-1", Session());
    const fs::path images = home.root / "images";
    const fs::path other = home.root / "other";
    fs::create_directories(images);
    fs::create_directories(other);

    // What is kept is the file's folder, and a.png is never created, so the file itself need not
    // exist. The folder must, or the next lookup would give an empty string.
    EXPECT_TRUE(
        remember_file_folder(app, "editor-1", export_dialog_kind("image"), images / "a.png"));
    // The pane window of the same document finds it; an image import does not.
    EXPECT_EQ(start_in_remembered_folder(app, {}, "workspace-resources-1", 1005).folder,
              images.string());
    // Image export is kind 1005 and image import 1013, so a folder remembered for one leaves the
    // other empty.
    EXPECT_EQ(start_in_remembered_folder(app, {}, "editor-1", import_dialog_kind("image")).folder,
              "");
    // This goes the other way round: the pane window remembers and the editor window reads.
    EXPECT_TRUE(remember_dialog_folder(app, "workspace-resources-1", 1013, other));
    EXPECT_EQ(start_in_remembered_folder(app, {}, "editor-1", 1013).folder, other.string());
    // A folder removed since opens where the system chooses, and stays remembered.
    fs::remove(other);
    EXPECT_EQ(start_in_remembered_folder(app, {}, "editor-1", 1013).folder, "");
    // Unlike the dialog's start folder, this lookup gives back the remembered path even though the
    // folder is gone from disk.
    EXPECT_EQ(choose_export_folder(app, "editor-1", 1013), other);
    // A bare file name has no folder part. The call still succeeds, but the images folder
    // remembered for 1005 must not be replaced by an empty path.
    EXPECT_TRUE(remember_file_folder(app, "editor-1", 1005, "a.png"));
    EXPECT_EQ(choose_export_folder(app, "editor-1", 1005), images);

    const auto closed = remember_dialog_folder(app, "editor-2", 1005, images);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().message, "Editor closed");
}

// The image type counts just for "image", and just when spelled exactly "inline_svg": "Inline_SVG"
// gets the full image filter, and audio ignores the value. The expected texts are English although
// the arguments ask for "de".
TEST(InsertFileDialog, TitlesAndFiltersByType) {
    testing::HeadlessHolder holder;
    const json::Value args = json::Object{{"ui_locale", "de"}};
    const struct {
        const char* type;
        const char* image_type;
        const char* title;
        const char* filter;
    } rows[] = {
        {"image", "", "Insert Image", "Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.svg *.webp)"},
        {"image", "inline_svg", "Insert Image", "SVG Files (*.svg)"},
        {"image", "Inline_SVG", "Insert Image",
         "Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.svg *.webp)"},
        {"audio", "inline_svg", "Insert Audio",
         "Audio Files (*.mp3 *.wav *.m4a *.aac *.ogg *.oga)"},
        {"video", "", "Insert Video", "Video Files (*.mp4 *.m4v *.webm *.ogv)"},
        {"symbol", "", "Insert Symbol", "Symbol Files (*.kesmosym)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.image_type);
        const auto made =
            insert_file_dialog(holder.app, "editor-1", args, row.type, row.image_type);
        ASSERT_TRUE(made) << made.error().message;
        EXPECT_EQ(made->title, row.title);
        EXPECT_EQ(made->dialog.title, row.title);
        EXPECT_EQ(made->dialog.filters, std::vector<std::string>{row.filter});
        EXPECT_EQ(made->dialog.parent, "editor-1");
    }
    // "font" has dialog kinds of its own, yet it cannot be inserted on the stage, so the call
    // fails instead of falling back to some general filter.
    const auto font = insert_file_dialog(holder.app, "editor-1", args, "font", "");
    ASSERT_FALSE(font);
    EXPECT_EQ(font.error().message, "Unknown insert file kind");
}

TEST(HtmlWidgetFileName, TrimsAndReplacesWhatFileNamesCannotHold) {
    // A missing name and a blank one both give the plain word, without the ".html" that other
    // names receive.
    EXPECT_EQ(html_widget_file_name(std::nullopt), "untitled");
    EXPECT_EQ(html_widget_file_name(std::string(" \t ")), "untitled");
    EXPECT_EQ(html_widget_file_name(std::string("  a/b:c  ")), "a_b_c.html");
    // Ten characters become ten underscores: seven punctuation marks, the controls 0x01 and 0x7f,
    // and U+0085. That last one is two bytes in UTF-8 but gives one underscore, so replacement
    // goes by character and not by byte. The é, also two bytes, stays.
    EXPECT_EQ(html_widget_file_name(std::string("q\"*<>?\\|\x01\x7f\xc2\x85\xc3\xa9")),
              "q__________\xc3\xa9.html");
}

TEST(WriteThroughTemporaryFile, ReplacesOnlyWhenAskedAndLeavesNothingBehind) {
    TempHome home;
    const fs::path target = home.root / "out.js";
    ASSERT_TRUE(write_through_temporary_file(target, "first", false));
    EXPECT_EQ(read_file(target), "first");
    // Without leave to replace, an existing target makes the final step fail, and the first
    // content must survive it.
    const auto refused = write_through_temporary_file(target, "second", false);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("failed to persist temporary file: "))
        << refused.error().message;
    EXPECT_EQ(read_file(target), "first");
    ASSERT_TRUE(write_through_temporary_file(target, "third", true));
    EXPECT_EQ(read_file(target), "third");
    // Two writes succeeded and one was refused, all to the same target, so one regular file may
    // remain. A temporary file left by the refused write would make the count two.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.root))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary file stays";
    // A bare name has an empty parent path, so there is no folder to put the temporary file in.
    // Permission to replace does not help.
    const auto bare = write_through_temporary_file("out.js", "x", true);
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message, "Missing export folder");
}

TEST(ZipHtmlFolder, ArchivesRegularFilesInFolderOrder) {
    TempHome home;
    const fs::path site = home.root / "site";
    write_file(site / "index.html", "<p>hi</p>");
    write_file(site / "css" / "site.css", "p{}");
    write_file(site / "js" / "app.js", "1;");
    // This file and the "._" one below are left out of the archive. The folder after them merely
    // begins with the same letters, so its file is kept: the name must match as a whole.
    write_file(site / ".DS_Store", "x");
    write_file(site / "._index.html", "x");
    write_file(site / ".DS_Store_dir" / "kept.txt", "k");
    // An empty folder gives no entry, and neither link is followed. Otherwise link.html or
    // linked/app.js would show up in the names below.
    fs::create_directories(site / "empty");
    fs::create_symlink(site / "index.html", site / "link.html");
    fs::create_directory_symlink(site / "js", site / "linked");
    ::chmod((site / "index.html").c_str(), 0700);

    // Declared outside the block so that the path can still be checked once the archive object,
    // which owns the folder, has been destroyed.
    fs::path folder;
    {
        const auto archive = zip_html_folder(site);
        ASSERT_TRUE(archive) << archive.error().message;
        folder = archive->folder->path;
        EXPECT_EQ(archive->archive, folder / "site.zip");
        const std::string listing =
            zip_tool_output({"/usr/bin/zipinfo", archive->archive.string()}, home.root);
        std::vector<std::string> names, modes, dates;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            // zipinfo also prints header and total lines. Those for regular files start with "-",
            // the first letter of their mode.
            if (!line.starts_with("-"))
                continue;
            std::istringstream fields(line);
            std::string mode, version, system, size, kind, method, date, time, name;
            // Reading by whitespace works because no file name here holds a space; one that did
            // would be cut at it.
            fields >> mode >> version >> system >> size >> kind >> method >> date >> time >> name;
            names.push_back(name);
            modes.push_back(mode);
            dates.push_back(date);
        }
        // The comparison covers order too: the file at the top comes first, then those in js, css
        // and .DS_Store_dir, descending by folder name.
        EXPECT_EQ(names, (std::vector<std::string>{"index.html", "js/app.js", "css/site.css",
                                                   ".DS_Store_dir/kept.txt"}));
        // index.html was set to 0700 above, yet it is listed like the others, so modes on disk do
        // not reach the archive.
        EXPECT_EQ(modes, std::vector<std::string>(4, "-rw-r--r--"));
        // The fixed date, 1 January 1980, keeps the time at which the files were written out of
        // the archive.
        EXPECT_EQ(dates, std::vector<std::string>(4, "80-Jan-01"));
        EXPECT_EQ(zip_tool_output({"/usr/bin/unzip", "-p", archive->archive.string(), "js/app.js"},
                                  home.root),
                  "1;");
    }
    EXPECT_FALSE(fs::exists(folder)) << "the archive's folder goes with it";
}

TEST(ZipHtmlFolder, RefusesNamesThatAreNotText) {
    TempHome home;
    // The root path has no last component, so there is no name to give the archive.
    const auto root = zip_html_folder("/");
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error().message, "Invalid folder name");
    // The byte 0xff never occurs in UTF-8, so this folder name cannot be read as text.
    const fs::path odd = home.root / "bad\xff";
    fs::create_directories(odd);
    EXPECT_EQ(zip_html_folder(odd).error().message, "Invalid folder name");
    const fs::path site = home.root / "site";
    write_file(site / "ok.html", "x");
    // One unreadable name inside refuses the whole archive, although ok.html could be stored. The
    // message differs from the one for the folder itself.
    write_file(site / "n\xfe.js", "x");
    const auto refused = zip_html_folder(site);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Invalid resource filename");
}

} // namespace
} // namespace kesmo::app

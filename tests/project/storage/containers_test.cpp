/*
 * Checks how manifest text and resource files are read from the two kinds of project container: a
 * zip package, and a loose project with a resource folder beside it. The tests build archives with
 * ZipBuilder, some with false sizes or checksums, and write them or plain files into a temporary
 * folder. Resource tests then wrap the container as a PackageSource or FolderSource, and the same
 * read, size, exists and stream functions run on either. Failures are compared by message, by kind
 * or by both, so the wording of an error is part of what is tested. The later tests lay unsaved
 * contents from memory over the container and check which of the two wins.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/storage/containers.hpp>

#include "files_test_support.hpp"
#include "zip_builder.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

// Doubles as content that is not a zip archive, and its docVersion of 4 tells it apart from the
// version 3 manifest on disk in the last test.
constexpr const char* minimal_manifest = R"({"document":{"docVersion":4,"scenes":[]}})";

// Entries go into the archive in the order of the list. Tests that need a false size, a damaged
// checksum or repeated content use ZipBuilder directly.
std::string package_with(std::vector<std::pair<std::string, std::string>> entries) {
    ZipBuilder builder;
    for (auto& [name, bytes] : entries)
        builder.add(name, bytes);
    return builder.build();
}

TEST(ReadManifestByKind, ReadsEachContainerByItsExtensionIgnoringCase) {
    TempFolder folder;
    write_file(folder / "Show.kesmo", minimal_manifest);
    write_file(folder / "Demo.KESMOPACK", package_with({{"kesmo-studio.kesmo", minimal_manifest}}));
    // The text "{}" holds no document, yet it comes back unchanged: reading by kind returns the
    // text and leaves its meaning to the parser.
    write_file(folder / "Star.kesmosym", package_with({{"kesmo-studio.kesmo", "{}"}}));
    for (const char* name : {"Show.kesmo", "Demo.KESMOPACK"}) {
        auto text = read_manifest_by_kind(folder / name);
        ASSERT_TRUE(text) << text.error().message;
        EXPECT_EQ(*text, minimal_manifest);
    }
    // The fallback of value_or differs from the expected text, so a failed read shows up as a
    // mismatch and an error is never dereferenced.
    EXPECT_EQ(read_manifest_by_kind(folder / "Star.kesmosym").value_or(""), "{}");
}

TEST(ReadManifestByKind, RefusesWhatIsNoProjectFile) {
    TempFolder folder;
    // A complete package under the wrong extension, so nothing but its name can be the reason for
    // the refusal.
    write_file(folder / "demo.zip", package_with({{"kesmo-studio.kesmo", minimal_manifest}}));
    write_file(folder / "noextension", minimal_manifest);
    // The byte 0xff occurs nowhere in valid UTF-8. In the package below, 0xc3 opens a two-byte
    // character, but "(" cannot continue it.
    write_file(folder / "bad.kesmo", std::string("{\"a\":\"\xff\"}"));
    write_file(folder / "notzip.kesmopack", minimal_manifest);
    write_file(folder / "empty.kesmopack", package_with({{"other.txt", "x"}}));
    write_file(folder / "badtext.kesmopack", package_with({{"kesmo-studio.kesmo", "\xc3("}}));
    std::string whole = package_with({{"kesmo-studio.kesmo", minimal_manifest}});
    // A zip file closes with an end record of at least 22 bytes, through which a reader finds the
    // directory. Cutting 10 bytes breaks that record, so the archive fails to open at all and no
    // entry is ever tried.
    write_file(folder / "truncated.kesmopack", whole.substr(0, whole.size() - 10));

    struct Row {
        const char* file;
        const char* message;
        ErrorKind kind;
    };
    // missing.zip has a wrong extension and does not exist, and the expected answer is that it
    // does not exist; demo.zip, which does exist, gets the extension message. The kind not_found
    // covers both a missing file and a package that lacks its manifest entry, so only the message
    // tells these two apart.
    const Row rows[] = {
        {"demo.zip", "Expected a .kesmo, .kesmopack or .kesmosym file", ErrorKind::other},
        {"noextension", "Expected a .kesmo, .kesmopack or .kesmosym file", ErrorKind::other},
        {"missing.zip", "No such file or directory", ErrorKind::not_found},
        {"missing.kesmo", "No such file or directory", ErrorKind::not_found},
        {"bad.kesmo", "stream did not contain valid UTF-8", ErrorKind::invalid_data},
        {"notzip.kesmopack", "Cannot open package: Not a zip archive", ErrorKind::invalid_data},
        {"truncated.kesmopack", "Cannot open package: Not a zip archive", ErrorKind::invalid_data},
        {"empty.kesmopack", "Missing package entry kesmo-studio.kesmo", ErrorKind::not_found},
        {"badtext.kesmopack", "stream did not contain valid UTF-8", ErrorKind::invalid_data},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        auto text = read_manifest_by_kind(folder / row.file);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().message, row.message);
        EXPECT_EQ(text.error().kind, row.kind);
    }
}

// The damage sits in the checksum of one entry, so the archive still opens and the error appears
// once the entry is read. That is why the message begins with "Cannot read package entry" and not
// with "Cannot open package".
TEST(ReadManifestByKind, DamagedManifestEntriesFailWithTheReadersText) {
    TempFolder folder;
    ZipBuilder crc;
    crc.add(
        {.name = "kesmo-studio.kesmo", .content = bytes_of(minimal_manifest), .damage_crc = true});
    write_file(folder / "crc.kesmopack", crc.build());
    auto text = read_manifest_by_kind(folder / "crc.kesmopack");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "Cannot read package entry kesmo-studio.kesmo: CRC error");
}

// The manifest text `{"pad":"xx...x"}` of exactly `size` bytes.
ContentWriter padded_manifest(std::uint64_t size) {
    // The text around the padding takes 10 bytes, 8 in front and 2 behind, so a size of 12 gives
    // two x. The size must be at least 10, because the subtraction is unsigned and would wrap.
    return concatenated({bytes_of("{\"pad\":\""), repeated('x', size - 10), bytes_of("\"}")});
}

TEST(ReadManifestEntry, TakesExactlyTheCapAndRefusesOneByteMore) {
    TempFolder folder;
    ZipBuilder at_cap, over_cap;
    at_cap.add({.name = "kesmo-studio.kesmo", .content = padded_manifest(package_manifest_cap)});
    over_cap.add(
        {.name = "kesmo-studio.kesmo", .content = padded_manifest(package_manifest_cap + 1)});
    write_file(folder / "at.kesmopack", at_cap.build());
    write_file(folder / "over.kesmopack", over_cap.build());

    auto text = read_manifest_by_kind(folder / "at.kesmopack");
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(text->size(), package_manifest_cap);
    // The size alone would not show that the end of the text is intact; the closing quote and
    // brace do.
    EXPECT_EQ(text->substr(text->size() - 4), "xx\"}");
    // Drops the cap-sized text before the second archive is read, since nothing below needs it.
    text = {};

    auto over = read_manifest_by_kind(folder / "over.kesmopack");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "The project manifest is too large");
}

TEST(ReadManifestEntry, ZipBombsStopAtTheCap) {
    TempFolder folder;
    // The shift is done in 64 bits because 2 << 30 does not fit a 32-bit int. Dividing by 1 MiB
    // and taking one off gives 2047 repeats, so the content is 2,146,435,072 bytes, 1 MiB short of
    // 2 GiB.
    constexpr std::uint64_t two_gigabytes = std::uint64_t{2} << 30;
    constexpr std::uint32_t megabytes = (two_gigabytes >> 20) - 1;
    // Declares its true size: refused before anything is inflated.
    ZipBuilder honest;
    honest.add(
        {.name = "kesmo-studio.kesmo", .content = repeated(' ', 1 << 20), .repeat = megabytes});
    // Declares 41 bytes and inflates to 2 GiB: reading stops past the cap.
    ZipBuilder lying;
    lying.add({.name = "kesmo-studio.kesmo",
               .content = repeated(' ', 1 << 20),
               .declared_size = 41,
               .repeat = megabytes});
    std::string honest_bytes = honest.build();
    // Shows that the archive really is small on disk: under 4 MiB for almost 2 GiB of content.
    // Without this the test could pass on a file that is merely large.
    EXPECT_LT(honest_bytes.size(), 4u << 20);
    auto archive = ZipArchive::from_bytes(honest_bytes);
    ASSERT_TRUE(archive);
    // Makes sure that this archive declares its true size, so the refusal below can rest on the
    // directory alone. The other archive declares 41, which passes such a check, and must be
    // stopped while it inflates.
    EXPECT_EQ(archive->entries()[0].size, two_gigabytes - (1 << 20));
    write_file(folder / "honest.kesmopack", honest_bytes);
    write_file(folder / "lying.kesmopack", lying.build());
    for (const char* name : {"honest.kesmopack", "lying.kesmopack"}) {
        SCOPED_TRACE(name);
        auto text = read_manifest_by_kind(folder / name);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().message, "The project manifest is too large");
    }
}

// The content is two bytes longer than the cap, and reading stops one byte past the cap, between
// the two bytes of the last character. The text is then both too long and cut inside a character,
// and the UTF-8 message has to win.
TEST(ReadManifestEntry, ReportsInvalidUtf8CutAtTheLimitBeforeTheSize) {
    ZipBuilder builder;
    // A two-byte character whose second byte lies past the read limit, in an
    // entry whose directory claims the cap.
    builder.add(
        {.name = "kesmo-studio.kesmo",
         .content = concatenated({repeated(' ', package_manifest_cap), bytes_of("\xc3\xa9")}),
         .declared_size = static_cast<std::uint32_t>(package_manifest_cap)});
    auto archive = ZipArchive::from_bytes(builder.build());
    ASSERT_TRUE(archive) << archive.error().message;
    auto text = read_manifest_entry(*archive, 0);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "stream did not contain valid UTF-8");
}

// The bytes a preloader file streams, or the message of its failure.
std::string streamed_preloader_entry(ResourceSource& source, std::string_view name) {
    // Gathers the pieces in the order they arrive; the empty Result tells the stream to go on. On
    // failure the message is returned and the bytes received so far are dropped, so a test
    // compares one string in either case.
    std::string bytes;
    auto streamed = stream_preloader_entry(source, name, [&](std::string_view piece) {
        bytes.append(piece);
        return Result<void>();
    });
    return streamed ? bytes : streamed.error().message;
}

// The entry for the accented name carries UTF-8 bytes without the zip flag that announces them. It
// must still be found by those same bytes, and not through a decoding into some older character
// set.
TEST(ProjectEntries, FindsPackageEntriesByNameAndStoredBytes) {
    ZipBuilder builder;
    builder.add("kesmo-studio.kesmo", minimal_manifest)
        .add("kesmo-studio_res/", "")
        .add("kesmo-studio_res/photo.png", "PNG")
        .add(
            {.name = "kesmo-studio_res/\xc3\xa9.png", .content = bytes_of("E"), .utf8_flag = false})
        .add("kesmo-studio_res/preloader/preloader_res/spin.png", "SPIN");
    auto archive = ZipArchive::from_bytes(builder.build());
    ASSERT_TRUE(archive) << archive.error().message;
    // Index 1 is the second entry added, whose name ends in a slash. The check has to stand before
    // the next line, which moves the archive into the source.
    EXPECT_TRUE(archive->entries()[1].is_directory());
    ResourceSource source = PackageSource{std::move(*archive)};

    EXPECT_EQ(read_project_entry(source, "photo.png").value_or(""), "PNG");
    EXPECT_EQ(read_project_entry(source, "\xc3\xa9.png").value_or(""), "E");
    EXPECT_EQ(read_preloader_entry(source, "spin.png").value_or(""), "SPIN");
    EXPECT_EQ(streamed_preloader_entry(source, "spin.png"), "SPIN");
    EXPECT_EQ(project_entry_size(source, "photo.png").value_or(0), 3u);
    EXPECT_EQ(project_entry_size(source, "\xc3\xa9.png").value_or(0), 1u);
    EXPECT_EQ(preloader_entry_size(source, "spin.png").value_or(0), 4u);
    // The fallbacks are the opposite of the expected answers, true against false and the reverse,
    // so an error can pass for neither.
    EXPECT_EQ(project_entry_exists(source, "photo.png").value_or(false), true);
    EXPECT_EQ(project_entry_exists(source, "other.png").value_or(true), false);

    auto missing = read_project_entry(source, "other.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing package entry kesmo-studio_res/other.png");
    EXPECT_EQ(missing.error().kind, ErrorKind::not_found);
    EXPECT_EQ(project_entry_size(source, "other.png").error().message, missing.error().message);
    // The mapping replaces the detailed message by a general one. The unmapped calls below keep
    // the kind and the full entry name, including the preloader's own folder prefix.
    EXPECT_EQ(map_preloader_read_error(read_preloader_entry(source, "other.png")).error().message,
              "Cannot read preloader resources.");
    EXPECT_EQ(preloader_entry_size(source, "other.png").error().kind, ErrorKind::not_found);
    EXPECT_EQ(streamed_preloader_entry(source, "other.png"),
              "Missing package entry kesmo-studio_res/preloader/preloader_res/other.png");
}

// The package really holds entries under three of the bad names, and secret.png really lies beside
// the resource folder. A reader that merely joined the folder and the name could find them, so the
// refusal has to come from the name itself.
TEST(ProjectEntries, RefusesNamesThatCouldLeaveTheResourceFolder) {
    TempFolder folder;
    write_file(folder / "secret.png", "SECRET");
    write_file(folder / "Show_res" / "inside.png", "IN");
    ZipBuilder builder;
    builder.add("kesmo-studio_res/../secret.png", "SECRET")
        .add("kesmo-studio_res//abs.png", "ABS")
        .add("kesmo-studio_res/a\\b.png", "BACK");
    auto archive = ZipArchive::from_bytes(builder.build());
    ASSERT_TRUE(archive);
    std::vector<ResourceSource> sources;
    sources.emplace_back(PackageSource{std::move(*archive)});
    sources.emplace_back(FolderSource{folder / "Show_res"});

    // The name with a zero byte needs its length of 4 spelled out, or the string would end after
    // "n". Names ending in a dot or a space and names with a colon are on the list because Windows
    // drops such endings and reads the colon as a drive or stream mark.
    const std::string names[] = {"../secret.png", "/abs.png", "a\\b.png", "a/b",        "",
                                 "dot.",          "space ",   "c:x",      {"n\0ul", 4}, ".."};
    // Both kinds of source must give the same answer from each function, so a name that is refused
    // in a package is refused in a folder too.
    for (ResourceSource& source : sources) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(read_project_entry(source, name).error().message,
                      "Invalid project resource filename");
            EXPECT_EQ(project_entry_exists(source, name).error().message,
                      "Invalid project resource filename");
            EXPECT_EQ(read_preloader_entry(source, name).error().message,
                      "Invalid project resource filename");
            EXPECT_EQ(project_entry_size(source, name).error().message,
                      "Invalid project resource filename");
            EXPECT_EQ(preloader_entry_size(source, name).error().message,
                      "Invalid project resource filename");
            EXPECT_EQ(streamed_preloader_entry(source, name), "Invalid project resource filename");
        }
    }
}

// big.bin declares 100 bytes but inflates to 1024 times 1 MiB, which is 1 GiB. Its size is
// reported as 100, and reading it fails as invalid data; it does not return the first 100 bytes as
// if they were the file.
TEST(ProjectEntries, PackageEntriesAreReadNoFurtherThanTheyDeclare) {
    ZipBuilder builder;
    builder
        .add({.name = "kesmo-studio_res/big.bin",
              .content = repeated('z', 1 << 20),
              .declared_size = 100,
              .repeat = 1024})
        .add({.name = "kesmo-studio_res/crc.bin", .content = bytes_of("abc"), .damage_crc = true});
    auto archive = ZipArchive::from_bytes(builder.build());
    ASSERT_TRUE(archive);
    ResourceSource source = PackageSource{std::move(*archive)};
    // Sizes are what the directory declares, so a save measures what it copies.
    EXPECT_EQ(project_entry_size(source, "big.bin").value_or(0), 100u);
    auto big = read_project_entry(source, "big.bin");
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind, ErrorKind::invalid_data);
    EXPECT_EQ(read_project_entry(source, "crc.bin").error().message,
              "Cannot read package entry kesmo-studio_res/crc.bin: CRC error");
}

TEST(ProjectEntries, LooseFilesMustLieInsideTheResourceFolder) {
    TempFolder folder;
    write_file(folder / "outside.png", "OUT");
    write_file(folder / "Show_res" / "photo.png", "PNG");
    write_file(folder / "Show_res" / "preloader" / "preloader_res" / "spin.png", "SPIN");
    // Two links with different fates: escape.png leads out of the resource folder and is refused,
    // while alias.png names its target relative to its own folder, stays inside and is read like
    // the file it points to.
    fs::create_symlink(folder / "outside.png", folder / "Show_res" / "escape.png");
    fs::create_symlink("photo.png", folder / "Show_res" / "alias.png");
    fs::create_symlink(folder.path(), folder / "Show_res" / "up");

    ResourceSource source = FolderSource{folder / "Show_res"};
    EXPECT_EQ(read_project_entry(source, "photo.png").value_or(""), "PNG");
    EXPECT_EQ(read_project_entry(source, "alias.png").value_or(""), "PNG");
    EXPECT_EQ(read_preloader_entry(source, "spin.png").value_or(""), "SPIN");
    EXPECT_EQ(streamed_preloader_entry(source, "spin.png"), "SPIN");
    // The size is that of the target, the 3 bytes of "PNG", and not that of the link.
    EXPECT_EQ(project_entry_size(source, "alias.png").value_or(0), 3u);
    EXPECT_EQ(preloader_entry_size(source, "spin.png").value_or(0), 4u);
    EXPECT_EQ(read_project_entry(source, "escape.png").error().message, "Resource outside project");
    EXPECT_EQ(project_entry_size(source, "escape.png").error().message, "Resource outside project");
    // Asking whether a link that leads outside exists gives an error and not false. False is kept
    // for names with nothing behind them, and it is also the answer when the whole resource folder
    // is absent, as at the end of this test.
    EXPECT_EQ(project_entry_exists(source, "escape.png").error().message,
              "Resource outside project");
    EXPECT_EQ(project_entry_exists(source, "missing.png").value_or(true), false);
    auto missing = read_project_entry(source, "missing.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::not_found);

    ResourceSource no_folder = FolderSource{folder / "Gone_res"};
    EXPECT_EQ(project_entry_exists(no_folder, "photo.png").value_or(true), false);
}

TEST(OpenResourceSource, ChoosesTheContainerByExtension) {
    TempFolder folder;
    write_file(folder / "Pack.KesmoSym", package_with({{"kesmo-studio.kesmo", "{}"}}));
    auto package = open_resource_source(folder / "Pack.KesmoSym");
    ASSERT_TRUE(package) << package.error().message;
    EXPECT_TRUE(std::holds_alternative<PackageSource>(*package));

    // A loose project is opened from its path alone: the last extension gives way to "_res", so
    // archive.v2.kesmo leads to archive.v2_res and the inner dot stays. A package has to be opened
    // at once, which is why a missing one fails right here.
    auto loose = open_resource_source("/p/archive.v2.kesmo");
    ASSERT_TRUE(loose);
    EXPECT_EQ(std::get<FolderSource>(*loose).folder, fs::path("/p/archive.v2_res"));
    EXPECT_EQ(open_resource_source("/p/").error().message, "Missing project filename");
    EXPECT_EQ(open_resource_source(folder / "missing.kesmopack").error().kind,
              ErrorKind::not_found);
}

TEST(ReadProjectFile, PrefersTheInMemoryVersions) {
    TempFolder folder;
    write_file(folder / "Show_res" / "a.json", "disk a");
    write_file(folder / "Show_res" / "b.json", "disk b");
    write_file(folder / "Show_res" / "c.json", "disk c");
    ProjectState project;
    // The first value of the entry is its contents, and those are what must come back. The second
    // repeats the text on disk, so a reader that returned the wrong one would answer "disk a". The
    // file b.json is held only among the renamed files, and c.json only on disk.
    project.file_set["a.json"] = FileSetEntry{"memory a", "disk a", true};
    project.renamed_files["b.json"] = FileBytes("renamed b");
    ResourceSource source = FolderSource{folder / "Show_res"};
    EXPECT_EQ(read_project_file(project, source, "a.json").value_or(""), "memory a");
    EXPECT_EQ(read_project_file(project, source, "b.json").value_or(""), "renamed b");
    EXPECT_EQ(read_project_file(project, source, "c.json").value_or(""), "disk c");
    EXPECT_EQ(read_project_file(project, source, "x/a.json").error().message,
              "Invalid project resource filename");
}

// Unsaved edits of the preloader's files win over the container's; a name
// that could leave the preloader's folder is refused before either is read.
TEST(ReadPreloaderResource, PrefersTheSidecarFileThenReadsTheContainer) {
    TempFolder folder;
    const fs::path preloader = folder / "Show_res" / "preloader" / "preloader_res";
    write_file(preloader / "edited.css", "disk css");
    write_file(preloader / "kept.png", "disk png");
    write_file(folder / "Show_res" / "kept.png", "the project's own file");
    std::map<std::string, FileSetEntry> file_set;
    file_set["preloader/preloader_res/edited.css"] = FileSetEntry{"memory css", "disk css", false};
    file_set["preloader/preloader_res/new.txt"] = FileSetEntry{std::string("never saved")};
    // The key has no preloader prefix, so it belongs to the project's own kept.png. Together with
    // the file of that name on disk it checks that the preloader's kept.png is not confused with
    // either.
    file_set["kept.png"] = FileSetEntry{"the project's edit", "the project's own file", false};
    ResourceSource source = FolderSource{folder / "Show_res"};
    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"edited.css", "memory css"},
        {"new.txt", "never saved"},
        {"kept.png", "disk png"},
    };
    // Reading whole and streaming are checked on the same names, because both have to choose
    // between memory and container in the same way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_preloader_resource(file_set, source, c.name);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(*read, c.expected);
        std::string streamed;
        ASSERT_TRUE(stream_preloader_resource(file_set, source, c.name, [&](std::string_view p) {
            streamed += p;
            return Result<void>();
        }));
        EXPECT_EQ(streamed, c.expected);
    }
    EXPECT_EQ(read_preloader_resource(file_set, source, "missing.png").error().kind,
              ErrorKind::not_found);
    // A sidecar key that a crafted name would reach is never looked up.
    file_set["preloader/preloader_res/../kept.png"] = FileSetEntry{std::string("escaped")};
    for (const char* name : {"../kept.png", "a/b.png", ""})
        EXPECT_EQ(read_preloader_resource(file_set, source, name).error().message,
                  "Invalid project resource filename")
            << name;
}

// Symbol files and the preloader's manifest are parsed whole, so they stop at
// the manifest cap however small the entry that holds them.
TEST(ReadProjectFile, FilesParsedWholeStopAtTheManifestCap) {
    // The division rounds down and the 1 is added after it, so the repeated content exceeds the
    // cap whatever its value. With a cap of 5.5 MiB, for example, this gives 6 repeats.
    const std::uint32_t mebibytes = package_manifest_cap / (1 << 20) + 1;
    ZipBuilder builder;
    builder
        .add({.name = "kesmo-studio_res/bomb.json",
              .content = repeated(' ', 1 << 20),
              .repeat = mebibytes})
        .add({.name = "kesmo-studio_res/preloader/preloader.kesmo",
              .content = repeated(' ', 1 << 20),
              .repeat = mebibytes})
        .add({.name = "kesmo-studio_res/small.json", .content = bytes_of("{}")});
    auto archive = ZipArchive::from_bytes(builder.build());
    ASSERT_TRUE(archive);
    ResourceSource package = PackageSource{std::move(*archive)};
    ProjectState project;
    auto bomb = read_symbol_file(project, package, "bomb.json");
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error().message, "Package entry kesmo-studio_res/bomb.json is too large");
    EXPECT_EQ(read_symbol_file(project, package, "small.json").value_or(""), "{}");
    auto preloader = read_preloader_manifest_bytes(package);
    ASSERT_FALSE(preloader);
    EXPECT_EQ(preloader.error().message,
              "Package entry kesmo-studio_res/preloader/preloader.kesmo is too large");

    TempFolder folder;
    write_file(folder / "Show_res" / "small.json", "{}");
    fs::path sparse = folder / "Show_res" / "bomb.json";
    // resize_file needs a file that exists, so an empty one is written first. Growing it leaves a
    // hole that reads as zero bytes, which on most file systems takes hardly any disk space.
    write_file(sparse, "");
    fs::resize_file(sparse, package_manifest_cap + 1);
    ResourceSource loose = FolderSource{folder / "Show_res"};
    auto sparse_bomb = read_symbol_file(project, loose, "bomb.json");
    ASSERT_FALSE(sparse_bomb);
    EXPECT_EQ(sparse_bomb.error().message, "Resource file is too large");
    EXPECT_EQ(read_symbol_file(project, loose, "small.json").value_or(""), "{}");
    // What the project holds in memory is not read again.
    project.file_set["bomb.json"] = FileSetEntry{"[]", "", true};
    EXPECT_EQ(read_symbol_file(project, loose, "bomb.json").value_or(""), "[]");
}

TEST(ReadPreloaderManifest, ReadsTheFileSetVersionFirst) {
    TempFolder folder;
    write_file(folder / "Show_res" / "preloader" / "preloader.kesmo",
               R"({"document":{"docVersion":3,"scenes":[]}})");
    ResourceSource source = FolderSource{folder / "Show_res"};
    std::map<std::string, FileSetEntry> file_set;
    // The set is still empty, so the manifest comes from disk with version 3. After the entry is
    // added the answer is 4, which only the version in memory holds.
    auto from_disk = read_preloader_manifest(file_set, source);
    ASSERT_TRUE(from_disk) << from_disk.error().message;
    EXPECT_EQ(from_disk->doc_version, 3u);

    file_set["preloader/preloader.kesmo"].contents = minimal_manifest;
    EXPECT_EQ(read_preloader_manifest(file_set, source).value().doc_version, 4u);
    // Six bytes stand before 0x80, so the reported position counts from 0. The wording differs
    // from the message for invalid bytes read out of a container, which gives no position.
    file_set["preloader/preloader.kesmo"].contents = "{\"a\":\"\x80\"}";
    EXPECT_EQ(read_preloader_manifest(file_set, source).error().message, "invalid UTF-8 at byte 6");

    // With nothing in memory and no folder on disk the read fails, and the mapping turns that
    // failure into the general preloader message.
    ResourceSource none = FolderSource{folder / "None_res"};
    EXPECT_EQ(map_preloader_read_error(read_preloader_manifest({}, none)).error().message,
              "Cannot read preloader resources.");
}

} // namespace
} // namespace kesmo::project

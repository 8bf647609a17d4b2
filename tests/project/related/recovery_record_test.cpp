/*
 * Checks how unsaved side files are stored in a project's backup text and read back, and how a
 * preloader backup is bound to the project it belongs to. The recovery tests fill the project's
 * `file_set` with pairs of current contents and saved baseline, write the backup, and then compare
 * its bytes or read it back through a locked project. Changed symbol documents take a detour: the
 * backup names a recovery copy in their place, and reading puts the original file name back. Error
 * messages are compared word for word, so rewording one in the library fails these tests.
 */
#include <kesmo/json/json.hpp>
#include <kesmo/project/files/live_manifest.hpp>
#include <kesmo/project/related/recovery_record.hpp>
#include <kesmo/project/storage/base64.hpp>

#include "related_test_support.hpp"

namespace kesmo::project::testing {
namespace {

// The key of the record inside the backup. The byte comparison in the key order test spells it out
// again, so the two must change together.
constexpr std::string_view record_name = "_nextKesmoRelatedRecovery1";

// A failed write is recorded as a test failure without ending the test, because gtest's ASSERT
// macros cannot be used in a function that returns a value. The caller then gets an empty string.
std::string manifest_of(const ProjectState& project) {
    auto text = write_manifest_text(project);
    EXPECT_TRUE(text) << text.error().message;
    return text ? *text : std::string();
}

// The `fileName` of every resource, in table order.
std::vector<std::string> resource_file_names(const ProjectState& project) {
    // The names come from newly written manifest text, not from the project's fields. The chained
    // lookups need a document with a resources array in which each entry has a string `fileName`.
    auto manifest = json::parse(manifest_of(project));
    EXPECT_TRUE(manifest);
    std::vector<std::string> names;
    for (const json::Value& resource : manifest->find("document")->find("resources")->as_array())
        names.push_back(resource.find("fileName")->as_string());
    return names;
}

// The Show project with unsaved edits of a symbol document, a script and a
// new preloader file; its backup text written beside it.
struct BackedUpShow : ShowProject {
    std::string button_saved;
    std::string button_edited;

    BackedUpShow() {
        button_saved = read_file(resource_folder() / "Button.kesmosym");
        button_edited = button_saved;
        // Going in before the last closing brace keeps the text a JSON object. The leading comma
        // relies on the saved symbol already having at least one member.
        button_edited.insert(button_edited.rfind('}'), ",\"edited\":true");
        project.file_set["Button.kesmosym"] = {button_edited, button_saved};
        // The quote, the non-ASCII letter, the line feed and the tab show in the round trip that
        // contents come back byte for byte.
        project.file_set["app.js"] = {"console.log(\"\\\"é\");\n\t", "old();\n"};
        // No baseline means the file was never saved. The reader accepts that for a file in the
        // preloader's resource folder, but refuses it for a top-level name such as new.js.
        project.file_set["preloader/preloader_res/extra.js"] = {"new\n", std::nullopt};
        // A preloader file is known through the recorded preloader document.
        std::string preloader = read_file(resource_folder() / "preloader" / "preloader.kesmo");
        // Contents and baseline are equal, so this entry holds no edit. It is still part of the
        // set, and the round trip expects it back like the others.
        project.file_set["preloader/preloader.kesmo"] = {preloader, preloader};
        project.file_set["preloader/preloader_res/spin.png"] = {"png", "old png"};
    }

    // The backup written as the auto-backup writes it.
    [[nodiscard]] std::string backup_text() const {
        // There are three outcomes: an error, success with nothing to redirect, and success with a
        // changed copy. Only the copy replaces `project` as the source, so the backup names
        // recovery copies while `project` keeps its own file names.
        auto copy = related_resource_files(project);
        EXPECT_TRUE(copy) << copy.error().message;
        const ProjectState& source = copy && *copy ? **copy : project;
        auto text = write_related_recovery(source);
        EXPECT_TRUE(text) << text.error().message;
        return text ? *text : std::string();
    }

    // The backup has to be on disk before it is read, or the read fails with "No recovery file".
    // The locked state is local to the call, so a test can call this repeatedly on the same path
    // with a different backup each time.
    [[nodiscard]] Result<Project> read_back(const std::string& backup) const {
        write_file(backup_file_path(path), backup);
        auto state = lock_loose_project(path);
        if (!state)
            return fail(state.error());
        return read_related_recovery(*state);
    }
};

// An empty `file_set` adds no record at all, not even an empty one, so the backup is byte for byte
// the live manifest.
TEST(RelatedRecovery, WithoutSidecarsTheLiveManifestIsStoredAsItIs) {
    ShowProject show;
    auto text = write_related_recovery(show.project);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(*text, *live_manifest_text(show.project));
    EXPECT_EQ(text->find(record_name), std::string::npos);
}

TEST(RelatedRecovery, RecordIsTheLastMemberInKeyOrderWithNullForNeverSaved) {
    ShowProject show;
    // A trailing line feed stays after the record.
    auto parsed = parse_manifest(manifest_of(show.project) + "\n");
    ASSERT_TRUE(parsed) << parsed.error().message;
    Project project = std::move(*parsed);
    // "b" goes in before "a", yet the expected record lists "a" first: the order comes from the
    // keys, not from the insertion.
    project.file_set["b"] = {"x\n", std::nullopt};
    project.file_set["a"] = {"y\"", "z"};
    auto text = write_related_recovery(project);
    ASSERT_TRUE(text) << text.error().message;
    const std::string live = *live_manifest_text(project);
    ASSERT_TRUE(live.ends_with("\n"));
    // The record is spliced in front of the manifest's last brace, and everything from that brace
    // on follows it. A live text `{...}` plus line feed becomes `{...,"key":{...}}` plus line
    // feed.
    const std::size_t brace = live.rfind('}');
    // Each value is a pair with the saved baseline first and the current contents second, the
    // reverse of the order in a `file_set` entry. In standard padded Base64 this gives
    // "a":["eg==","eSI="] and "b":[null,"eAo="].
    const std::string record = ",\"_nextKesmoRelatedRecovery1\":{\"a\":[\"" + base64_encode("z") +
                               "\",\"" + base64_encode("y\"") + "\"],\"b\":[null,\"" +
                               base64_encode("x\n") + "\"]}";
    EXPECT_EQ(*text, live.substr(0, brace) + record + live.substr(brace));
    // The same project gives the same bytes.
    EXPECT_EQ(*write_related_recovery(project), *text);
    // A project that already holds the member cannot be backed up.
    auto reserved = parse_manifest(*text);
    ASSERT_TRUE(reserved) << reserved.error().message;
    // The entry makes a record necessary, and that record would repeat a key the manifest text
    // already holds.
    reserved->file_set["a"] = {"y", std::nullopt};
    auto refused = write_related_recovery(*reserved);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The project already contains reserved recovery data");
}

TEST(RelatedRecovery, ChangedSymbolsPointAtRecoveryCopiesNamedByKeyAndContent) {
    BackedUpShow show;
    auto copy = related_resource_files(show.project);
    ASSERT_TRUE(copy && *copy) << (copy ? "no change" : copy.error().message);
    std::string name = recovery_copy_name("Button.kesmosym", base64_encode(show.button_edited));
    // Only the edited symbol is redirected. app.js has unsaved changes too but is not a symbol,
    // and Badge.kesmosym has no entry in `file_set`, so both keep their names.
    EXPECT_EQ(resource_file_names(**copy),
              (std::vector<std::string>{"logo.png", name, "Badge.kesmosym", "app.js"}));
    ASSERT_TRUE((*copy)->renamed_files.contains(name));
    // The edited contents travel under the new name, so the file that the copied manifest points
    // at can be written from `renamed_files`.
    EXPECT_EQ((*copy)->renamed_files.at(name), show.button_edited);
    EXPECT_EQ(resource_file_names(show.project)[1], "Button.kesmosym"); // untouched

    // The name is the SHA-256 of key, a 0 byte and the Base64 text.
    write_file(show.folder / "content", base64_encode(show.button_edited));
    // The shell computes the hash independently of the library. `printf` turns `\0` into the zero
    // byte between key and text, and `cut` keeps the 64 hex digits without the file name column of
    // sha256sum.
    CommandResult digest =
        run_command("{ printf 'Button.kesmosym\\0'; cat " + shell_quoted(show.folder / "content") +
                    "; } | sha256sum | cut -c1-64");
    EXPECT_EQ(name, "kesmo-recovery-" + digest.output.substr(0, 64) + ".kesmosym");
    EXPECT_NE(name, recovery_copy_name("Button.kesmosym", base64_encode(show.button_edited + " ")));
    // A second call yields the same name, since it depends on nothing but key and contents.
    // Backing up unchanged edits again therefore refers to the same copy.
    auto again = related_resource_files(show.project);
    EXPECT_EQ(resource_file_names(**again)[1], name);

    // Unchanged or deleted symbols keep their own file.
    show.project.file_set["Button.kesmosym"].contents = show.button_saved;
    // The symbol's entry still exists, but its contents now equal the baseline. app.js still
    // differs from its own, which shows that other changed files do not cause a copy.
    auto unchanged = related_resource_files(show.project);
    ASSERT_TRUE(unchanged);
    EXPECT_FALSE(*unchanged);
}

TEST(RelatedRecovery, DeletedSymbolKeepsItsFileName) {
    ShowProject show;
    std::string text = manifest_of(show.project);
    // This must match the manifest's spacing exactly. The assertion below stops the test if it
    // does not, because `replace` at npos would throw.
    const std::string live = "\"Badge.kesmosym\", \"deleted\": false";
    std::size_t badge = text.find(live);
    ASSERT_NE(badge, std::string::npos);
    text.replace(badge, live.size(), "\"Badge.kesmosym\", \"deleted\": true");
    auto parsed = parse_manifest(text);
    ASSERT_TRUE(parsed) << parsed.error().message;
    // Contents without a baseline count as changed, so the deleted flag is what keeps this symbol
    // from being redirected.
    parsed->file_set["Badge.kesmosym"] = {"{}", std::nullopt};
    auto copy = related_resource_files(*parsed);
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_FALSE(*copy);
}

TEST(RelatedRecovery, ReadingBackRestoresSidecarsAndSymbolFiles) {
    BackedUpShow show;
    std::string backup = show.backup_text();
    auto restored = show.read_back(backup);
    ASSERT_TRUE(restored) << restored.error().message;
    // The backup text held the recovery copy's name for Button.kesmosym, so equal lists prove that
    // reading put the original name back.
    EXPECT_EQ(resource_file_names(*restored), resource_file_names(show.project));
    ASSERT_EQ(restored->file_set.size(), show.project.file_set.size());
    for (const auto& [key, entry] : show.project.file_set) {
        ASSERT_TRUE(restored->file_set.contains(key)) << key;
        EXPECT_EQ(restored->file_set.at(key).contents, entry.contents) << key;
        EXPECT_EQ(restored->file_set.at(key).baseline, entry.baseline) << key;
        EXPECT_FALSE(restored->file_set.at(key).automatic) << key;
    }
    EXPECT_EQ(restored->file_path, fs::canonical(show.path));
    // Reading has to strip the record from the manifest. If it stayed, the next backup with side
    // files would be refused as already containing reserved recovery data.
    EXPECT_EQ(manifest_of(*restored).find(record_name), std::string::npos);

    // A backup without a record reads as a plain manifest.
    auto plain = show.read_back(*live_manifest_text(show.project));
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_TRUE(plain->file_set.empty());
}

TEST(RelatedRecovery, MalformedRecordsAreRefused) {
    BackedUpShow show;
    const std::string backup = show.backup_text();
    const std::string prefix = ",\"" + std::string(record_name) + "\":";
    const std::size_t at = backup.find(prefix);
    ASSERT_NE(at, std::string::npos);
    const std::string body = backup.substr(0, at);
    const std::string tail = backup.substr(at + prefix.size()); // the record, "}"
    // `tail` ends with the record's own brace followed by the manifest's. Cutting at the last one
    // leaves the record complete, and `replace_record` adds the manifest's brace again.
    const std::string record = tail.substr(0, tail.rfind('}'));
    auto replace_record = [&](const std::string& value) { return body + prefix + value + "}"; };
    // Valid Base64, so the cases that use it fail for the reason they name and not for their
    // encoding.
    const std::string good_saved = base64_encode("old();\n");

    struct Case {
        std::string name;
        std::string backup;
        std::string message;
    };
    // In the first two cases the record itself is intact and just its spacing or position differs,
    // so the reader insists on the exact bytes `,"key":` and on the last place, not on any
    // equivalent JSON. The wrong shape case gives one string where a pair is required.
    const std::vector<Case> cases = {
        {"white space before", body + ", \"" + std::string(record_name) + "\":" + record + "}",
         "Invalid related recovery record"},
        {"first member",
         "{\"" + std::string(record_name) + "\":" + record + "," + body.substr(1) + "}",
         "Invalid related recovery record"},
        {"new file outside the preloader",
         replace_record("{\"new.js\":[null,\"" + base64_encode("x") + "\"]}"),
         "Invalid recovery resource"},
        {"unknown saved file",
         replace_record("{\"nothing.js\":[\"" + good_saved + "\",\"" + good_saved + "\"]}"),
         "Unknown recovery sidecar"},
        {"unknown preloader file",
         replace_record("{\"preloader/preloader_res/none.js\":[\"" + good_saved + "\",\"" +
                        good_saved + "\"]}"),
         "Unknown recovery sidecar"},
        {"bad new preloader name",
         replace_record("{\"preloader/preloader_res/a:b\":[null,\"" + good_saved + "\"]}"),
         "Invalid project resource filename"},
        {"bad Base64", replace_record("{\"app.js\":[\"" + good_saved + "\",\"a b=\"]}"),
         "Invalid Base64 text"},
        {"wrong shape", replace_record("{\"app.js\":[\"" + good_saved + "\"]}"),
         "Invalid related recovery record"},
        {"not UTF-8", body + "\xff}", "stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        auto read = show.read_back(c.backup);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().message, c.message) << c.name;
    }
}

TEST(RelatedRecovery, NoBackupNoRecovery) {
    ShowProject show;
    auto state = lock_loose_project(show.path);
    // Locking succeeds without a backup; its absence is reported by the read.
    ASSERT_TRUE(state) << state.error().message;
    auto read = read_related_recovery(*state);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "No recovery file");
}

TEST(RelatedRecovery, SavedDocumentLoadsAsOpeningTheFileDoes) {
    ShowProject show;
    auto state = lock_loose_project(show.path);
    ASSERT_TRUE(state) << state.error().message;
    auto loaded = load_recovered_document(*state);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(manifest_of(*loaded), manifest_of(show.project));
    // Loading works from the bytes held in the state, so replacing them is enough to make it fail
    // while the file on disk stays valid. The byte 0xFE never occurs in UTF-8.
    state->saved = "\xfe";
    auto refused = load_recovered_document(*state);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "stream did not contain valid UTF-8");
}

TEST(PreloaderRecovery, SealBindsTheBackupToItsProject) {
    TempFolder folder;
    const fs::path owner = "/projects/Show.kesmo";
    const std::string manifest = "{\"document\":{\"a\":1}}\n\n";
    auto text = preloader_recovery_text(owner, manifest);
    ASSERT_TRUE(text) << text.error().message;
    // The sealed part ends before the manifest's last brace, and the two trailing line feeds are
    // dropped. The full text is `{"document":{"a":1},"key":"<64 hex digits>"}`.
    const std::string before = "{\"document\":{\"a\":1}";
    ASSERT_TRUE(text->starts_with(before + ",\"_nextKesmoPreloaderRecovery1\":\""));
    EXPECT_TRUE(text->ends_with("\"}"));
    std::string digest = preloader_recovery_digest(owner, before);
    // 64 hex digits plus the closing quote and brace, which the digest function returns along with
    // them.
    EXPECT_EQ(digest.size(), 66U);
    EXPECT_TRUE(text->ends_with(digest));

    // SHA-256 over the path's 32-byte digest, then the text.
    write_file(folder / "before", before);
    CommandResult expected = run_command(
        "python3 -c \"import hashlib,sys\np=hashlib.sha256(b'/projects/Show.kesmo').digest()\n"
        "print(hashlib.sha256(p+open(sys.argv[1],'rb').read()).hexdigest())\" " +
        shell_quoted(folder / "before"));
    ASSERT_EQ(expected.status, 0) << expected.output;
    EXPECT_EQ(digest, expected.output.substr(0, 64) + "\"}");

    EXPECT_TRUE(is_preloader_recovery_for(owner, *text));
    EXPECT_FALSE(is_preloader_recovery_for("/projects/Other.kesmo", *text));
    // The seal must be the very end of the text, so even one added line feed is refused.
    EXPECT_FALSE(is_preloader_recovery_for(owner, *text + "\n"));
    EXPECT_FALSE(is_preloader_recovery_for(owner, manifest));
    std::string tampered = *text;
    // One byte of the sealed part changes while the stored digest stays, so the recomputed digest
    // no longer matches.
    tampered[1] = 'D';
    EXPECT_FALSE(is_preloader_recovery_for(owner, tampered));
    EXPECT_FALSE(preloader_recovery_text(owner, "no brace"));
    // What is sealed is recognised again: bytes the check refuses are not sealed.
    auto not_utf8 = preloader_recovery_text(owner, "{\"document\":{\"a\":\"\xad\"}}");
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().message, "stream did not contain valid UTF-8");
}

TEST(RelatedRecovery, SavedRelatedDocumentCopiesTopLevelFiles) {
    BackedUpShow show;
    Project target = clone_project(show.project);
    // Keys without a folder part are copied into `renamed_files`; extra.js lies in the preloader's
    // folder and is left out.
    copy_top_level_files(target, clone_project(show.project));
    EXPECT_TRUE(target.renamed_files.contains("app.js"));
    EXPECT_TRUE(target.renamed_files.contains("Button.kesmosym"));
    EXPECT_FALSE(target.renamed_files.contains("preloader/preloader_res/extra.js"));
}

} // namespace
} // namespace kesmo::project::testing

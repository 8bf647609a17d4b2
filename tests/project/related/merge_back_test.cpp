// Merging a related editor's changes back into the parent: the no-op, every
// refusal (each leaving the parent as it was), the symbol's identity
// against an independent recipe, the stored text kept where nothing
// changed, script functions, shared resources, new files and the preloader.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/manifest.hpp>
#include <kesmo/project/document/output_settings.hpp>
#include <kesmo/project/editing/edit.hpp>
#include <kesmo/project/history/commit.hpp>
#include <kesmo/project/related/merge_back.hpp>
#include <kesmo/project/related/working_copy.hpp>

#include "../project_test_support.hpp"
#include "../test_json.hpp"
#include "related_test_support.hpp"

namespace kesmo::project {
namespace {

using namespace testing;

// Changes a project's document as an editor would, without a history step.
template <class Edit>
void edit_document(Project& project, Edit&& edit) {
    auto outcome = apply_manifest_edit(project, [&](json::Value& document) -> Result<void> {
        edit(document);
        return {};
    });
    ASSERT_TRUE(outcome) << outcome.error().message;
    // An edit that changes nothing would turn a refusal or merge test into a no-op test, so it
    // fails here instead.
    ASSERT_TRUE(outcome->is_changed());
    commit_without_history(project, *outcome);
}

// An undoable step of the parent, so that refusals can show its history
// stays.
void rename_parent_scene(Project& parent) {
    auto outcome = apply_manifest_edit(parent, [](json::Value& document) -> Result<void> {
        document.at_pointer("/scenes/0")->as_object().set("name", "Renamed");
        return {};
    });
    ASSERT_TRUE(outcome) << outcome.error().message;
    commit_undoable(parent, *outcome, undo_record(HistoryTarget{}, "Rename Scene"));
}

// Finds the entry by id and returns a reference into the document, so edits through it change the
// document itself. Entries must have an id, as the lookup is dereferenced unchecked. For an
// unknown id it records a failure and returns a static null value, which keeps the reference valid
// after the return.
json::Value& resource_of(json::Value& document, std::int64_t id) {
    for (json::Value& entry : document.find("resources")->as_array())
        if (entry.find("id")->as_integer() == id)
            return entry;
    ADD_FAILURE() << "no resource " << id;
    static json::Value none;
    return none;
}

// Changes real content of the symbol, a position in a scene, so a merge must give the symbol a new
// identity. Edits of editor state, such as the selection, must not.
void move_face(json::Value& document) {
    document.at_pointer("/scenes/0/children/0/respProps/0/values/path")
        ->as_object()
        .set("l", json::Value::integer(15));
}

// What a refusal must leave as it was.
struct ParentState {
    std::string text;
    std::map<std::string, FileSetEntry> sidecars;
    // The bytes themselves, read out of the pending files, so two states compare by content.
    std::map<std::string, std::string> pending;
    std::set<std::string> inherited;
    std::vector<std::string> undo_labels;
    std::size_t redo_size = 0;

    // Compares memberwise, so a field added to the struct takes part in the refusal checks without
    // further code.
    friend bool operator==(const ParentState&, const ParentState&) = default;
};

// The braces fill the fields in declaration order, with empty places for pending and undo_labels,
// which the loops fill afterwards. Reordering the fields of ParentState means reordering this
// list.
ParentState state_of(const Project& project) {
    ParentState state{manifest_text(project),  project.file_set, {}, project.file_name_set, {},
                      project.redo_list.size()};
    for (const auto& [name, bytes] : project.renamed_files)
        state.pending[name] = bytes.read().value();
    for (const HistoryEntry& entry : project.undo_list)
        state.undo_labels.push_back(entry.label);
    return state;
}

// The Show project with one undo step and the Button symbol open.
struct OpenButton {
    ShowProject show;
    // Default-constructed first and assigned in the constructor, because the parent has to be
    // renamed before the symbol is opened. Otherwise the copy would be opened from a parent that
    // changes right afterwards.
    WorkingCopy copy;

    OpenButton() {
        rename_parent_scene(show.project);
        copy = show.open(RelatedKind::Symbol, 5);
    }

    // Merges and expects a refusal with the message that changes nothing.
    void expect_refused(const std::string& message) {
        // Captures memory and disk right before the call. A merge works through identity, sidecar,
        // resources and files, and a failure at any of them must leave no part applied: manifest,
        // file sets, pending files and history are compared, and the tree digest covers the
        // folder.
        const ParentState before = state_of(show.project);
        const std::string tree = tree_digest(show.folder / "parent");
        auto merged = merge_related_document(show.project, copy.link, copy.project);
        ASSERT_FALSE(merged);
        EXPECT_EQ(merged.error().message, message);
        EXPECT_EQ(state_of(show.project), before);
        EXPECT_EQ(tree_digest(show.folder / "parent"), tree);
    }

    void merge() {
        auto merged = merge_related_document(show.project, copy.link, copy.project);
        ASSERT_TRUE(merged) << merged.error().message;
    }

    [[nodiscard]] json::Value parent_document() const {
        return *parse(manifest_text(show.project)).find("document");
    }
    [[nodiscard]] std::string button_uuid() const {
        // A named copy, since resource_of takes a non-const reference. The uuid is returned as a
        // string of its own, so it outlives this document.
        json::Value document = parent_document();
        return resource_of(document, 5).find("uuid")->as_string();
    }
    // The lookup throws if no merge has staged the symbol, which fails the test instead of
    // returning an invented entry.
    [[nodiscard]] const FileSetEntry& sidecar() const {
        return show.project.file_set.at("Button.kesmosym");
    }
};

TEST(MergeRelated, UnchangedWorkingProjectIsANoOp) {
    OpenButton open;
    const ParentState before = state_of(open.show.project);
    open.merge();
    EXPECT_EQ(state_of(open.show.project), before);

    // Also once the parent no longer has the symbol.
    edit_document(open.show.project, [](json::Value& document) {
        auto& table = document.find("resources")->as_array();
        // Takes the Button's entry out of the parent's table. An unchanged copy has nothing to
        // bring back, so the merge must find that out before it looks for the resource; the other
        // order would refuse here.
        table.erase(table.begin() + 1);
    });
    const ParentState removed = state_of(open.show.project);
    open.merge();
    EXPECT_EQ(state_of(open.show.project), removed);
}

TEST(MergeRelated, RenamedInTheParentMeanwhileIsRefused) {
    OpenButton open;
    // The symbol needs a change of its own, because an unchanged copy merges as a no-op whatever
    // the parent did.
    edit_document(open.copy.project, move_face);
    edit_document(open.show.project, [](json::Value& document) {
        resource_of(document, 5).as_object().set("name", "Knob");
    });
    open.expect_refused("The parent resource changed while its editor was open");
}

// Checks a content change from several sides: the new identity against a separate Python recipe,
// the same result when repeated, and the sidecar member by member.
TEST(MergeRelated, MovingAnElementGivesTheContentItsIdentity) {
    OpenButton open;
    const std::string stored = open.copy.link.stored_text;
    edit_document(open.copy.project, move_face);
    // Cloned before the merge, to run the same merge a second time from the same start. An
    // identity made from random bits or the time would differ between the two.
    Project again = clone_project(open.show.project);
    open.merge();

    // The identity, as the recipe computes it on its own.
    const std::string identity = open.button_uuid();
    // The recipe reads the working project from a file and gets the symbol's previous uuid as its
    // second argument; both go into the identity. The test needs python3 on the path.
    write_file(open.show.folder / "working.kesmo", manifest_text(open.copy.project));
    CommandResult python =
        run_command("python3 " KESMO_SOURCE_DIR "/tests/project/related/symbol_identity.py " +
                    shell_quoted(open.show.folder / "working.kesmo") +
                    " '{00000000-0000-4000-8000-000000000005}'");
    ASSERT_EQ(python.status, 0) << python.output;
    EXPECT_EQ(identity + "\n", python.output);
    // 36 characters of a UUID plus two braces. With the opening brace at index 0, index 15 is the
    // version digit, 8 for custom UUIDs, and index 20 the variant digit, one of 8, 9, a and b.
    ASSERT_EQ(identity.size(), 38u);
    EXPECT_EQ(identity[15], '8') << identity;
    EXPECT_NE(std::string("89ab").find(identity[20]), std::string::npos) << identity;

    // The same merge from the same start: the same identity.
    auto merged_again = merge_related_document(again, open.copy.link, open.copy.project);
    ASSERT_TRUE(merged_again) << merged_again.error().message;
    EXPECT_EQ(manifest_text(again), manifest_text(open.show.project));

    // The new content: the moved scenes from the working text, every other
    // member as stored, shared members left out.
    const FileSetEntry& sidecar = open.sidecar();
    // The baseline stays the text the symbol was opened with, so the entry shows as a change
    // against the disk.
    EXPECT_EQ(sidecar.baseline, stored);
    EXPECT_FALSE(sidecar.automatic);
    auto members = read_member_map(sidecar.contents);
    ASSERT_TRUE(members) << members.error().message;
    auto stored_members = read_member_map(stored);
    ASSERT_TRUE(stored_members) << stored_members.error().message;
    // Compares the raw member texts, not parsed values. A member that was written anew with the
    // same value but other spacing fails here.
    for (const char* name : {"acrossScenes", "height", "notes", "resources", "width"})
        EXPECT_EQ(members->at(name), stored_members->at(name)) << name;
    EXPECT_EQ(members->at("notes"), R"({"kept":   "as stored",  "list": [1, 2,   3]})");
    // Compared as parsed values, since the changed scenes are written anew and their spacing is
    // free to differ.
    EXPECT_EQ(parse(members->at("scenes")),
              *parse(manifest_text(open.copy.project)).at_pointer("/document/scenes"));
    // These members belong to the parent's document, and a copy in the symbol's file could later
    // disagree with it.
    EXPECT_FALSE(members->contains("docVersion"));
    EXPECT_FALSE(members->contains("hasCustomLoader"));
    EXPECT_FALSE(members->contains("scripts"));
}

// Editor state is saved with the symbol but is no content. So the parent's manifest must stay the
// same to the last byte, uuid included, while the sidecar takes the new state. A new identity for
// a mere click would mark the symbol as changed.
TEST(MergeRelated, EditorStateAloneKeepsTheIdentity) {
    struct Row {
        std::string name;
        // A plain function pointer is enough, because the lambdas in the rows capture nothing.
        void (*edit)(json::Value&);
    };
    const Row rows[] = {
        {"selection",
         [](json::Value& document) {
             document.at_pointer("/scenes/0")->as_object().set("isSelected", false);
         }},
        {"playhead",
         [](json::Value& document) {
             document.at_pointer("/scenes/0/timelines/timelines/0")
                 ->as_object()
                 .set("current_time", json::Value::integer(500));
         }},
        {"auto-keyframe mode",
         [](json::Value& document) { document.as_object().set("autoKeyframeMode", true); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenButton open;
        const std::string parent_text = manifest_text(open.show.project);
        edit_document(open.copy.project, row.edit);
        open.merge();
        EXPECT_EQ(manifest_text(open.show.project), parent_text) << "the uuid stays";
        json::Value content = parse(open.sidecar().contents);
        json::Value working = *parse(manifest_text(open.copy.project)).find("document");
        // A sidecar without scenes compares as null against the working scenes, so it fails the
        // check instead of dereferencing a null pointer.
        EXPECT_EQ(content.find("scenes") ? *content.find("scenes") : json::Value(),
                  *working.find("scenes"));
        EXPECT_EQ(content.find("autoKeyframeMode") != nullptr,
                  working.find("autoKeyframeMode") != nullptr);
    }
}

// The shared functions merge three ways, with the state at opening as the base. A change on one
// side is taken, the same change on both sides is accepted, and two different changes are refused,
// as either choice would drop someone's work.
TEST(MergeRelated, ScriptFunctions) {
    const std::string added =
        R"([{"id":1,"name":"hello","params":[],"content":"return 1;","uuid":"f-1"},)"
        R"({"id":2,"name":"more","params":[],"content":"","uuid":"f-2"}])";
    const std::string other = R"([{"id":3,"name":"other","params":[],"content":"","uuid":"f-3"}])";
    auto set_scripts = [](Project& project, const std::string& scripts) {
        edit_document(project, [&](json::Value& document) {
            document.as_object().set("scripts", parse(scripts));
        });
    };
    {
        SCOPED_TRACE("added in the symbol only");
        OpenButton open;
        set_scripts(open.copy.project, added);
        open.merge();
        EXPECT_EQ(*open.parent_document().find("scripts"), parse(added));
    }
    {
        SCOPED_TRACE("changed in both to the same value");
        OpenButton open;
        set_scripts(open.copy.project, added);
        set_scripts(open.show.project, added);
        open.merge();
        EXPECT_EQ(*open.parent_document().find("scripts"), parse(added));
    }
    {
        SCOPED_TRACE("changed in both to different values");
        OpenButton open;
        set_scripts(open.copy.project, added);
        set_scripts(open.show.project, other);
        open.expect_refused("Shared functions changed in both editors");
    }
}

// The symbol may add shared resources but not remove or change the existing ones. The cases run
// from the refusals to the accepted additions, each with a newly opened symbol.
TEST(MergeRelated, SharedResources) {
    const std::string changed = "An existing shared resource was changed in the symbol editor";
    const json::Value image = parse(R"({"id":8,"type":0,"name":"star","fileName":"star.png"})");
    auto add_image = [](json::Value table_entry) {
        // The closure holds its own copy of the entry, so it stays usable after add_image has
        // returned.
        return [table_entry](json::Value& document) {
            document.find("resources")->as_array().push_back(table_entry);
        };
    };
    {
        SCOPED_TRACE("a shared resource removed");
        OpenButton open;
        edit_document(open.copy.project, [](json::Value& document) {
            auto& table = document.find("resources")->as_array();
            table.erase(table.begin());
        });
        open.expect_refused(changed);
    }
    {
        SCOPED_TRACE("a shared resource changed");
        OpenButton open;
        edit_document(open.copy.project, [](json::Value& document) {
            resource_of(document, 1).as_object().set("name", "brand");
        });
        open.expect_refused(changed);
    }
    {
        SCOPED_TRACE("a shared image's uuid changed");
        OpenButton open;
        edit_document(open.copy.project, [](json::Value& document) {
            // An image's uuid counts as part of the resource, so changing it is refused. A nested
            // symbol's uuid is the exception: it may change, as the test for nested symbols shows.
            resource_of(document, 1).as_object().set("uuid", "r-2");
        });
        open.expect_refused(changed);
    }
    {
        SCOPED_TRACE("the parent took the new resource's id");
        OpenButton open;
        edit_document(open.copy.project, add_image(image));
        json::Value other = image;
        // Both sides now have an id 8, one named star and one moon. References go by id, so
        // keeping either entry would point the other side's uses at the wrong image.
        other.as_object().set("name", "moon");
        edit_document(open.show.project, add_image(other));
        open.expect_refused("The symbol and parent allocated the same resource ID");
    }
    {
        SCOPED_TRACE("the parent has the new resource already");
        OpenButton open;
        edit_document(open.copy.project, add_image(image));
        edit_document(open.show.project, add_image(image));
        open.merge();
        // Five entries, as with one image added: the equal entry on both sides is recognised and
        // not added twice.
        EXPECT_EQ(open.parent_document().find("resources")->as_array().size(), 5u);
    }
    {
        SCOPED_TRACE("a new resource");
        OpenButton open;
        edit_document(open.copy.project, add_image(image));
        open.merge();
        const json::Value document = open.parent_document();
        ASSERT_EQ(document.find("resources")->as_array().size(), 5u);
        EXPECT_EQ(document.find("resources")->as_array().back(), image);
    }
}

TEST(MergeRelated, NestedSymbolsIdentityReachesTheParent) {
    // The level below gave the Badge symbol a new identity in the Button's
    // table; the parent's Badge takes it, also where it had none.
    OpenButton open;
    edit_document(open.copy.project, [](json::Value& document) {
        resource_of(document, 6).as_object().set("uuid", "{badge}");
    });
    // Resource 6 existed before the symbol was opened, so this would be refused as a changed
    // shared resource if the entry were not a symbol whose uuid alone differs.
    open.merge();
    json::Value document = open.parent_document();
    EXPECT_EQ(*resource_of(document, 6).find("uuid"), json::Value("{badge}"));
}

// Goes through the ways a new file can meet the parent: no file of that name, the same bytes,
// other bytes, other bytes that first came from the parent, and a name that isn't allowed. Just
// the third is a clash.
TEST(MergeRelated, NewResourceFiles) {
    const std::string clash = "The project and the symbol both have a new resource file named "
                              "star.png. Undo adding the resource in one of them, then try again.";
    auto add_file = [](Project& project, const std::string& bytes) {
        project.renamed_files["star.png"] = FileBytes(bytes);
    };
    // The symbol editor imports the image: a resource and its file.
    auto import_star = [&](Project& working, const std::string& bytes) {
        edit_document(working, [](json::Value& document) {
            document.find("resources")
                ->as_array()
                .push_back(parse(R"({"id":8,"type":0,"name":"star","fileName":"star.png"})"));
        });
        add_file(working, bytes);
    };
    {
        SCOPED_TRACE("goes to the parent's pending files");
        OpenButton open;
        import_star(open.copy.project, "symbol star");
        open.merge();
        EXPECT_EQ(open.show.project.renamed_files.at("star.png"), "symbol star");
        // The file stays pending in the parent, as if it had been imported there, and gets no
        // sidecar entry as well.
        EXPECT_FALSE(open.show.project.file_set.contains("star.png"));
    }
    {
        SCOPED_TRACE("the parent's file of that name is the same");
        OpenButton open;
        import_star(open.copy.project, "star");
        add_file(open.show.project, "star");
        open.merge();
        EXPECT_EQ(open.show.project.renamed_files.at("star.png"), "star");
    }
    {
        SCOPED_TRACE("the parent has other bytes under that name, after a move");
        OpenButton open;
        // The moved element makes the merge produce a new uuid and a sidecar too, so the refusal
        // has more to hold back than the file alone.
        edit_document(open.copy.project, move_face);
        import_star(open.copy.project, "symbol star");
        add_file(open.show.project, "parent star");
        // The identity and the sidecar were already made when the clash
        // shows: the parent still has none of them.
        open.expect_refused(clash);
    }
    {
        SCOPED_TRACE("the other bytes were received from the parent");
        OpenButton open;
        import_star(open.copy.project, "symbol star");
        // Marks star.png as handed over by the parent's push. Different bytes then mean that the
        // parent has moved on since, so its own file is kept and nothing clashes.
        open.copy.project.file_name_set.insert("star.png");
        add_file(open.show.project, "parent star");
        open.merge();
        EXPECT_EQ(open.show.project.renamed_files.at("star.png"), "parent star");
    }
    {
        SCOPED_TRACE("a name the resource folder refuses");
        OpenButton open;
        edit_document(open.copy.project, move_face);
        // The colon makes the name unusable. The move before it again gives the merge other work
        // that must not reach the parent.
        open.copy.project.renamed_files["bad:name.png"] = FileBytes("x");
        open.expect_refused("Invalid project resource filename");
    }
}

// A member removed in the editor must vanish from the merged text and not come back from the
// stored one. The second half merges the same symbol again before any save.
TEST(MergeRelated, MemberDroppedAndMergedTwice) {
    OpenButton open;
    const std::string first_stored = open.copy.link.stored_text;
    edit_document(open.copy.project, [](json::Value& document) {
        document.as_object().erase("notes");
        move_face(document);
    });
    open.merge();
    auto first = read_member_map(open.sidecar().contents);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_FALSE(first->contains("notes"));
    // The raw text of an untouched member, taken from the stored content.
    EXPECT_EQ(first->at("height"), "40");

    // A second opening reads the merged content; its merge keeps the first
    // opening's stored text as the saved content.
    WorkingCopy second = open.show.open(RelatedKind::Symbol, 5, "second");
    // The second opening reads the sidecar in memory, since the file on disk still has the text
    // from before the first merge.
    EXPECT_EQ(second.link.stored_text, open.sidecar().contents);
    edit_document(second.project, [](json::Value& document) {
        document.as_object().set("width", json::Value::integer(140));
    });
    auto merged = merge_related_document(open.show.project, second.link, second.project);
    ASSERT_TRUE(merged) << merged.error().message;
    // Nothing was saved between the merges, so the disk still has the first text. Using the second
    // opening's stored text as the baseline would claim that the first merge had already been
    // written.
    EXPECT_EQ(open.sidecar().baseline, first_stored);
    EXPECT_EQ(read_member_map(open.sidecar().contents)->at("width"), "140");
}

// A preloader has a manifest of its own, so the merge stages that text whole instead of picking
// out members, and leaves the parent's manifest alone. Its files go below
// preloader/preloader_res/.
TEST(MergeRelated, PreloaderMergesItsWholeManifestAndFiles) {
    ShowProject show;
    WorkingCopy copy = show.open(RelatedKind::Preloader);
    edit_document(copy.project, [](json::Value& document) {
        document.as_object().set("width", json::Value::integer(250));
    });
    copy.project.renamed_files["bar.png"] = FileBytes("bar");
    copy.project.file_set["inner.kesmosym"] = FileSetEntry{"{}", std::string("{ }"), true};
    const std::string parent_text = manifest_text(show.project);

    auto merged = merge_related_document(show.project, copy.link, copy.project);
    ASSERT_TRUE(merged) << merged.error().message;
    EXPECT_EQ(manifest_text(show.project), parent_text);
    const auto& files = show.project.file_set;
    EXPECT_EQ(files.at("preloader/preloader.kesmo"),
              (FileSetEntry{manifest_text(copy.project), copy.link.stored_text, false}));
    // A pending file turns into a sidecar entry here, without a baseline since nothing is stored
    // under that name yet.
    EXPECT_EQ(files.at("preloader/preloader_res/bar.png"),
              (FileSetEntry{"bar", std::nullopt, false}));
    // A sidecar that was merely loaded keeps its baseline and its automatic flag, so the merge
    // doesn't turn it into a change.
    EXPECT_EQ(files.at("preloader/preloader_res/inner.kesmosym"),
              (FileSetEntry{"{}", std::string("{ }"), true}));
    EXPECT_EQ(files.size(), 3u);

    // A sidecar of the preloader's with folders has no place in the parent.
    copy.project.file_set["deeper/x.png"] = FileSetEntry{"x", std::nullopt, false};
    // A second, untouched parent, because the first already holds the merged files and couldn't
    // show that a refusal adds none.
    ShowProject fresh;
    WorkingCopy again = fresh.open(RelatedKind::Preloader);
    // The document itself is not edited here. The sidecars alone make the copy differ, which is
    // enough to get past the no-op check and reach the name check.
    again.project.file_set = copy.project.file_set;
    const ParentState before = state_of(fresh.project);
    auto refused = merge_related_document(fresh.project, again.link, again.project);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Invalid project resource filename");
    EXPECT_EQ(state_of(fresh.project), before);
}

// The text is compared as bytes, so one trailing space counts as a difference. Of the sidecars
// just those not marked automatic count: both entries have contents equal to their baseline, and
// the flag alone makes the second one a modification.
TEST(MergeRelated, DiffersFromSavedManifest) {
    KESMO_PARSE_OK(project, R"({"document":{"docVersion":4,"scenes":[]}})");
    const std::string text = manifest_text(project);
    EXPECT_FALSE(*differs_from_saved_manifest(text, project));
    EXPECT_TRUE(*differs_from_saved_manifest(text + " ", project));
    project.file_set["a.kesmosym"] = FileSetEntry{"x", std::string("x"), true};
    EXPECT_FALSE(has_modified_files(project));
    EXPECT_FALSE(*differs_from_saved_manifest(text, project));
    project.file_set["b.kesmosym"] = FileSetEntry{"x", std::string("x"), false};
    EXPECT_TRUE(has_modified_files(project));
    EXPECT_TRUE(*differs_from_saved_manifest(text, project));
}

TEST(MergeRelated, DocumentMembersAndIdentities) {
    KESMO_PARSE_OK(project,
                   R"({"document":{"docVersion":4,"scenes":[],"resources":[{"id":5,"type":3}]}})");
    // The document has no scripts member yet, so it is appended at the end, and the value is
    // written without the space it was given with.
    ASSERT_TRUE(set_document_member(project, "scripts", parse(R"([ ])")));
    EXPECT_EQ(
        manifest_text(project),
        R"({"document":{"docVersion":4,"scenes":[],"resources":[{"id":5,"type":3}],"scripts":[]}})");
    // The uuid goes into the entry with id 5, after its existing members. An id that isn't in the
    // table is an error, as the check with 6 shows, and adds no entry.
    ASSERT_TRUE(set_symbol_uuid(project, 5, "{u}"));
    EXPECT_EQ(
        manifest_text(project),
        R"({"document":{"docVersion":4,"scenes":[],"resources":[{"id":5,"type":3,"uuid":"{u}"}],"scripts":[]}})");
    auto missing = set_symbol_uuid(project, 6, "{u}");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Missing edited symbol resource");

    // Editor state and shared members are no content.
    const json::Value document = parse(R"({"docVersion":4,"resources":[],"scripts":[],
        "hasCustomLoader":false,"autoKeyframeMode":true,"width":3,
        "scenes":[{"id":1,"isSelected":true,"timelines":{"current_timeline":1,
        "timelines":[{"id":1,"current_time":9}]}}]})");
    // From the document go the shared members and autoKeyframeMode; from the scene go isSelected,
    // current_timeline and current_time. What is left is the scenes and the width, with scenes
    // first although the input has them the other way round.
    EXPECT_EQ(text_of(symbol_content_of(document)),
              R"({"scenes":[{"id":1,"timelines":{"timelines":[{"id":1}]}}],"width":3})");
    // The first argument takes part in the identity, so two symbols with the same content but
    // different previous uuids still get different ones.
    EXPECT_NE(symbol_identity_text("", symbol_content_of(document)),
              symbol_identity_text("{a}", symbol_content_of(document)));
}

// Each row spoils one of the three tables: the parent's, the snapshot or the edited one. In the
// first row the edited table also differs from the snapshot, so there is something to merge into
// the parent's table.
TEST(MergeRelated, SharedResourceTablesMustBeArrays) {
    struct Row {
        std::string parent_resources;
        std::string snapshot;
        std::string edited;
        std::string message;
    };
    const Row rows[] = {
        {"{}", "[]", "[{}]", "Invalid parent resource table"},
        {"[]", "{}", "[]", "Invalid source resource table"},
        {"[]", "[]", "null", "Invalid edited resource table"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        KESMO_PARSE_OK(project, R"({"document":{"docVersion":4,"scenes":[],"resources":)" +
                                    row.parent_resources + "}}");
        const std::string text = manifest_text(project);
        auto merged = merge_shared_resources(project, parse(row.snapshot), parse(row.edited));
        ASSERT_FALSE(merged);
        EXPECT_EQ(merged.error().message, row.message);
        // The parent's text must be the same after the refusal, also in the rows where its own
        // table is valid.
        EXPECT_EQ(manifest_text(project), text);
    }
}

} // namespace
} // namespace kesmo::project

// Reads that start at the spans the parse kept give what the whole text
// gives, and nothing once the spans cannot serve.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/document/indexed_reads.hpp>
#include <kesmo/project/document/manifest.hpp>

namespace kesmo::project {
namespace {

// Layouts the views take in several forms: blanks everywhere, members the
// views do not name (one of them repeated), `timelines` null, given and
// missing, children missing, empty and nested, an across layer, escapes.
const char* const manifests[] = {
    R"({"document":{"docVersion":4,"scenes":[{"id":1,"name":"S"}]}})",
    R"( { "top" : [1, {"scenes": 2}] ,
        "document" : { "width" : 640 , "scenes" : [
          { "name" : "A \"quoted\" \u00e9" , "id" : 3 , "children" : [ ] , "timelines" : null ,
            "extra" : {"children": [1, 2]} , "extra" : "last" } ,
          { "id" : 4 , "name" : "B" , "children" : [ {"id":1,"name":"e"} ,
            {"id":2,"name":"f","children":[{"id":5,"name":"g"}]} ] ,
            "timelines" : {"timelines":[{"id":1,"name":"Main"}]} , "autoAdvance" : false }
        ] , "docVersion" : 4 , "height" : 480 ,
        "acrossScenes" : [ {"id":0,"name":"across","children":[{"id":9,"name":"x"}]} ] } } )",
    R"({"document":{"docVersion":4,"layoutBreakpoints":{"h":[[1,320]],"v":[],"nextId":2},
        "scenes":[{"id":7,"name":"S","children":[{"id":1,"name":"e","respProps":[{"hLayoutId":0,
        "vLayoutId":0,"values":{"path":{"l":1,"t":2,"unitX":0,"unitY":0}}}]}],
        "timelines":{"timelines":[]}},{"id":8,"name":"T","children":[]}],"resources":[{"id":1}]}})",
};

Project parsed(const char* text) {
    auto project = parse_manifest(text);
    EXPECT_TRUE(project) << project.error().message;
    return project ? std::move(*project) : Project{};
}

json::Value whole_document(const char* text) {
    return *json::parse(text)->find("document");
}

// The document as the whole text reads it, with `scenes` given.
json::Value with_scenes(const char* text, json::Array scenes) {
    json::Value document = whole_document(text);
    document.as_object().set("scenes", std::move(scenes));
    return document;
}

TEST(IndexedReads, GiveWhatTheWholeTextGives) {
    for (const char* text : manifests) {
        SCOPED_TRACE(text);
        const Project project = parsed(text);
        const json::Value whole = whole_document(text);
        const json::Array& scenes = whole.find("scenes")->as_array();

        json::Value settings = whole;
        settings.as_object().erase("scenes");
        auto indexed = indexed_document_settings(project);
        ASSERT_TRUE(indexed && *indexed);
        EXPECT_EQ(json::write_compact(**indexed), json::write_compact(settings));
        EXPECT_EQ(json::write_compact(*read_document_settings(project)),
                  json::write_compact(settings));

        json::Array outlines;
        std::vector<std::size_t> counts;
        for (const json::Value& scene : scenes) {
            json::Value outline = scene;
            const json::Value* children = scene.find("children");
            counts.push_back(children ? children->as_array().size() : 0);
            if (children)
                outline.as_object().set("children", json::Array{});
            if (scene.find("timelines"))
                outline.as_object().set("timelines", nullptr);
            outlines.push_back(std::move(outline));

            auto one = indexed_document_with_scene(project, *scene.find("id")->as_integer());
            ASSERT_TRUE(one && *one);
            EXPECT_EQ(json::write_compact(**one),
                      json::write_compact(with_scenes(text, json::Array{scene})));
        }
        auto listed = indexed_scene_outlines(project);
        ASSERT_TRUE(listed && *listed);
        EXPECT_EQ(json::write_compact((*listed)->document),
                  json::write_compact(with_scenes(text, std::move(outlines))));
        EXPECT_EQ((*listed)->element_counts, counts);

        auto none = indexed_document_with_scene(project, 99);
        ASSERT_TRUE(none && *none);
        EXPECT_EQ(json::write_compact(**none), json::write_compact(with_scenes(text, {})));
    }
}

TEST(IndexedReads, GiveNothingWhereTheSpansCannotServe) {
    const char* text = manifests[1];
    Project renamed = parsed(text);
    renamed.scenes.change()[0].name = "Renamed";
    const Project original = parsed(text);
    Project copied = parsed(text);
    // The same bytes in a block the parse did not make.
    copied.text = std::string(copied.text.view());
    Project pending = parsed(text);
    pending.pending_video_config = "{}";
    for (const Project* project : {&renamed, &copied, &pending}) {
        EXPECT_FALSE(*indexed_document_settings(*project));
        EXPECT_FALSE(*indexed_document_with_scene(*project, 3));
        EXPECT_FALSE(*indexed_scene_outlines(*project));
    }
    // The settings still read, through the whole text.
    json::Value settings = whole_document(text);
    settings.as_object().erase("scenes");
    EXPECT_EQ(json::write_compact(*read_document_settings(copied)), json::write_compact(settings));
    // A copy of the project shares its text, and so its spans.
    const Project clone = clone_project(original);
    EXPECT_TRUE(*indexed_scene_outlines(clone));
}

TEST(IndexedReads, SpansOutliveTheParsesOfTextsNoLongerHeld) {
    const Project open = parsed(manifests[1]);
    // Many more texts than are kept, each parsed and let go, as the edits of
    // another document are. The place of each is taken meanwhile, so that
    // the next text is made somewhere else.
    const std::string other = manifests[2];
    std::vector<std::string> places;
    for (int i = 0; i < 200; ++i) {
        (void)parsed(other.c_str());
        places.emplace_back(other.size(), ' ');
    }
    EXPECT_TRUE(*indexed_scene_outlines(open));
}

TEST(IndexedReads, ATextWhereAFreedOneWasTakesNoSpansOfIt) {
    const std::string bytes = manifests[1];
    Project copy = parsed(bytes.c_str());
    const char* freed = nullptr;
    {
        const Project gone = parsed(bytes.c_str());
        ASSERT_TRUE(*indexed_scene_outlines(gone));
        freed = gone.text.data();
    }
    // Blocks the parse did not make, until one lands where the freed text
    // was, as the allocator tends to put it.
    std::vector<SharedText> elsewhere;
    for (int i = 0; i < 64; ++i) {
        SharedText attempt(bytes);
        if (attempt.data() != freed) {
            elsewhere.push_back(std::move(attempt));
            continue;
        }
        copy.text = std::move(attempt);
        EXPECT_FALSE(*indexed_scene_outlines(copy));
        EXPECT_FALSE(*indexed_document_with_scene(copy, 3));
        return;
    }
    GTEST_SKIP() << "no text was put where the freed one was";
}

} // namespace
} // namespace kesmo::project

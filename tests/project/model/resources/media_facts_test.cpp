/*
 * Checks how media held as bytes or written in pieces reaches a prober that needs a file.
 * RecordingProber stands in for the real one, noting path and contents during the call, because
 * the temporary file is gone once the probe function returns. The tests then compare the returned
 * JSON with the prober's answer and look at what was noted.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kesmo/project/model/resources/media_facts.hpp>

namespace kesmo::project {
namespace {

namespace fs = std::filesystem;

// Answers fixed facts and records each file it was asked about, with the
// bytes it held at the time.
class RecordingProber final : public MediaProber {
public:
    struct Seen {
        fs::path path;
        std::string bytes;
    };

    std::optional<MediaFacts> probe(const fs::path& path) const override {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        // The contents are copied now, as the file cannot be read after the probe.
        seen.push_back({path, bytes.str()});
        return answer;
    }

    std::optional<MediaFacts> answer = MediaFacts{1500, MediaFacts::PictureSize{64, 48}};
    // Mutable because probe is const and still has to record.
    mutable std::vector<Seen> seen;
};

TEST(MediaFacts, ProbesBytesInATemporaryFileNamedWithTheirExtension) {
    RecordingProber prober;
    auto video = probe_resource_media(&prober, "some bytes", "Clip.MP4");
    ASSERT_TRUE(video);
    EXPECT_EQ(json::write_compact(*video), R"({"duration_ms":1500,"height":48,"width":64})");
    ASSERT_EQ(prober.seen.size(), 1u);
    EXPECT_EQ(prober.seen[0].path.extension(), ".MP4");
    EXPECT_EQ(prober.seen[0].bytes, "some bytes");
    EXPECT_FALSE(fs::exists(prober.seen[0].path)) << "removed after the probe";

    // Without a picture size the JSON has the duration alone, with no null sides.
    prober.answer = MediaFacts{250, std::nullopt};
    // The writer calls put for each piece, and KESMO_TRY passes on an error at once. The prober
    // must see the pieces joined in order.
    auto sound = probe_streamed_media(&prober, "beep.wav", [](const auto& put) -> Result<void> {
        KESMO_TRY(put("first "));
        return put("second");
    });
    ASSERT_TRUE(sound);
    EXPECT_EQ(json::write_compact(*sound), R"({"duration_ms":250})");
    EXPECT_EQ(prober.seen.back().bytes, "first second");
    EXPECT_FALSE(fs::exists(prober.seen.back().path));
}

TEST(MediaFacts, GivesNothingWithoutAProberAFitNameOrAnAnswer) {
    RecordingProber prober;
    // The names have no dot, a dot just in the folder part, nothing before the dot, nothing after
    // it, and an extension that is not valid UTF-8.
    for (const char* name : {"beep", "a./b", ".wav", "beep.", "bad.\xFF"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(probe_resource_media(&prober, "bytes", name));
    }
    EXPECT_TRUE(prober.seen.empty()) << "nothing was written to probe";

    EXPECT_FALSE(probe_resource_media(nullptr, "bytes", "beep.wav"));
    EXPECT_FALSE(media_dimensions(nullptr, "/dev/null"));

    // A writer that fails part way leaves nothing to probe.
    EXPECT_FALSE(probe_streamed_media(&prober, "beep.wav", [](const auto& put) -> Result<void> {
        KESMO_TRY(put("half"));
        return fail("The entry is damaged");
    }));
    EXPECT_TRUE(prober.seen.empty());

    // Here the prober is asked, as the one recorded file shows, but has no answer.
    prober.answer = std::nullopt;
    EXPECT_FALSE(probe_resource_media(&prober, "bytes", "beep.wav"));
    EXPECT_EQ(prober.seen.size(), 1u);
}

} // namespace
} // namespace kesmo::project

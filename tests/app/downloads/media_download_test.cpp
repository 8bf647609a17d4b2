// Downloads of media files from a local HTTPS server: the size limit,
// announced and streamed, redirects, empty bodies and statuses, and the
// names a download is stored under.

#include <gtest/gtest.h>

#include <kesmo/app/downloads/media_download.hpp>

#include "http/scripted_server.hpp"

namespace kesmo::app {
namespace {

// Members are built before the constructor's body runs, so the initializer of client calls
// use_in_this_process itself, ahead of build_download_client, and server must stay declared above
// client. The script is set in the body, before a test sends its first request.
class MediaDownloads : public ::testing::Test {
protected:
    MediaDownloads() {
        server.use_in_this_process();
        // The bodies of 1000 and 1001 bytes lie on both sides of get()'s default limit. The
        // chunked ones announce no length, so their size shows only as the body arrives.
        server.set_script(*json::parse(R"({"rules":[
            {"path":"/exact","respond":{"headers":{"Content-Type":"audio/mpeg"},
                "body_repeat":{"text":"a","count":1000}}},
            {"path":"/over","respond":{"headers":{"Content-Type":"audio/mpeg"},
                "body_repeat":{"text":"a","count":1001}}},
            {"path":"/exact-chunked","respond":{"chunked":true,
                "body_repeat":{"text":"a","count":1000}}},
            {"path":"/over-chunked","respond":{"chunked":true,
                "body_repeat":{"text":"a","count":1001}}},
            {"path":"/empty","respond":{"headers":{"Content-Type":"audio/mpeg"},"body":""}},
            {"path":"/loop","respond":{"status":302,"headers":{"Location":"/loop"}}},
            {"path":"/plain","respond":{"status":302,
                "headers":{"Location":"http://files.test/a.mp3"}}},
            {"path":"/moved","respond":{"status":301,"headers":{"Location":"/songs/"}}},
            {"path":"/songs/","respond":{"headers":{"Content-Type":"Audio/Ogg ; codecs=opus"},
                "body":"OggS"}}]})"));
    }

    // `path` needs its leading slash, as it is appended to the host name. client is dereferenced
    // here, so each test asserts it first.
    Result<MediaDownload> get(std::string_view path, std::uint64_t limit = 1000) {
        return download_media_file(*client, "https://files.test" + std::string(path), limit);
    }

    kesmo::testing::ScriptedServer server{KESMO_SOURCE_DIR "/tests/http/scripted_server.py",
                                          {"files.test"}};
    Result<http::Client> client = [this] {
        server.use_in_this_process();
        return build_download_client();
    }();
};

TEST_F(MediaDownloads, TheLimitHoldsForAnnouncedAndStreamedBodies) {
    ASSERT_TRUE(client) << client.error().message;
    for (const char* path : {"/exact", "/exact-chunked"}) {
        const auto got = get(path);
        ASSERT_TRUE(got) << path << ": " << got.error().message;
        EXPECT_EQ(got->bytes, std::string(1000, 'a'));
    }
    // The limit is inclusive: 1000 bytes passed above, and one byte more is refused with the same
    // message whether the length was announced or not.
    for (const char* path : {"/over", "/over-chunked"}) {
        const auto got = get(path);
        ASSERT_FALSE(got) << path;
        EXPECT_EQ(got.error().message, "Download exceeds the file size limit") << path;
    }
    const auto empty = get("/empty");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "Downloaded file is empty");
    // No rule of the script matches this path, hence the 404.
    const auto missing = get("/missing.mp3");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "HTTP status 404 for https://files.test/missing.mp3");
}

TEST_F(MediaDownloads, RedirectsStopAtTenAndNeverLeaveHttps) {
    ASSERT_TRUE(client) << client.error().message;
    server.clear_log();
    const auto loop = get("/loop");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().message, "Maximum (10) redirects followed");
    // The first request and the ten redirects followed make 11; the eleventh answer is a redirect
    // again and ends the download.
    EXPECT_EQ(server.requests().size(), 11u);

    // Without clearing, the 11 requests of the loop would be counted with the single one expected
    // below.
    server.clear_log();
    const auto plain = get("/plain");
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().message, "Only HTTPS addresses are allowed: http://files.test/a.mp3");
    EXPECT_EQ(server.requests().size(), 1u) << "the http address is never asked";

    // The relative Location is resolved against the address asked. `Audio/Ogg ; codecs=opus` comes
    // back in lower case without its parameter, and since the final address ends in a slash, the
    // name is `media` plus the extension for audio/ogg.
    const auto moved = get("/moved");
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(moved->final_url, "https://files.test/songs/");
    EXPECT_EQ(moved->content_type, "audio/ogg");
    EXPECT_EQ(*downloaded_media_name(moved->final_url, moved->content_type), "media.ogg");
}

TEST(MediaDownloadNames, FromTheAddressElseTheContentType) {
    // A last segment with a supported extension is kept whatever the type says, as CLIP.MP4 is
    // under text/html. Otherwise the type's extension is appended, so page.html with video/ogg
    // becomes page.html.ogv, and an empty segment is called media. Percent escapes are decoded;
    // the byte FF is not valid UTF-8 and becomes U+FFFD, written here as its bytes EF BF BD.
    const struct {
        const char* url;
        const char* type;
        const char* name; // empty: refused
    } rows[] = {
        {"https://x.test/get", "audio/mpeg", "get.mp3"},
        {"https://x.test/", "audio/ogg", "media.ogg"},
        {"https://x.test", "video/webm", "media.webm"},
        {"https://x.test/a/CLIP.MP4?x=1#t", "text/html", "CLIP.MP4"},
        {"https://x.test/my%20song.wav", "", "my song.wav"},
        {"https://x.test/%FF.ogv", "", "\xEF\xBF\xBD.ogv"},
        {"https://x.test/page.html", "video/ogg", "page.html.ogv"},
        {"https://x.test/page", "text/html", ""},
        {"https://x.test/movie", "video/quicktime", ""},
        {"https://x.test/movie", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        const auto name = downloaded_media_name(row.url, row.type);
        if (*row.name == '\0') {
            ASSERT_FALSE(name);
            EXPECT_EQ(name.error().message, "The download is not a supported audio or video file");
        } else {
            ASSERT_TRUE(name) << name.error().message;
            EXPECT_EQ(*name, row.name);
        }
    }
}

} // namespace
} // namespace kesmo::app

#pragma once

// Files named by a web address: the address checked, then fetched over
// HTTPS into memory, at most a size limit; audio and video are named by the
// address they came from (or by their content type) so that the resource
// gets a media name.

#include <cstdint>
#include <string>
#include <string_view>

#include <kesmo/error.hpp>
#include <kesmo/http/client.hpp>

namespace kesmo::app {

// An https address with a host (http too unless `secure`): "Invalid URL",
// "A secure HTTPS address is required", "An HTTP or HTTPS address is
// required".
[[nodiscard]] Result<void> require_web_url(std::string_view text, bool secure);

inline constexpr std::uint64_t download_size_limit = 209'715'200;

// HTTPS only, at most 10 redirects, 60 s to connect and 60 s without data,
// no limit on the whole. Fails with the client's reason.
[[nodiscard]] Result<http::Client> build_download_client();

struct MediaDownload {
    std::string bytes;
    std::string final_url;    // after redirects
    std::string content_type; // before ";", trimmed, lower case; empty when unreadable
};

// One GET. Fails with the client's text, "Maximum (10) redirects followed",
// a refused redirect's or status's text, "Download exceeds the file size
// limit" (announced or read) or "Downloaded file is empty".
[[nodiscard]] Result<MediaDownload> download_media_file(const http::Client& client,
                                                        std::string_view url, std::uint64_t limit,
                                                        const http::Cancel& cancel = {});

// The file name a download is stored under: the address's last path
// segment, percent-decoded ("media" when there is none), given the
// content type's extension unless it already names audio or video. "The
// download is not a supported audio or video file" otherwise.
[[nodiscard]] Result<std::string> downloaded_media_name(std::string_view final_url,
                                                        std::string_view content_type);

} // namespace kesmo::app

#pragma once

// Facts that only a resource's file can tell: an image's size, a media
// file's length and picture, a symbol's size, scene count and references,
// an HTML package's pages, a text file's digest.
//
// Facts are read on demand and kept in one cache for the whole process,
// keyed by the file's stamp path and the fact's name and valid while the
// file's size and modification time are those recorded (resource_file_stamp),
// so that listing a project again decodes nothing. A file the project holds
// unsaved is read from memory and never cached. The cache's lock is held
// only to look up or store a fact, never while a file is read or decoded,
// so two threads may compute one fact at once; the later store wins.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/document/project.hpp>
#include <kesmo/project/model/resources/media_facts.hpp>
#include <kesmo/project/model/resources/resource_file_location.hpp>
#include <kesmo/project/records/resource_table.hpp>
#include <kesmo/project/storage/containers.hpp>

namespace kesmo::project {

class FileFactsCache {
public:
    // The one cache of the process.
    [[nodiscard]] static FileFactsCache& shared();

    // The stored fact when the stamp is still the file's.
    [[nodiscard]] std::optional<json::Value> find(const FileStamp& stamp, std::string_view fact);
    void store(const FileStamp& stamp, std::string_view fact, json::Value value);

    // How many facts have been computed rather than found: a seam for tests
    // and benchmarks.
    [[nodiscard]] std::uint64_t computed() const;
    void count_computation();

private:
    struct Stored {
        std::uint64_t size = 0;
        std::int64_t seconds = 0;
        std::uint32_t nanoseconds = 0;
        json::Value value;
    };
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Stored, std::less<>> m_facts;
    std::uint64_t m_computed = 0;
};

// How a fact is computed from a resource file. Nothing when the file can't
// be read or the fact fails (nothing is cached then); a value (null for "no
// size") is cached.
using FactComputation = std::function<std::optional<json::Value>(
    const ProjectState& project, ResourceSource& source, const std::string& file_name)>;

// The fact of one resource file, through the cache as described above.
// Nothing when the file has no stamp (a missing file or package) or the
// computation gives nothing.
[[nodiscard]] std::optional<json::Value>
resource_file_fact(const ProjectState& project, const std::filesystem::path& project_path,
                   ResourceSource& source, const std::string& file_name, std::string_view fact,
                   const FactComputation& compute);

// "image_size": {width, height} of a raster image as its header states
// (integers), or of an SVG text (numbers); null when no size can be read.
[[nodiscard]] json::Value image_size_fact(std::string_view file_name, std::string_view bytes);

// The size of an SVG text, from its first `svg` element read as HTML:
// `width` and `height` ("px" allowed; a percentage or "auto" counts as
// absent), else one of them scaled by a valid `viewBox`, else the viewBox's
// own size; nothing otherwise.
[[nodiscard]] std::optional<std::pair<double, double>> svg_image_size(std::string_view text);

// "symbol": {width, height, scene_count, refs} of a symbol document: its
// top-level `width` and `height` (null when missing), the number of its
// `scenes`, and the ascending ids it references. Fails with the reader's or
// the JSON parser's error.
[[nodiscard]] Result<json::Value> symbol_facts(const ProjectState& project,
                                               const std::filesystem::path& project_path,
                                               std::string_view file_name);

// The symbol facts of a file through the cache.
[[nodiscard]] Result<json::Value> cached_symbol_facts(const ProjectState& project,
                                                      const std::filesystem::path& project_path,
                                                      ResourceSource& source,
                                                      const std::string& file_name);

// A resource file's bytes: `bytes` when given, else read from the project's
// container at `project_path` (no unsaved files). Fails with the
// container's and the reader's errors.
[[nodiscard]] Result<std::string> read_resource_file(std::string_view file_name,
                                                     const std::filesystem::path& project_path,
                                                     std::optional<std::string> bytes);

} // namespace kesmo::project

#pragma once

// Resource files held in memory, for the scans and copies of the export
// tests; every name read is counted.

#include <map>
#include <string>

#include <kesmo/export/resources/resource_reader.hpp>

namespace kesmo::html_export::testing {

class MemoryReader final : public ResourceReader {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, int> reads;

    Result<std::string> read(std::string_view name) override {
        ++reads[std::string(name)];
        const auto found = files.find(std::string(name));
        if (found == files.end())
            return fail("Missing package entry " + std::string(name), ErrorKind::not_found);
        return found->second;
    }

    Result<void> stream(std::string_view name, const ByteSink& sink) override {
        std::string bytes = KESMO_TRY(read(name));
        // In two pieces, as a real stream may hand them over.
        KESMO_TRY(sink(std::string_view(bytes).substr(0, bytes.size() / 2)));
        return sink(std::string_view(bytes).substr(bytes.size() / 2));
    }
};

} // namespace kesmo::html_export::testing

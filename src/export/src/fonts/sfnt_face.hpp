#pragma once

// One face of font data read with FreeType: its naming table and its raw
// tables. The only user of FreeType's headers.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kesmo::html_export::fonts {

struct NameRecord {
    std::uint16_t name_id = 0;
    std::uint16_t language_id = 0;
    std::string text; // UTF-8
};

class SfntFace {
public:
    // The face at `index` of the data, which must outlive it; none when the
    // data is no font or has no such face.
    [[nodiscard]] static std::optional<SfntFace> open(std::span<const std::uint8_t> data,
                                                      std::uint32_t index);

    SfntFace(SfntFace&&) noexcept;
    SfntFace& operator=(SfntFace&&) noexcept;
    ~SfntFace();

    // The naming table's records that decode as Unicode (platforms 0 and 3,
    // UTF-16BE), in table order; Macintosh records are left out.
    [[nodiscard]] const std::vector<NameRecord>& names() const { return m_names; }

    // The first record of the name id in US English, else the first one.
    [[nodiscard]] std::optional<std::string> name(std::uint16_t name_id) const;

    // A table's bytes by its tag ("OS/2"); none when the face has none.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> table(std::string_view tag) const;

private:
    struct Handles;
    explicit SfntFace(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> m_handles;
    std::vector<NameRecord> m_names;
};

} // namespace kesmo::html_export::fonts

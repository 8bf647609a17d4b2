#pragma once

// Which layouts an edit made in the current layout reaches. Every walk over
// the layouts of an edit (`respProps`, `respAnims`, container sizes) asks
// one of two rules, named for what decides:
//   - from the current layout: a breakpoint layout current takes the edit
//     alone, the base layout current hands it to every layout (a layout
//     that keeps the property as its own is still passed over by the edit);
//   - by the responsive mode: in responsive mode the current layout alone
//     takes the edit, the base layout too; with the mode off every layout.
// The current layout is the base one whenever the responsive mode is off,
// so the two differ only in responsive mode with the base layout current.

#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

class LayoutReach {
public:
    [[nodiscard]] static constexpr LayoutReach from_current(LayoutPair current) {
        return LayoutReach(current, current.is_base());
    }
    [[nodiscard]] static constexpr LayoutReach by_responsive_mode(LayoutPair current,
                                                                  bool responsive) {
        return LayoutReach(current, !responsive);
    }

    // Whether the edit reaches the layout.
    [[nodiscard]] constexpr bool reaches(LayoutPair layout) const {
        return m_every_layout || layout == m_current;
    }
    [[nodiscard]] constexpr LayoutPair current() const { return m_current; }

private:
    constexpr LayoutReach(LayoutPair current, bool every_layout)
        : m_current(current), m_every_layout(every_layout) {}

    LayoutPair m_current;
    bool m_every_layout;
};

} // namespace kesmo::project

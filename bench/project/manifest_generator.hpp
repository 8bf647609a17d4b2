#pragma once

// A generated manifest-like JSON text for benchmarks: scenes of nested
// elements with per-layout geometry, and timelines with keyframes, written
// with indentation, escapes, non-ASCII names and numbers in several
// notations. The same shape always gives the same bytes.

#include <cstddef>
#include <string>

namespace kesmo::bench {

struct ManifestShape {
    int scenes = 20;
    int elements = 5000;  // in all scenes together
    int keyed_tracks = 2; // keyframe tracks of each animated element
    int keys_per_track = 4;
    int animated_every = 5;   // every n-th element has keyframes
    int breakpoint_every = 3; // every n-th element has a second layout entry
    // Scenes carry their `type` (8) and tracks their `keyframeSegments` (a
    // moving segment between neighbouring keys), as the player document
    // needs; off, the text is the one the other benchmarks were measured on.
    bool exportable = false;
};

// About 10 MB with the default shape.
[[nodiscard]] std::string generate_manifest(const ManifestShape& shape = {});

} // namespace kesmo::bench

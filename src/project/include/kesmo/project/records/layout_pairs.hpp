#pragma once

// Per-layout records for every layout pair of a document's breakpoints.

#include <span>
#include <vector>

#include <kesmo/error.hpp>
#include <kesmo/json/json.hpp>
#include <kesmo/project/records/overrides.hpp>

namespace kesmo::project {

// The layout pairs of the document's breakpoints (layout_pairs); fails with
// "Invalid breakpoint list".
[[nodiscard]] Result<std::vector<LayoutPair>> breakpoint_layout_ids(const json::Value& document);

// A copy of a per-layout record for each pair, in order, with its
// `hLayoutId` and `vLayoutId`.
[[nodiscard]] json::Array expand_layout_records(const json::Value& record,
                                                std::span<const LayoutPair> pairs);

} // namespace kesmo::project

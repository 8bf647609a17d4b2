/*
 * Lists the layout pairs that a document's breakpoints give, and copies a record once per pair, in
 * pair order, stamping each copy with its ids.
 */
#include <kesmo/project/records/breakpoints.hpp>
#include <kesmo/project/records/layout_pairs.hpp>

namespace kesmo::project {

Result<std::vector<LayoutPair>> breakpoint_layout_ids(const json::Value& document) {
    BreakpointState state = KESMO_TRY(read_breakpoint_state(document));
    return layout_pairs(state.h, state.v);
}

json::Array expand_layout_records(const json::Value& record, std::span<const LayoutPair> pairs) {
    json::Array records;
    for (LayoutPair pair : pairs) {
        // A record that is not an object is replaced by an empty one, since as_object below needs
        // an object.
        json::Value copy = record.is_object() ? record : json::Value(json::Object{});
        copy.as_object().set("hLayoutId", json::Value::integer(pair.horizontal));
        copy.as_object().set("vLayoutId", json::Value::integer(pair.vertical));
        records.push_back(std::move(copy));
    }
    return records;
}

} // namespace kesmo::project

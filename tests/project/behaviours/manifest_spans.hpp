#pragma once

// Where a value lies in a manifest, for checking that an edit rewrote only
// the members it should.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <kesmo/json/json.hpp>

namespace kesmo::project::testing {

// The span of the value at a JSON pointer of a manifest's `document`.
inline json::Span span_at(std::string_view text, std::string_view pointer) {
    json::Span span{0, text.size()};
    auto raw = json::read_raw_object(text, span);
    EXPECT_TRUE(raw);
    span = *raw->find("document");
    while (!pointer.empty()) {
        pointer.remove_prefix(1);
        std::string_view step = pointer.substr(0, pointer.find('/'));
        pointer.remove_prefix(step.size());
        if (text[span.start] == '[') {
            span = (*json::read_raw_array(text, span))[std::stoul(std::string(step))];
        } else {
            auto object = json::read_raw_object(text, span);
            EXPECT_TRUE(object && object->find(step) != nullptr) << step;
            span = *object->find(step);
        }
    }
    return span;
}

// Whether two manifests differ only inside the value at the pointer of the
// first one's document.
inline void expect_change_only_at(std::string_view before, std::string_view after,
                                  std::string_view pointer) {
    json::Span changed = span_at(before, pointer);
    EXPECT_EQ(before.substr(0, changed.start), after.substr(0, changed.start)) << pointer;
    std::size_t tail = before.size() - changed.end;
    ASSERT_GE(after.size(), tail);
    EXPECT_EQ(before.substr(changed.end), after.substr(after.size() - tail)) << pointer;
}

} // namespace kesmo::project::testing

#pragma once

#include <string>

#include <quickserve/quickserve.hpp>

namespace quickserve {

// Builds headers that the reader has already checked.
struct HeaderAccess {
    static HttpHeader make(std::string name, std::string value) {
        return HttpHeader(std::move(name), std::move(value));
    }
};

} // namespace quickserve

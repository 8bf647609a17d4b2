#pragma once

// A scripted HTTPS server answering for updates.test, started once for a
// suite of update tests and stopped after its last test.

#include <gtest/gtest.h>

#include "http/scripted_server.hpp"

namespace kesmo::app {

class FeedServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new kesmo::testing::ScriptedServer(
            KESMO_SOURCE_DIR "/tests/http/scripted_server.py", {"updates.test"});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static inline kesmo::testing::ScriptedServer* server = nullptr;
};

} // namespace kesmo::app

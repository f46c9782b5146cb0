#pragma once
// A world with a host receiver on a scene object, a recording host, and a
// content folder of its own (two scenes, built-in pictures).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/bridge/client_ide_message.h"
#include "host/bridge/host_hooks.h"
#include "platform/base/log.h"
#include "platform/device/host_bridge.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"

class HostTest : public ::testing::Test {
  protected:
    HostTest();
    ~HostTest() override;

    // Posts an inbound message and runs the frame that delivers it.
    void answer(const std::string& message, const std::string& argument);
    // Everything sent to the host since the last call.
    std::vector<std::pair<std::string, std::string>> sent();
    // Log lines since the last call.
    std::vector<std::string> logs() { return eng::Log::take(); }
    bool logged(const std::vector<std::string>& lines, const std::string& text);
    void writeFile(const std::string& relative, const std::string& content);

    std::filesystem::path content_;
    std::vector<std::pair<std::string, std::string>> wakeSent_;  // what the receiver sent as it woke
    std::vector<std::string> wakeLogs_;
    std::unique_ptr<eng::World> world_;
    ClientIdeMessage* receiver_ = nullptr;
};

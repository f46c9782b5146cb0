#pragma once
// A small world on a temporary content folder, with helpers to write content
// files and to run the loop for a stretch of game time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/scene/world.h"

namespace test {

inline std::filesystem::path freshDir(const std::string& tag) {
    static std::mt19937_64 rng{std::random_device{}()};
    auto dir = std::filesystem::temp_directory_path() / ("sc-" + tag + "-" + std::to_string(rng()));
    std::filesystem::create_directories(dir);
    return dir;
}

class WorldTest : public ::testing::Test {
  protected:
    std::filesystem::path content = freshDir("content");
    std::unique_ptr<eng::World> world = std::make_unique<eng::World>(content);

    ~WorldTest() override {
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(content, ec);
    }
    void write(const std::string& relative, const std::string& text) {
        auto p = content / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            world->runFrame(eng::World::kHeadlessStep);
    }
    // Runs whole frames until `seconds` of real time have passed.
    void run(double seconds) {
        frames(static_cast<int>(std::ceil(seconds / eng::World::kHeadlessStep - 1e-9)));
    }
};

}  // namespace test

// Every input the fuzz targets keep (their corpus and what they found) replayed in the
// ordinary build: each loads or is refused as content, each console line is answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/console_input.h"
#include "fuzz/content_input.h"
#include "fuzz/model_cache_input.h"
#include "fuzz/model_input.h"

namespace {

// Collects the regular files kept for a target in both folders, in whatever order the file system
// lists them. The result is empty when neither folder exists.
std::vector<std::filesystem::path> inputsOf(const std::string& target) {
    std::vector<std::filesystem::path> out;
    for (const char* kind : {"corpus", "finds"}) {
        const auto dir = std::filesystem::path(FUZZ_DIR) / kind / target;
        // A target may have no finds yet, and directory_iterator throws on a folder that is not
        // there.
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file()) out.push_back(e.path());
    }
    return out;
}

// Binary mode and the stream buffer iterator keep the bytes exactly, including blanks, line ends
// and zeros.
std::string bytesOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FuzzFinds, ContentFilesLoadOrAreRefusedAsContent) {
    const auto inputs = inputsOf("content_files");
    // Without this check a wrong folder would leave the loop with nothing to do and the test would
    // pass.
    ASSERT_FALSE(inputs.empty());
    for (const auto& p : inputs) {
        const std::string b = bytesOf(p);
        // An empty text means the input was handled as it should be; otherwise the text is shown
        // with the file's path.
        EXPECT_EQ(fuzz::runContentInput(reinterpret_cast<const uint8_t*>(b.data()), b.size()), "") << p;
    }
}

TEST(FuzzFinds, ConsoleLinesAreEachAnswered) {
    const auto inputs = inputsOf("console_lines");
    ASSERT_FALSE(inputs.empty());
    for (const auto& p : inputs) {
        const std::string b = bytesOf(p);
        EXPECT_EQ(fuzz::runConsoleInput(reinterpret_cast<const uint8_t*>(b.data()), b.size()), "") << p;
    }
}

TEST(FuzzFinds, ModelsLoadOrAreRefusedAsContent) {
    std::vector<std::filesystem::path> inputs;
    // Both targets feed the same runner, so their inputs share one list. The cache bodies below
    // need a different runner and are kept apart.
    for (const char* target : {"model_glb", "model_numbers"})
        for (auto& p : inputsOf(target))
            inputs.push_back(p);
    ASSERT_FALSE(inputs.empty());
    for (const auto& p : inputs) {
        const std::string b = bytesOf(p);
        EXPECT_EQ(fuzz::runModelInput(reinterpret_cast<const uint8_t*>(b.data()), b.size()), "") << p;
    }
    const auto bodies = inputsOf("model_cache");
    ASSERT_FALSE(bodies.empty());
    for (const auto& p : bodies) {
        const std::string b = bytesOf(p);
        EXPECT_EQ(fuzz::runModelCacheInput(reinterpret_cast<const uint8_t*>(b.data()), b.size()), "") << p;
    }
}

}  // namespace

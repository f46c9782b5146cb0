// The preference store across real processes: a restart, and a child killed with SIGKILL
// at random moments while it changes and flushes values.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/base/log.h"
#include "platform/storage/prefs.h"
#include "platform/storage/prefs_child.h"
#include "platform/storage/prefs_test_util.h"

extern char** environ;

using namespace eng;
using namespace prefs_test;

namespace {

pid_t spawnChild(const std::vector<std::string>& args) {
    std::vector<std::string> all = {PREFS_CHILD};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, PREFS_CHILD, nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(rc));
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return status;
}

// The highest counter the child had acknowledged (complete lines only), 0 for none.
int32_t lastAcknowledged(const fs::path& ackFile) {
    if (!fs::exists(ackFile)) return 0;
    std::istringstream in(readBytes(ackFile));
    int32_t best = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) break;  // a line without its newline was cut by the kill
        best = std::max(best, static_cast<int32_t>(std::stol(line)));
    }
    return best;
}

TEST(PrefsProcess, ARestartKeepsFlushedValuesOnly) {
    TempDir dir;
    const int status = waitFor(spawnChild({"write", dir.path().string()}));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto s = PrefStore::open(dir.path());
    EXPECT_EQ(s->getInt("flushed"), 1);
    EXPECT_FALSE(s->has("unflushed"));
    EXPECT_TRUE(s->notices().empty());
}

TEST(PrefsProcess, AKilledProcessNeverLosesAFlushedValueNorCorruptsTheStore) {
    constexpr int kRounds = 40;
    TempDir dir;
    const fs::path ackFile = dir / "acks.txt";
    const fs::path data = dir / "data";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Log::setEcho(false);

    int32_t acknowledged = 0;
    int32_t seen = 0;  // the counter found at the last reopen
    int roundsWithProgress = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Every fourth kill comes early, while the child opens the store and copies its
        // backup; the others come at a random moment of its change-and-flush loop.
        const bool early = round % 4 == 0;
        const int ms = early ? static_cast<int>(rng() % 8) : static_cast<int>(rng() % 60);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(ms) + " ms after " +
                     (early ? "the start" : "the first flush"));
        const pid_t pid = spawnChild({"loop", data.string(), ackFile.string()});
        if (!early) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (lastAcknowledged(ackFile) == acknowledged && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        const int status = waitFor(pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child ended by itself with exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

        const int32_t acked = lastAcknowledged(ackFile);
        ASSERT_GE(acked, acknowledged);
        if (acked > acknowledged) ++roundsWithProgress;
        acknowledged = acked;
        if (!fs::exists(data / "prefs.sqlite")) {
            ASSERT_EQ(acked, 0) << "acknowledged values but no store";
            continue;
        }
        {
            RawDb raw(data / "prefs.sqlite");
            ASSERT_EQ(raw.quickCheck(), "ok");
        }
        auto s = PrefStore::open(data);
        ASSERT_TRUE(s->notices().empty()) << s->notices()[0];
        const int32_t counter = s->getInt("counter");
        // Every acknowledged flush is there, and nothing seen before is gone. Beyond that, at
        // most the one flush that the kill cut off before its acknowledgement landed.
        ASSERT_GE(counter, acked);
        ASSERT_GE(counter, seen);
        ASSERT_LE(counter, std::max(acked, seen) + 1);
        seen = counter;
        if (counter > 0) {
            ASSERT_EQ(prefs_child::checkRound(*s), "");
        }
    }
    Log::setEcho(true);
    EXPECT_GT(acknowledged, 0);
    EXPECT_GE(roundsWithProgress, kRounds * 3 / 4) << "too few kills came during the flush loop";
    std::printf("kill test: %d rounds, %d acknowledged flushes, %d rounds with progress\n", kRounds,
                acknowledged, roundsWithProgress);
}

}  // namespace

// The preference store across real processes: a restart, and a child killed with SIGKILL
// at random moments while it changes and flushes values.
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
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

// Another SQLite connection that opens and closes the store checkpoints and deletes the log
// when it finds no other process holding a lock on the file: the running game must hold one
// all along, so nothing it acknowledged can vanish.
TEST(PrefsProcess, AnotherConnectionClosingBesideARunningGameLosesNothing) {
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path ackFile = dir / "acks.txt";
    // A first run leaves a store and a backup of the same size, the case in which a start
    // once compared them through descriptors of its own.
    ASSERT_EQ(waitFor(spawnChild({"write", data.string()})), 0);
    const pid_t pid = spawnChild({"loop", data.string(), ackFile.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lastAcknowledged(ackFile) < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 100; ++i) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((data / "prefs.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK)
            sqlite3_exec(db, "SELECT count(*) FROM prefs", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    waitFor(pid);
    const int32_t acked = lastAcknowledged(ackFile);
    ASSERT_GT(acked, 20);
    auto s = PrefStore::open(data);
    EXPECT_GE(s->getInt("counter"), acked);
    EXPECT_EQ(prefs_child::checkRound(*s), "");
}

TEST(PrefsProcess, ASecondGameOnTheSameFolderIsRefusedUntilTheFirstCloses) {
    TempDir dir;
    auto first = PrefStore::open(dir.path());
    first->setInt("kept", 7);
    ASSERT_TRUE(first->flush().ok);
    try {
        PrefStore::open(dir.path());
        ADD_FAILURE() << "a second store opened on a folder in use";
    } catch (const PrefStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("in use by another game (process " + std::to_string(getpid())),
                  std::string::npos)
            << e.what();
    }
    const int refused = waitFor(spawnChild({"write", dir.path().string()}));
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 4) << refused;
    EXPECT_EQ(first->getInt("kept"), 7);
    first.reset();
    EXPECT_EQ(waitFor(spawnChild({"write", dir.path().string()})), 0);
    EXPECT_EQ(PrefStore::open(dir.path())->getInt("kept"), 7);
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

// The same kill on a slow disk: the child's purchase is held at its sync while its frames
// go on, and the kill comes there. What is reopened holds the purchase whole or not at all,
// and every purchase acknowledged before.
TEST(PrefsProcess, AKillWhileTheDiskHoldsAPurchaseLeavesItWholeOrAbsent) {
    TempDir dir;
    const fs::path ackFile = dir / "acks.txt";
    const fs::path heldFile = dir / "acks.txt.held";
    const fs::path data = dir / "data";
    Log::setEcho(false);
    int32_t seen = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(heldFile);
        const pid_t pid = spawnChild({"held", data.string(), ackFile.string()});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(heldFile) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool held = fs::exists(heldFile);
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        const int status = waitFor(pid);
        ASSERT_TRUE(held) << "no frames ran while the disk held the purchase";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child ended by itself with exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        const int32_t acked = lastAcknowledged(ackFile);
        {
            RawDb raw(data / "prefs.sqlite");
            ASSERT_EQ(raw.quickCheck(), "ok");
        }
        auto s = PrefStore::open(data);
        ASSERT_TRUE(s->notices().empty()) << s->notices()[0];
        const int32_t counter = s->getInt("counter");
        ASSERT_GE(counter, std::max(acked, seen)) << "an acknowledged purchase was lost";
        ASSERT_LE(counter, acked + 1);
        ASSERT_EQ(prefs_child::checkRound(*s), "") << "part of a purchase";
        seen = counter;
    }
    Log::setEcho(true);
}

}  // namespace

// Flushes off the game loop: the write goes to the store's own thread, the caller goes on
// reading and changing values, and the answer (ok only once on disk) arrives from poll().
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/log.h"
#include "platform/storage/power_cut_vfs.h"
#include "platform/storage/prefs.h"
#include "platform/storage/prefs_test_util.h"

using namespace eng;
using namespace prefs_test;

namespace {

// Holds the next disk call of one kind until released (always released at the end, so a
// failing test cannot leave the store's thread waiting).
class Gate {
  public:
    explicit Gate(power_cut::Recorder& rec, std::string op, int answer = SQLITE_OK) : op_(std::move(op)) {
        rec.fault = [this, answer](const char* op) {
            std::unique_lock<std::mutex> lock(m_);
            if (!armed_ || op_ != op) return SQLITE_OK;
            armed_ = false;
            held_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return open_; });
            return answer;
        };
    }
    ~Gate() { release(); }
    void arm() {
        std::lock_guard<std::mutex> lock(m_);
        armed_ = true;
    }
    // True once the store's thread waits at the gate.
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    std::string op_;
    std::mutex m_;
    std::condition_variable cv_;
    bool armed_ = false, held_ = false, open_ = false;
};

// poll() until the answer arrives (the store's thread is released by then).
void pollUntil(PrefStore& s, const std::optional<PrefStore::FlushResult>& answer) {
    for (int i = 0; i < 20000 && !answer; ++i) {
        s.poll();
        if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(PrefsBackground, TheCallerGoesOnWhileTheDiskSyncsAndHearsOnlyOnceItIsDurable) {
    TempDir dir;
    Log::setEcho(false);
    power_cut::Recorder rec;
    rec.folder = dir.path();
    auto s = PrefStore::open(dir.path());
    Gate gate(rec, "sync");
    gate.arm();
    s->setInt("coins", 1);
    std::optional<PrefStore::FlushResult> answer;
    const uint64_t ticket = s->flushInBackground([&](const PrefStore::FlushResult& r) { answer = r; });
    ASSERT_TRUE(gate.waitHeld()) << "the write never reached its sync";
    // The commit waits for the disk; the game does not.
    s->poll();
    EXPECT_FALSE(answer);
    EXPECT_FALSE(s->isDurable(ticket));
    EXPECT_EQ(s->pendingCount(), 1u);
    EXPECT_EQ(s->getInt("coins"), 1);
    s->setInt("gems", 2);
    gate.release();
    pollUntil(*s, answer);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok) << answer->error;
    EXPECT_TRUE(s->isDurable(ticket));
    EXPECT_EQ(s->pendingCount(), 1u) << "gems waits for its own flush";
    ASSERT_TRUE(s->flush().ok);
    s.reset();
    auto again = PrefStore::open(dir.path());
    EXPECT_EQ(again->getInt("coins"), 1);
    EXPECT_EQ(again->getInt("gems"), 2);
    Log::setEcho(true);
}

TEST(PrefsBackground, AFailedWriteComesBackAsPendingUnderWhatChangedSinceAndIsTold) {
    TempDir dir;
    Log::setEcho(false);
    power_cut::Recorder rec;
    rec.folder = dir.path();
    auto s = PrefStore::open(dir.path());
    Gate gate(rec, "write", SQLITE_IOERR_WRITE);
    gate.arm();
    s->setInt("coins", 1);
    s->setInt("keys", 3);
    std::optional<PrefStore::FlushResult> answer;
    const uint64_t ticket = s->flushInBackground([&](const PrefStore::FlushResult& r) { answer = r; });
    ASSERT_TRUE(gate.waitHeld());
    s->setInt("coins", 2);  // changed again while its first value is being written
    gate.release();
    pollUntil(*s, answer);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_FALSE(s->isDurable(ticket));
    EXPECT_EQ(s->pendingCount(), 2u);
    EXPECT_EQ(s->getInt("coins"), 2);
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], ::testing::HasSubstr("cannot be saved"));
    ASSERT_TRUE(s->flush().ok);
    s.reset();
    auto again = PrefStore::open(dir.path());
    EXPECT_EQ(again->getInt("coins"), 2);
    EXPECT_EQ(again->getInt("keys"), 3);
    Log::setEcho(true);
}

TEST(PrefsBackground, ABatchEndedInTheBackgroundWritesItsChangesTogether) {
    TempDir dir;
    auto s = PrefStore::open(dir.path());
    std::optional<PrefStore::FlushResult> answer;
    {
        PrefStore::Batch purchase(*s);
        s->setInt("coins", 900);
        s->setInt("gun3", 1);
        EXPECT_TRUE(s->flush().deferred);
        purchase.endInBackground([&](const PrefStore::FlushResult& r) { answer = r; });
    }
    pollUntil(*s, answer);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok) << answer->error;
    s.reset();
    auto again = PrefStore::open(dir.path());
    EXPECT_EQ(again->getInt("coins"), 900);
    EXPECT_EQ(again->getInt("gun3"), 1);
}

TEST(PrefsBackground, AnInMemoryStoreAndABatchAnswerAtOnce) {
    auto m = PrefStore::inMemory();
    m->setInt("a", 1);
    bool ok = false;
    EXPECT_TRUE(m->isDurable(m->flushInBackground([&](const PrefStore::FlushResult& r) { ok = r.ok; })));
    EXPECT_TRUE(ok);
    bool deferred = false;
    {
        PrefStore::Batch batch(*m);
        m->setInt("a", 2);
        EXPECT_EQ(m->flushInBackground([&](const PrefStore::FlushResult& r) { deferred = r.deferred; }), 0u);
        EXPECT_EQ(m->pendingCount(), 1u);
    }
    EXPECT_TRUE(deferred);
    EXPECT_EQ(m->pendingCount(), 0u);
}

}  // namespace

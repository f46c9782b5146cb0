// Flushes off the game loop: the write goes to the store's own thread, the caller goes on
// reading and changing values, and the answer (ok only once on disk) arrives from poll().
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/storage/disk_gate.h"
#include "platform/storage/prefs.h"
#include "platform/storage/prefs_test_util.h"

using namespace eng;
using namespace prefs_test;
using power_cut::Gate;

namespace {

// poll() until the answer arrives (the store's thread is released by then).
void pollUntil(PrefStore& s, const std::optional<PrefStore::FlushResult>& answer) {
    // Gives up after 20000 rounds of about a millisecond, so a write that never finishes fails the
    // test after some 20 seconds instead of hanging it. It returns quietly in that case, so
    // callers assert the answer afterwards.
    for (int i = 0; i < 20000 && !answer; ++i) {
        s.poll();
        if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(PrefsBackground, TheCallerGoesOnWhileTheDiskSyncsAndHearsOnlyOnceItIsDurable) {
    TempDir dir;
    Log::setEcho(false);
    // The recorder makes itself SQLite's default VFS in its constructor, so it has to exist before
    // the store opens its file, and being declared first it also outlives the store.
    power_cut::Recorder rec;
    rec.folder = dir.path();
    auto s = PrefStore::open(dir.path());
    // Made after open(), so the syncs that opening needs cannot be held by it.
    Gate gate(rec, "sync");
    gate.arm();
    s->setInt("coins", 1);
    std::optional<PrefStore::FlushResult> answer;
    // Taken before the flush, so the comparison further down shows that the background write made
    // exactly one commit.
    const uint64_t commits = s->commits();
    const uint64_t ticket = s->flushInBackground([&](const PrefStore::FlushResult& r) { answer = r; });
    ASSERT_TRUE(gate.waitHeld()) << "the write never reached its sync";
    // The commit waits for the disk; the game does not.
    s->poll();
    // A poll has just run while the sync was held, so an answer here would mean success was
    // reported before the disk had confirmed it. Until then coins still counts as pending, though
    // reads already see it.
    EXPECT_FALSE(answer);
    EXPECT_FALSE(s->isDurable(ticket));
    EXPECT_EQ(s->pendingCount(), 1u);
    EXPECT_EQ(s->getInt("coins"), 1);
    // Set after the flush was asked for, so it is not part of the held write and is the one change
    // still pending once the answer is in.
    s->setInt("gems", 2);
    gate.release();
    pollUntil(*s, answer);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok) << answer->error;
    EXPECT_TRUE(s->isDurable(ticket));
    EXPECT_EQ(s->commits(), commits + 1) << "a browser copies the store when this moves";
    EXPECT_EQ(s->pendingCount(), 1u) << "gems waits for its own flush";
    ASSERT_TRUE(s->flush().ok);
    // The first store is closed before the second opens, so the values checked below come from the
    // files and not from memory.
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
    // Here the held write fails with this code once it is released; the recorder then returns the
    // error without passing the write to the real file.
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
    // Both keys are pending again, and coins counts once although it was set twice. The failed
    // write hands back coins = 1, which must not replace the newer 2.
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

// Two purchases a frame apart on a slow disk: the second neither waits for the first nor
// lands before it, and the moments the process may end next (focus lost, quit) wait for both.
TEST(PrefsBackground, FlushesAskedDuringAHeldWriteQueueBehindItInOrder) {
    // The same queue of three flushes is finished in three ways: by polling, by a backup refresh
    // and by destroying the store.
    for (const char* end : {"poll", "focus lost", "quit"}) {
        SCOPED_TRACE(end);
        TempDir dir;
        Log::setEcho(false);
        power_cut::Recorder rec;
        rec.folder = dir.path();
        auto s = PrefStore::open(dir.path());
        // The hold has a limit of five seconds, so a flush that wrongly waited for the held write
        // shows up as an expired gate and not as a deadlock. SQLITE_OK lets the sync go through
        // after the release.
        Gate gate(rec, "sync", SQLITE_OK, std::chrono::seconds(5));
        gate.arm();
        std::vector<int> answered;
        // Each callback keeps its own number and records it only on success, so a failed, lost or
        // reordered flush changes the list compared below.
        auto note = [&](int n) {
            return [&answered, n](const PrefStore::FlushResult& r) {
                if (r.ok) answered.push_back(n);
            };
        };
        s->setInt("coins", 900);
        s->setInt("gun1", 1);
        const uint64_t first = s->flushInBackground(note(1));
        ASSERT_TRUE(gate.waitHeld());
        s->setInt("coins", 800);
        s->setInt("gun2", 1);
        const uint64_t second = s->flushInBackground(note(2));
        s->setInt("coins", 700);
        const uint64_t third = s->flushInBackground(note(3));
        EXPECT_FALSE(gate.expired()) << "a flush waited for the held write";
        s->poll();
        EXPECT_TRUE(answered.empty());
        EXPECT_FALSE(s->isDurable(first));
        EXPECT_TRUE(s->writing());
        EXPECT_EQ(s->getInt("coins"), 700);
        gate.release();
        if (std::string(end) == "poll") {
            // pollUntil() watches a single answer, and here three have to arrive.
            for (int i = 0; i < 20000 && answered.size() < 3; ++i) {
                s->poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else if (std::string(end) == "focus lost") {
            // Nothing polls after this call, so it must itself finish the queued writes and
            // deliver their answers before it returns. The same goes for the destructor in the
            // quit case.
            EXPECT_TRUE(s->refreshBackup());
        } else {
            s.reset();
        }
        EXPECT_EQ(answered, (std::vector<int>{1, 2, 3}));
        // In the quit case the store is already gone and has no state left to ask.
        if (s) {
            EXPECT_TRUE(s->isDurable(third));
            EXPECT_FALSE(s->writing());
            EXPECT_EQ(s->pendingCount(), 0u);
            s.reset();
        }
        EXPECT_LT(first, second);
        auto again = PrefStore::open(dir.path());
        // The flushes carried 900, 800 and 700 in turn, so any other number here means an older
        // write landed last or a later one was lost.
        EXPECT_EQ(again->getInt("coins"), 700);
        EXPECT_EQ(again->getInt("gun1"), 1);
        EXPECT_EQ(again->getInt("gun2"), 1);
        Log::setEcho(true);
    }
}

// The flush queued behind a failed write takes the failed changes with it; the player is
// told once.
TEST(PrefsBackground, AFlushQueuedBehindAFailedWriteSavesBoth) {
    TempDir dir;
    Log::setEcho(false);
    power_cut::Recorder rec;
    rec.folder = dir.path();
    auto s = PrefStore::open(dir.path());
    Gate gate(rec, "write", SQLITE_IOERR_WRITE, std::chrono::seconds(5));
    gate.arm();
    s->setInt("keys", 3);
    std::optional<PrefStore::FlushResult> first, second;
    s->flushInBackground([&](const PrefStore::FlushResult& r) { first = r; });
    ASSERT_TRUE(gate.waitHeld());
    s->setInt("coins", 2);
    const uint64_t ticket = s->flushInBackground([&](const PrefStore::FlushResult& r) { second = r; });
    EXPECT_FALSE(gate.expired()) << "a flush waited for the held write";
    gate.release();
    // Waiting for the second answer is enough, because answers come in the order the flushes were
    // asked; the next line checks that the first is there too.
    pollUntil(*s, second);
    ASSERT_TRUE(first && second);
    // The first caller hears of the failure even though its change, keys, reaches the disk with
    // the second flush.
    EXPECT_FALSE(first->ok);
    EXPECT_TRUE(second->ok) << second->error;
    EXPECT_TRUE(s->isDurable(ticket));
    EXPECT_EQ(s->notices().size(), 1u);
    s.reset();
    auto again = PrefStore::open(dir.path());
    EXPECT_EQ(again->getInt("keys"), 3);
    EXPECT_EQ(again->getInt("coins"), 2);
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
        // This asks for the flush that the batch puts off; it writes nothing yet.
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
    // No poll runs before ok is checked, so the callback must have been called inside
    // flushInBackground() itself, and the ticket it returns already counts as durable.
    EXPECT_TRUE(m->isDurable(m->flushInBackground([&](const PrefStore::FlushResult& r) { ok = r.ok; })));
    EXPECT_TRUE(ok);
    bool deferred = false;
    {
        PrefStore::Batch batch(*m);
        m->setInt("a", 2);
        // Inside a batch the call hands out ticket 0 and answers with deferred set. The change
        // stays pending until the batch's destructor does the flush that was asked for.
        EXPECT_EQ(m->flushInBackground([&](const PrefStore::FlushResult& r) { deferred = r.deferred; }), 0u);
        EXPECT_EQ(m->pendingCount(), 1u);
    }
    EXPECT_TRUE(deferred);
    EXPECT_EQ(m->pendingCount(), 0u);
}

}  // namespace

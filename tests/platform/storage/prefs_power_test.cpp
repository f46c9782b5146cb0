// Power cuts at every sync point of a scripted run: each set of files a cut would leave
// opens, and holds every value acknowledged before the cut.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/base/log.h"
#include "platform/storage/power_cut_vfs.h"
#include "platform/storage/prefs.h"
#include "platform/storage/prefs_child.h"
#include "platform/storage/prefs_test_util.h"

using namespace eng;
using namespace prefs_test;

namespace {

struct Point {
    power_cut::Image files;
    int32_t acknowledged;  // the last round whose flush had answered ok
};

TEST(PrefsPowerCut, EveryCutOpensWithEveryAcknowledgedValue) {
    TempDir dir;
    std::vector<Point> points;
    int32_t acknowledged = 0;
    {
        power_cut::Recorder rec;
        rec.folder = dir.path();
        rec.onSyncPoint = [&](power_cut::Image files) { points.push_back({std::move(files), acknowledged}); };
        // Two runs with a quit between them (a checkpoint and a backup), a focus loss in
        // each, and flushes of every size the kill test writes.
        for (int run = 0; run < 2; ++run) {
            auto store = PrefStore::open(dir.path());
            for (int i = 0; i < 40; ++i) {
                const int32_t n = acknowledged + 1;
                prefs_child::writeRound(*store, n);
                ASSERT_TRUE(store->flush().ok);
                acknowledged = n;
                if (i == 20) store->refreshBackup();
            }
        }
        ASSERT_GT(rec.syncPoints(), 80);
    }
    Log::setEcho(false);
    int lost = 0, unopenable = 0, silent = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        TempDir cut;
        for (const auto& [name, bytes] : points[k].files)
            writeBytes(cut.path() / name, bytes);
        try {
            auto s = PrefStore::open(cut.path());
            const int32_t n = s->getInt("counter");
            const std::string bad = n == 0 && !s->has("counter") ? "" : prefs_child::checkRound(*s);
            if (!bad.empty() || n < points[k].acknowledged) {
                ++lost;
                if (s->notices().empty()) ++silent;
                ADD_FAILURE() << "cut " << k << ": counter " << n << ", acknowledged "
                              << points[k].acknowledged << " " << bad;
            }
        } catch (const PrefStoreError& e) {
            ++unopenable;
            ADD_FAILURE() << "cut " << k << ": " << e.what();
        }
    }
    // One line for docs/reliability.md (tools/reliability-table.sh reads it).
    std::printf("reliability: power cuts %zu, lost %d, unopenable %d, silent %d\n", points.size(), lost,
                unopenable, silent);
    EXPECT_EQ(lost + unopenable, 0);
}

// One I/O error or full disk at each write and sync of a run of flushes: the flush it hits
// answers failure and keeps its changes, the next one saves them, and a reopen holds
// every acknowledged value.
TEST(PrefsIoFaults, AFailedWriteOrSyncAnywhereLosesNothingAcknowledged) {
    const int kRounds = 12;
    int calls = 0;
    {  // how many writes and syncs the flushes make when nothing fails
        TempDir dir;
        power_cut::Recorder rec;
        rec.folder = dir.path();
        auto s = PrefStore::open(dir.path());
        rec.fault = [&](const char*) {
            ++calls;
            return SQLITE_OK;
        };
        for (int n = 1; n <= kRounds; ++n) {
            prefs_child::writeRound(*s, n);
            ASSERT_TRUE(s->flush().ok);
        }
    }
    ASSERT_GT(calls, 2 * kRounds);
    Log::setEcho(false);
    const int codes[] = {SQLITE_IOERR_WRITE, SQLITE_FULL, SQLITE_IOERR_FSYNC};
    int points = 0, lost = 0, unopenable = 0, silent = 0, falseOk = 0;
    for (int at = 0; at < calls; ++at) {
        TempDir dir;
        int32_t acknowledged = 0;
        {
            int seen = 0;  // before the store: its close still writes
            bool fired = false;
            power_cut::Recorder rec;
            rec.folder = dir.path();
            auto s = PrefStore::open(dir.path());
            rec.fault = [&](const char*) {
                if (seen++ != at) return SQLITE_OK;
                fired = true;
                return codes[at % 3];
            };
            for (int n = 1; n <= kRounds; ++n) {
                prefs_child::writeRound(*s, n);
                const bool hit = !fired;
                if (s->flush().ok) {
                    acknowledged = n;
                    continue;
                }
                if (!hit || !fired || s->pendingCount() == 0) ++falseOk;
                if (!s->flush().ok) ++falseOk;  // the fault is over: this one must save
                acknowledged = n;
            }
            ++points;
        }
        try {
            auto s = PrefStore::open(dir.path());
            const std::string bad = prefs_child::checkRound(*s);
            if (!bad.empty() || s->getInt("counter") != acknowledged) {
                ++lost;
                if (s->notices().empty()) ++silent;
                ADD_FAILURE() << "fault at call " << at << ": counter " << s->getInt("counter") << " " << bad;
            }
        } catch (const PrefStoreError& e) {
            ++unopenable;
            ADD_FAILURE() << "fault at call " << at << ": " << e.what();
        }
    }
    std::printf("reliability: EIO/ENOSPC points %d, lost %d, unopenable %d, silent %d\n", points, lost,
                unopenable, silent);
    EXPECT_EQ(lost + unopenable + falseOk, 0);
}

}  // namespace

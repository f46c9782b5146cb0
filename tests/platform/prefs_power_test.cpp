// Power cuts at every sync point of a scripted run: each set of files a cut would leave
// opens, and holds every value acknowledged before the cut.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/power_cut_vfs.h"
#include "platform/prefs.h"
#include "platform/prefs_child.h"
#include "platform/prefs_test_util.h"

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

}  // namespace

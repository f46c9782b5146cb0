// Batches of the preference store: the changes of one operation reach the file in one
// flush at the end of the outermost batch, or, when that flush fails, stay pending whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/storage/prefs.h"
#include "platform/storage/prefs_test_util.h"

using namespace eng;
using namespace prefs_test;

namespace {

// How many rows the file holds for `key` and its stored value (empty when none).
std::string onDisk(const fs::path& file, const char* key) {
    RawDb raw(file);
    auto v = raw.column(std::string("SELECT value FROM prefs WHERE key = CAST('") + key + "' AS BLOB)");
    return v.empty() ? std::string() : v[0];
}

TEST(PrefsBatch, FlushesInsideNestedBatchesWaitForTheOutermostEnd) {
    TempDir dir;
    auto s = PrefStore::open(dir.path());
    {
        PrefStore::Batch purchase(*s);
        s->setInt("coins", 0);
        PrefStore::FlushResult r = s->flush();
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.deferred);
        {
            PrefStore::Batch inner(*s);  // a wallet call that batches its own writes
            s->setInt("item", 1);
            (void)s->flush();
            EXPECT_TRUE(inner.end().ok);
        }
        EXPECT_TRUE(s->inBatch());
        EXPECT_EQ(s->pendingCount(), 2u);
        EXPECT_EQ(onDisk(dir / "prefs.sqlite", "coins"), "") << "a deferred flush wrote";
        EXPECT_EQ(onDisk(dir / "prefs.sqlite", "item"), "");
        PrefStore::FlushResult end = purchase.end();
        EXPECT_TRUE(end.ok);
        EXPECT_FALSE(end.deferred);
        EXPECT_TRUE(purchase.end().ok) << "a second end does nothing";
    }
    EXPECT_FALSE(s->inBatch());
    EXPECT_EQ(s->pendingCount(), 0u);
    EXPECT_EQ(onDisk(dir / "prefs.sqlite", "coins"), "0");
    EXPECT_EQ(onDisk(dir / "prefs.sqlite", "item"), "1");

    // A batch in which nobody asked for a flush leaves its changes pending, as without it.
    {
        PrefStore::Batch quiet(*s);
        s->setInt("later", 5);
    }
    EXPECT_EQ(s->pendingCount(), 1u);
    EXPECT_TRUE(s->flush().ok);
    EXPECT_EQ(onDisk(dir / "prefs.sqlite", "later"), "5");
}

TEST(PrefsBatch, AFailedEndKeepsTheWholeBatchPendingForTheNextFlush) {
    TempDir dir;
    auto s = PrefStore::open(dir.path());
    s->setInt("coins", 500);
    ASSERT_TRUE(s->flush().ok);
    s->simulateDiskFull(true);
    Log::take();
    {
        PrefStore::Batch purchase(*s);
        s->setInt("coins", 0);
        s->setString("item", std::string(200000, 'x'));
        (void)s->flush();
        PrefStore::FlushResult r = purchase.end();
        EXPECT_FALSE(r.ok);
        EXPECT_THAT(r.error, ::testing::HasSubstr("full"));
    }
    EXPECT_EQ(s->pendingCount(), 2u);
    EXPECT_EQ(onDisk(dir / "prefs.sqlite", "coins"), "500") << "half a purchase reached the file";
    s->simulateDiskFull(false);
    EXPECT_TRUE(s->flush().ok);
    s.reset();
    auto again = PrefStore::open(dir.path());
    EXPECT_EQ(again->getInt("coins"), 0);
    EXPECT_EQ(again->getString("item").size(), 200000u);
}

}  // namespace

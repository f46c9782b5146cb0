// Every purchase and reward of the table reaches the disk in exactly one transaction:
// counted as the commits SQLite appends to the store's write-ahead log, so a second
// flush anywhere in a purchase (the wallet's own included) shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

#include "core/wallet/BrawnManager.h"
#include "platform/storage/disk_gate.h"
#include "platform/storage/prefs.h"
#include "shell/console/console.h"
#include "tests/e2e/purchase_table.h"
#include "tests/platform/scene/core_fixture.h"
#include "tests/test_content.h"

namespace {

// The commits in a write-ahead log: frames whose salts match the header and whose
// "database size after commit" field is set (the log's format, as SQLite documents it).
struct WalCommits {
    uint32_t salt1 = 0, salt2 = 0;
    int commits = 0;
};

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

WalCommits readWal(const std::filesystem::path& wal) {
    std::ifstream in(wal, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WalCommits out;
    if (b.size() < 32) return out;
    const uint32_t pageSize = be32(&b[8]);
    out.salt1 = be32(&b[16]);
    out.salt2 = be32(&b[20]);
    for (size_t at = 32; at + 24 + pageSize <= b.size(); at += 24 + pageSize) {
        if (be32(&b[at + 8]) != out.salt1 || be32(&b[at + 12]) != out.salt2) break;
        if (be32(&b[at + 4]) != 0) ++out.commits;
    }
    return out;
}

class PurchaseOps : public ::testing::Test {
  protected:
    std::filesystem::path data = test::freshDir("purchase-ops");
    ~PurchaseOps() override { std::filesystem::remove_all(data); }
};

TEST_F(PurchaseOps, EveryPurchaseAndRewardIsOneTransaction) {
    for (const test::PurchaseRow& row : test::purchaseTable()) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(data);
        auto world = std::make_unique<eng::World>(test::testContent());
        world->setPrefs(eng::PrefStore::open(data));
        // The wallet's copies belong to the last world's store.
        BrawnManager& wallet = BrawnManager::Instance();
        wallet.brawns = -1;
        wallet.getBrawnsTime.clear();
        wallet.levels = 1;
        shell::Console console(*world);
        auto run = [&](const std::string& line) {
            const bool mayFail = line[0] == '?';
            std::string answer = console.handle(mayFail ? line.substr(1) : line);
            if (!mayFail) {
                ASSERT_EQ(answer.rfind("ok", 0), 0u) << line << ": " << answer;
            }
        };
        for (const std::string& line : row.setup)
            run(line);
        run("pref flush");
        const std::filesystem::path wal = data / "prefs.sqlite-wal";
        const WalCommits before = readWal(wal);
        for (const std::string& line : row.act)
            run(line);
        const WalCommits after = readWal(wal);
        ASSERT_EQ(after.salt1, before.salt1) << "the log restarted: the count would be wrong";
        EXPECT_EQ(after.commits - before.commits, 1);
        if (!row.settle.empty()) {
            for (const std::string& line : row.settle)
                run(line);
            EXPECT_EQ(readWal(wal).commits - after.commits, 1) << "what completes it";
        }
        world.reset();
    }
}

// A purchase on a slow disk: the player sees it at once and the frames go on while its
// write is held at the disk; it counts as saved only once the disk lets it through. A write
// the disk refuses is told by the store's notice, once, and kept for the next flush.
TEST_F(PurchaseOps, OnASlowDiskAPurchaseIsShownAtOnceAndSavedOnlyOnceThrough) {
    const test::PurchaseRow row = test::purchaseTable().front();  // the ammunition shop
    struct Case {
        const char* name;
        const char* op;
        int answer;
    };
    for (const Case& c :
         {Case{"sync held", "sync", SQLITE_OK}, Case{"write refused", "write", SQLITE_IOERR_WRITE}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data);
        power_cut::Recorder rec;
        rec.folder = data;
        auto world = std::make_unique<eng::World>(test::testContent());
        world->setPrefs(eng::PrefStore::open(data));
        eng::PrefStore& prefs = world->prefs();
        BrawnManager& wallet = BrawnManager::Instance();
        wallet.brawns = -1;
        wallet.getBrawnsTime.clear();
        wallet.levels = 1;
        shell::Console console(*world);
        for (const std::string& line : row.setup)
            console.handle(line[0] == '?' ? line.substr(1) : line);
        ASSERT_EQ(console.handle("pref flush"), "ok");
        const int32_t rounds = prefs.getInt(game::keys::RifleAmmo), cash = prefs.getInt(game::keys::Cash);
        const size_t notices = prefs.notices().size();
        const WalCommits before = readWal(data / "prefs.sqlite-wal");

        power_cut::Gate gate(rec, c.op, c.answer, std::chrono::seconds(10));
        gate.arm();
        console.answerOnceDurable(false);
        ASSERT_EQ(console.handle(row.act.back()), "ok");
        ASSERT_TRUE(gate.waitHeld()) << "the purchase wrote nothing";
        const int64_t frame = world->clock().frameCount();
        ASSERT_EQ(console.handle("frames 30"), "ok 30");
        EXPECT_FALSE(gate.expired()) << "the frames waited for the disk";
        EXPECT_EQ(world->clock().frameCount(), frame + 30);
        EXPECT_GT(prefs.getInt(game::keys::RifleAmmo), rounds) << "not shown at once";
        EXPECT_LT(prefs.getInt(game::keys::Cash), cash);
        EXPECT_TRUE(prefs.writing()) << "saved while the disk still held it";
        EXPECT_GT(prefs.pendingCount(), 0u);
        gate.release();
        for (int i = 0; i < 20000 && prefs.writing(); ++i) {
            console.handle("frames 1");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_FALSE(prefs.writing());
        const int commits = readWal(data / "prefs.sqlite-wal").commits - before.commits;
        if (c.answer == SQLITE_OK) {
            EXPECT_EQ(commits, 1);
            EXPECT_EQ(prefs.pendingCount(), 0u);
            EXPECT_EQ(prefs.notices().size(), notices);
        } else {
            EXPECT_EQ(commits, 0);
            EXPECT_GT(prefs.pendingCount(), 0u) << "kept for the next flush";
            ASSERT_EQ(prefs.notices().size(), notices + 1);
            EXPECT_NE(prefs.notices().back().find("cannot be saved"), std::string::npos);
            ASSERT_EQ(console.handle("frames 5"), "ok 5");
            EXPECT_EQ(prefs.notices().size(), notices + 1) << "told once";
        }
        const int32_t shown = prefs.getInt(game::keys::RifleAmmo);
        world.reset();
        auto again = eng::PrefStore::open(data);
        EXPECT_EQ(again->getInt(game::keys::RifleAmmo), c.answer == SQLITE_OK ? shown : rounds);
    }
}

}  // namespace

// Every purchase and reward of the table reaches the disk in exactly one transaction:
// counted as the commits SQLite appends to the store's write-ahead log, so a second
// flush anywhere in a purchase (the wallet's own included) shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "core/wallet/BrawnManager.h"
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

}  // namespace

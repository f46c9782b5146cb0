// The preference store: a flush of 20 changed keys to a real file (WAL, synchronous FULL,
// so each flush waits for the disk), the caller's share of the same flush made in the
// background, a purchase through the wallet on a disk whose syncs are slow, and for
// comparison a read of a key from memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/wallet/BrawnManager.h"
#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "platform/base/log.h"
#include "platform/storage/prefs.h"

namespace {

namespace fs = std::filesystem;

// Each benchmark opens its store in a fresh temporary folder, so neither starts with keys left by
// an earlier run. The flush benchmark gives every key a new value on each pass and then flushes;
// the read benchmark fills and flushes once, then times lookups alone. The folder is declared
// before the store, so it is deleted only after the local store is gone.
struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "sc-prefs-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the pattern must be a mutable
        // string.
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~TempDir() {
        // With an error code, a failed removal doesn't throw out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

std::vector<std::string> keys(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("settings.key." + std::to_string(i));
    return out;
}

// Every key changed, ints and floats in turn, so each flush has the same work.
void changeAll(eng::PrefStore& store, const std::vector<std::string>& names, int32_t n) {
    for (size_t k = 0; k < names.size(); ++k) {
        if (k % 2) {
            store.setInt(names[k], n);
        } else {
            store.setFloat(names[k], static_cast<float>(n) * 0.5f);
        }
    }
}

void BM_Flush20ChangedKeys(benchmark::State& state) {
    eng::Log::setEcho(false);
    TempDir dir;
    auto store = eng::PrefStore::open(dir.path);
    const auto names = keys(20);
    int32_t n = 0;
    for (auto _ : state) {
        changeAll(*store, names, ++n);
        const auto r = store->flush();
        if (!r.ok) state.SkipWithError(r.error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_Flush20ChangedKeys)->Unit(benchmark::kMicrosecond);

// The same flush through flushInBackground: what the game loop pays is the hand-over, the
// disk is waited for outside the timing (as the frames after it would not).
void BM_Flush20ChangedKeysInBackground(benchmark::State& state) {
    eng::Log::setEcho(false);
    TempDir dir;
    auto store = eng::PrefStore::open(dir.path);
    const auto names = keys(20);
    int32_t n = 0;
    for (auto _ : state) {
        changeAll(*store, names, ++n);
        bool ok = true;
        const uint64_t ticket =
            store->flushInBackground([&](const eng::PrefStore::FlushResult& r) { ok = r.ok; });
        state.PauseTiming();
        while (!store->isDurable(ticket) && ok)
            store->poll();
        if (!ok) state.SkipWithError("flush failed");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_Flush20ChangedKeysInBackground)->Unit(benchmark::kMicrosecond);

// The system's files with every sync made slow, as on a phone's worn flash: registered as
// SQLite's default while it lives. Each file keeps the system's own methods but for xSync.
class SlowSyncs {
  public:
    explicit SlowSyncs(std::chrono::milliseconds delay) {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "slow-syncs";
        vfs_.pNext = nullptr;
        vfs_.xOpen = &SlowSyncs::open;
        delay_ = delay;
        self_ = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~SlowSyncs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
        self_ = nullptr;
    }
    SlowSyncs(const SlowSyncs&) = delete;
    SlowSyncs& operator=(const SlowSyncs&) = delete;

  private:
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        const int rc = self_->real_->xOpen(self_->real_, name, f, flags, outFlags);
        if (rc != SQLITE_OK || !f->pMethods) return rc;
        auto [it, fresh] = self_->tables_.try_emplace(f->pMethods);
        if (fresh) {
            it->second.slow = *f->pMethods;
            it->second.real = f->pMethods;
            it->second.slow.xSync = &SlowSyncs::sync;
        }
        f->pMethods = &it->second.slow;
        return rc;
    }
    static int sync(sqlite3_file* f, int flags) {
        std::this_thread::sleep_for(self_->delay_);
        for (auto& [real, t] : self_->tables_)
            if (f->pMethods == &t.slow) return real->xSync(f, flags);
        return SQLITE_IOERR_FSYNC;
    }
    struct Tables {
        sqlite3_io_methods slow{};
        const sqlite3_io_methods* real = nullptr;
    };
    static inline SlowSyncs* self_ = nullptr;
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    std::chrono::milliseconds delay_{};
    std::map<const sqlite3_io_methods*, Tables> tables_;
};

// One ammunition purchase (coins down, rounds up) on a disk whose syncs take 200 ms: what the
// game loop pays. Arg 0 waits for the disk as purchases did (the batch ended at once); arg 1
// is game::walletOp, whose write goes to the store's thread; the disk is waited for outside
// the timing, as the frames after the purchase would not.
void BM_PurchaseOnSlowSyncs(benchmark::State& state) {
    eng::Log::setEcho(false);
    TempDir dir;
    SlowSyncs slow(std::chrono::milliseconds(200));
    auto store = eng::PrefStore::open(dir.path);
    game::usePrefs(store.get());
    BrawnManager& wallet = BrawnManager::Instance();
    wallet.Coins(1 << 30);
    if (!store->flush().ok) state.SkipWithError("flush failed");
    const bool background = state.range(0) == 1;
    auto buy = [&] {
        wallet.DelCoins(500);
        store->setInt(game::keys::RifleAmmo, store->getInt(game::keys::RifleAmmo) + 50);
    };
    for (auto _ : state) {
        if (background) {
            if (!game::walletOp("bench purchase", buy)) state.SkipWithError("purchase failed");
        } else {
            eng::PrefStore::Batch batch(*store);
            buy();
            (void)store->flush();
            if (!batch.end().ok) state.SkipWithError("purchase failed");
        }
        state.PauseTiming();
        if (!store->waitDurable().ok || store->pendingCount() != 0) state.SkipWithError("not saved");
        state.ResumeTiming();
    }
    game::usePrefs(nullptr);
}
BENCHMARK(BM_PurchaseOnSlowSyncs)
    ->ArgName("background")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

void BM_GetIntFromMemory(benchmark::State& state) {
    eng::Log::setEcho(false);
    TempDir dir;
    auto store = eng::PrefStore::open(dir.path);
    const auto names = keys(200);
    for (size_t k = 0; k < names.size(); ++k)
        store->setInt(names[k], static_cast<int32_t>(k));
    if (!store->flush().ok) state.SkipWithError("flush failed");
    const std::string& key = names[137];
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getInt(key));
}
BENCHMARK(BM_GetIntFromMemory);

}  // namespace

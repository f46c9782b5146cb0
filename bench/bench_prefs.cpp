// The preference store: a flush of 20 changed keys to a real file (WAL, synchronous FULL,
// so each flush waits for the disk), the caller's share of the same flush made in the
// background, and for comparison a read of a key from memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/storage/prefs.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "sc-prefs-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~TempDir() {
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

void BM_Flush20ChangedKeys(benchmark::State& state) {
    eng::Log::setEcho(false);
    TempDir dir;
    auto store = eng::PrefStore::open(dir.path);
    const auto names = keys(20);
    int32_t n = 0;
    for (auto _ : state) {
        ++n;
        for (size_t k = 0; k < names.size(); ++k) {
            if (k % 2) {
                store->setInt(names[k], n);
            } else {
                store->setFloat(names[k], static_cast<float>(n) * 0.5f);
            }
        }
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
        ++n;
        for (size_t k = 0; k < names.size(); ++k) {
            if (k % 2) {
                store->setInt(names[k], n);
            } else {
                store->setFloat(names[k], static_cast<float>(n) * 0.5f);
            }
        }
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

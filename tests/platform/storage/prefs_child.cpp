// A helper program for the preference store tests, run as a child process.
//   prefs_child loop DIR ACKFILE  changes and flushes values without end; after each
//                                 acknowledged flush appends its counter to ACKFILE. The
//                                 test kills it with SIGKILL at a random moment.
//   prefs_child write DIR         flushes flushed=1, then sets unflushed=2 and exits
//                                 normally without flushing.
//   prefs_child held DIR ACKFILE  a purchase (one round, through the wallet) waited for
//                                 until on disk and its counter appended to ACKFILE; then a
//                                 disk whose next sync never returns, the next round bought
//                                 on it, and frames (polls) that go on: ACKFILE.held is
//                                 written once 100 of them ran while the write was held.
//                                 The test kills it there.
// Exit codes: 2 usage, 3 flush failed, 4 open failed, 5 store was set aside, 6 ack failed.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/wallet/store.h"
#include "platform/base/log.h"
#include "platform/storage/power_cut_vfs.h"
#include "platform/storage/prefs.h"
#include "platform/storage/prefs_child.h"

using namespace eng;

namespace {

int loop(const char* dir, const char* ackFile) {
    auto store = PrefStore::open(dir);
    if (!store->notices().empty()) {
        std::fprintf(stderr, "prefs_child: %s\n", store->notices()[0].c_str());
        return 5;
    }
    const int ack = ::open(ackFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (ack < 0) return 6;
    for (int32_t n = store->getInt("counter") + 1;; ++n) {
        prefs_child::writeRound(*store, n);
        const PrefStore::FlushResult r = store->flush();
        if (!r.ok) {
            std::fprintf(stderr, "prefs_child: %s\n", r.error.c_str());
            return 3;
        }
        const std::string line = std::to_string(n) + "\n";
        if (::write(ack, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 6;
    }
}

int writeThenExit(const char* dir) {
    auto store = PrefStore::open(dir);
    store->setInt("flushed", 1);
    if (!store->flush().ok) return 3;
    store->setInt("unflushed", 2);
    return 0;  // the store closes without flushing
}

bool appendLine(const std::string& file, const std::string& line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

int heldPurchase(const char* dir, const char* ackFile) {
    power_cut::Recorder rec;
    rec.folder = dir;
    std::atomic<bool> slow{false}, holding{false};
    rec.fault = [&](const char* op) {
        if (!slow || std::strcmp(op, "sync") != 0) return SQLITE_OK;
        holding = true;
        for (;;)
            ::pause();  // until the kill
    };
    auto store = PrefStore::open(dir);
    game::usePrefs(store.get());
    const int32_t n = store->getInt("counter") + 1;
    game::walletOp("round", [&] { prefs_child::writeRound(*store, n); });
    while (store->writing()) {
        store->poll();
        std::this_thread::yield();
    }
    if (store->pendingCount() != 0) return 3;
    if (!appendLine(ackFile, std::to_string(n))) return 6;

    slow = true;
    game::walletOp("round", [&] { prefs_child::writeRound(*store, n + 1); });
    for (int frame = 0;; ++frame) {
        store->poll();
        if (frame == 100) {
            while (!holding)
                std::this_thread::yield();
            if (!store->writing()) return 3;  // answered while its sync is held
            if (!appendLine(std::string(ackFile) + ".held", "100")) return 6;
        }
        std::this_thread::yield();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Log::setEcho(false);
    try {
        if (argc == 4 && std::strcmp(argv[1], "loop") == 0) return loop(argv[2], argv[3]);
        if (argc == 3 && std::strcmp(argv[1], "write") == 0) return writeThenExit(argv[2]);
        if (argc == 4 && std::strcmp(argv[1], "held") == 0) return heldPurchase(argv[2], argv[3]);
    } catch (const PrefStoreError& e) {
        std::fprintf(stderr, "prefs_child: %s\n", e.what());
        return 4;
    }
    std::fprintf(stderr, "usage: prefs_child loop DIR ACKFILE | write DIR\n");
    return 2;
}
